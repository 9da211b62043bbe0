#!/usr/bin/env python3
# Draws resources/Character/dots.png, the character's working dots: an animated PNG of three dots
# in a row, each raised in turn like someone typing a word, then a rest with all three down. The
# page's engine steps it on its own, so the character's script runs nothing while agents work.
#
#     scripts/draw-character-dots.py
#
# Drawn in the character's units (the dots are 1.5 across, 3 apart, raised by 0.8), at 32 pixels
# a unit: the page shows them at most 8.6 pixels a unit before the screen's scale.
import os
import struct
import zlib

UNIT = 32
STEP_MS, REST_MS = 380, 1200
RADIUS, APART, RAISED = 0.75, 3.0, 0.8
WIDTH, HEIGHT = round((2 * APART + 2 * RADIUS) * UNIT), round((2 * RADIUS + RAISED) * UNIT)
COLOUR = (0xF1, 0xF1, 0xEE)
SAMPLES = 4  # a side: each pixel's cover is sampled 16 times


def picture(raised):
    """Rows of RGBA pixels, each behind its filter byte, with the dot `raised` up (-1: none)."""
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])
        for x in range(WIDTH):
            cover = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = (x + (sx + 0.5) / SAMPLES) / UNIT
                    py = (y + (sy + 0.5) / SAMPLES) / UNIT
                    for dot in range(3):
                        cx = RADIUS + APART * dot
                        cy = RADIUS + (0 if dot == raised else RAISED)
                        if (px - cx) ** 2 + (py - cy) ** 2 <= RADIUS**2:
                            cover += 1
                            break
            row += bytes(COLOUR) + bytes([round(255 * cover / SAMPLES**2)])
        rows.append(bytes(row))
    return zlib.compress(b"".join(rows), 9)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    frames = [(0, STEP_MS), (1, STEP_MS), (2, STEP_MS), (-1, REST_MS)]
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += chunk(b"acTL", struct.pack(">II", len(frames), 0))  # played for ever
    sequence = 0
    for index, (raised, ms) in enumerate(frames):
        png += chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, WIDTH, HEIGHT, 0, 0, ms, 1000, 0, 0))
        sequence += 1
        data = picture(raised)
        if index == 0:  # the first frame is also the still picture
            png += chunk(b"IDAT", data)
        else:
            png += chunk(b"fdAT", struct.pack(">I", sequence) + data)
            sequence += 1
    png += chunk(b"IEND", b"")
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Character", "dots.png")
    with open(target, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
