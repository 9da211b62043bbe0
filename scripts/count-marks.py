#!/usr/bin/env python3
# Counts Talvo's marks in a picture (a plain PPM on stdin): blocks at least 12 rows tall in
# which 22 pixels side by side hold at least 10 near-white ones. Text is dimmer than the mark.
import sys
data = sys.stdin.buffer.read().split()
width, height = int(data[1]), int(data[2])
values = data[4:]
rows = []
for y in range(height):
    bright = [min(int(values[(y * width + x) * 3 + c]) for c in range(3)) >= 230 for x in range(width)]
    best = run = 0
    for x in range(width):
        run += bright[x] - (bright[x - 22] if x >= 22 else 0)
        best = max(best, run)
    rows.append(best >= 10)
marks = tall = 0
for mark in rows + [False]:
    if mark:
        tall += 1
    else:
        marks += tall >= 12
        tall = 0
print(marks)
