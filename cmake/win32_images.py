#!/usr/bin/env python3
"""Turns the windows' PNG pictures into what a Win32 resource script takes, at build time:
  win32_images.py ico OUT.ico SIZE.png...   one icon with an image per PNG (32-bit with alpha; 256 px and
                                            larger stay PNG inside the icon, as Windows keeps them)
  win32_images.py bmp OUT.bmp IN.png        a 24-bit bitmap, transparent parts on the dialog's face colour
Reads 8-bit RGB and RGBA PNGs that are not interlaced (what the pictures are drawn as); needs nothing but
Python's own zlib."""
import struct
import sys
import zlib

# The dialog background behind transparent parts of a bitmap (COLOR_3DFACE of the classic scheme).
FACE = (240, 240, 240)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        sys.exit(f"{path}: no IHDR chunk")
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace != 0:
        sys.exit(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are taken "
                 f"(this one has depth {depth}, colour type {color}, interlace {interlace})")
    channels = 4 if color == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else upper_left)) & 0xFF
            elif kind != 0:
                sys.exit(f"{path}: unknown row filter {kind}")
        rows.append(bytes(line))
        previous = line
    pixels = [[tuple(row[x * channels:x * channels + channels]) + ((255,) if channels == 3 else ())
               for x in range(width)] for row in rows]
    return width, height, pixels, data


def icon_image(width, height, pixels):
    """A DIB as icons hold it: header with twice the height, BGRA rows bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_stride = ((width + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def write_ico(out, paths):
    images = []
    for path in paths:
        width, height, pixels, png = read_png(path)
        images.append((width, height, png if width >= 256 else icon_image(width, height, pixels)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for width, height, image in images:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        body += image
    open(out, "wb").write(directory + body)


def write_bmp(out, path):
    width, height, pixels, _ = read_png(path)
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b, a in row:
            blend = [(c * a + f * (255 - a) + 127) // 255 for c, f in zip((b, g, r), reversed(FACE))]
            line += bytes(blend)
        rows += bytes(line) + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    open(out, "wb").write(header + info + rows)


def main(args):
    if len(args) >= 3 and args[0] == "ico":
        write_ico(args[1], args[2:])
    elif len(args) == 3 and args[0] == "bmp":
        write_bmp(args[1], args[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
