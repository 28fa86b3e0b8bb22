#!/usr/bin/env python3
"""Turns an XWD screen image (Xvfb's -fbdir file, as the wine window tests copy it) into a PNG:
xwd_to_png.py IN.xwd OUT.png. TrueColor images of 24 or 32 bits per pixel only, which is what Xvfb
keeps at depth 24."""
import struct
import sys
import zlib


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, colours,
     *_rest) = fields
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit("only ZPixmap images of 24 or 32 bits per pixel are read")
    start = header_size + colours * 12
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(mask, shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(0, width * step, step):
            pixel = int.from_bytes(line[x:x + step], order)
            row.extend((pixel & mask) >> at for mask, at in shifts)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def main():
    source, target = sys.argv[1:3]
    with open(source, "rb") as image:
        width, height, rows = read_xwd(image.read())
    write_png(target, width, height, rows)


if __name__ == "__main__":
    main()
