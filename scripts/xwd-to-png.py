#!/usr/bin/env python3
"""Turns an X window dump (as Xvfb -fbdir keeps its screen, 24 or 32 bits a pixel) into a PNG,
optionally cropped: xwd-to-png.py SCREEN OUT.png [X Y WIDTH HEIGHT]. Standard library only."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order = fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colour_count = fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"{path}: {bits_per_pixel} bits a pixel, only 32 are read")
    pixels = header_size + colour_count * 12
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[pixels + y * bytes_per_line: pixels + y * bytes_per_line + width * 4]
        values = struct.unpack(f"{order}{width}I", line)
        row = bytearray()
        for v in values:
            row += bytes(((v >> s) & 0xFF) for s in shifts)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    width, height, rows = read_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        rows = [row[x * 3:(x + w) * 3] for row in rows[y:y + h]]
        width = w
    write_png(sys.argv[2], width, rows)


if __name__ == "__main__":
    main()
