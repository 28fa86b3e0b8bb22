#!/usr/bin/env python3
"""Writes the sample HEX files of kv5300 flash and the demo: a small firmware image with its vector
table at 0, a fonts image and a headers image where the logo conversion puts LOGO.HEX for the KV5310.
The contents are made-up patterns, not a working program."""
import os


def record(address, rtype, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    return ":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF) + "\r\n"


def write_hex(path, base, data):
    lines = []
    upper = None
    for offset in range(0, len(data), 32):
        address = base + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(0, 0x04, [upper >> 8, upper & 0xFF]))
        lines.append(record(address & 0xFFFF, 0x00, data[offset:offset + 32]))
    lines.append(":00000001FF\r\n")
    with open(path, "w", newline="") as f:
        f.writelines(lines)


def pattern(length, seed):
    value, out = seed, bytearray()
    for _ in range(length):
        value = (value * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((value >> 16) & 0xFF)
    return out


here = os.path.dirname(os.path.abspath(__file__))
firmware = pattern(0x3000, 1)
# Eight ARM vectors (LDR PC, [PC, #0x18]); the programming library fixes the word at 0x14.
firmware[0:32] = bytes([0x18, 0xF0, 0x9F, 0xE5]) * 8
write_hex(os.path.join(here, "firmware.hex"), 0x0, firmware)
write_hex(os.path.join(here, "fonts.hex"), 0x10000, pattern(0x800, 2))
write_hex(os.path.join(here, "headers.hex"), 0x28000, pattern(0xC00, 3))
