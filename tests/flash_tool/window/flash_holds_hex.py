#!/usr/bin/env python3
"""Checks that a flash image (the flash-target simulator's --flash file) holds every byte of an Intel
HEX file at its address: flash_holds_hex.py FLASH.bin FILE.hex. Exits 1 naming the first difference.
The vector table's checksum word (0x14) is the programming library's, written so that the first eight
words add up to zero: that is checked instead."""
import sys


def hex_bytes(path):
    base = 0
    with open(path) as hex_file:
        for number, line in enumerate(hex_file, 1):
            line = line.strip()
            if not line.startswith(":"):
                continue
            record = bytes.fromhex(line[1:])
            count, address, kind = record[0], int.from_bytes(record[1:3], "big"), record[3]
            data = record[4:4 + count]
            if kind == 0:
                for offset, value in enumerate(data):
                    yield base + address + offset, value, number
            elif kind == 1:
                return
            elif kind == 2:
                base = int.from_bytes(data, "big") << 4
            elif kind == 4:
                base = int.from_bytes(data, "big") << 16


def main():
    flash_path, hex_path = sys.argv[1:3]
    with open(flash_path, "rb") as image:
        flash = image.read()
    checked = 0
    words = [int.from_bytes(flash[at:at + 4], "little") for at in range(0, 32, 4)]
    if sum(words) % (1 << 32) != 0:
        sys.exit("%s: the vector table's first eight words do not add up to zero" % flash_path)
    for address, value, line in hex_bytes(hex_path):
        if 0x14 <= address < 0x18:
            continue
        if address >= len(flash) or flash[address] != value:
            shown = "beyond the image" if address >= len(flash) else "0x%02X" % flash[address]
            sys.exit("%s: 0x%X holds %s, %s line %d wants 0x%02X" % (flash_path, address, shown, hex_path, line, value))
        checked += 1
    print("%s holds the %d bytes of %s" % (flash_path, checked, hex_path))


if __name__ == "__main__":
    main()
