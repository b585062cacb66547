#!/usr/bin/python3
"""Writes the metafile maps of the map panel's tests, byte by byte, beside this script.

Both maps are the same 200 x 100 picture: white, with a red top-left quarter and a blue
bottom-right quarter, so a test can tell the picture's orientation and stretch from one pixel
in the middle of each quarter. Run from anywhere:
    /usr/bin/python3 manager/monitor/tests/maps/make_maps.py
"""

import os
import struct

WIDTH, HEIGHT = 200, 100
WHITE, RED, BLUE = (255, 255, 255), (255, 0, 0), (0, 0, 255)
# (left, top, right, bottom, colour), drawn in order.
RECTANGLES = [
    (0, 0, WIDTH, HEIGHT, WHITE),
    (0, 0, WIDTH // 2, HEIGHT // 2, RED),
    (WIDTH // 2, HEIGHT // 2, WIDTH, HEIGHT, BLUE),
]


def colorref(rgb):
    return bytes(rgb) + b"\0"


def wmf():
    """A placeable Windows metafile: a null pen, and one solid brush per rectangle."""

    def record(function, params):
        return struct.pack("<IH", 3 + len(params) // 2, function) + params

    records = [
        record(0x020B, struct.pack("<hh", 0, 0)),  # META_SETWINDOWORG y, x
        record(0x020C, struct.pack("<hh", HEIGHT, WIDTH)),  # META_SETWINDOWEXT y, x
        # META_CREATEPENINDIRECT PS_NULL, then select it (object 0).
        record(0x02FA, struct.pack("<Hhh", 5, 0, 0) + colorref((0, 0, 0))),
        record(0x012D, struct.pack("<H", 0)),
    ]
    for left, top, right, bottom, rgb in RECTANGLES:
        # META_CREATEBRUSHINDIRECT BS_SOLID takes the free slot 1, is selected, drawn with and
        # deleted (META_DELETEOBJECT), so the next brush takes slot 1 again.
        records.append(record(0x02FC, struct.pack("<H", 0) + colorref(rgb) + struct.pack("<H", 0)))
        records.append(record(0x012D, struct.pack("<H", 1)))
        # META_RECTANGLE takes bottom, right, top, left; the right and bottom edges are outside.
        records.append(record(0x041B, struct.pack("<hhhh", bottom, right, top, left)))
        records.append(record(0x01F0, struct.pack("<H", 1)))
    records.append(record(0x0000, b""))  # META_EOF
    body = b"".join(records)
    largest = max(len(r) for r in records) // 2
    # META_HEADER: memory metafile, 9-word header, version 3.0, size in words, 2 objects.
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 2, largest, 0)
    # The placeable header: key, no handle, the bounding box, 96 units an inch, its checksum.
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, WIDTH, HEIGHT, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + body


def lines_wmf():
    """A placeable Windows metafile of a floor plan's strokes: a room outline with a pen of
    width 1 and no fill, and three level lines across it at y 25, 50 and 75 with pens of width
    0, 1 and 4 (black), on the same 200 x 100 frame."""

    def record(function, params):
        return struct.pack("<IH", 3 + len(params) // 2, function) + params

    def pen(width):
        # META_CREATEPENINDIRECT PS_SOLID takes the free slot 0, is selected, used, deleted.
        return [record(0x02FA, struct.pack("<Hhh", 0, width, 0) + colorref((0, 0, 0))),
                record(0x012D, struct.pack("<H", 0))]

    def line(x1, y1, x2, y2):
        # META_MOVETO and META_LINETO take y, x.
        return [record(0x0214, struct.pack("<hh", y1, x1)),
                record(0x0213, struct.pack("<hh", y2, x2))]

    delete = record(0x01F0, struct.pack("<H", 0))
    records = [
        record(0x020B, struct.pack("<hh", 0, 0)),
        record(0x020C, struct.pack("<hh", HEIGHT, WIDTH)),
        # META_CREATEBRUSHINDIRECT BS_NULL in slot 0 stays selected: outlines only.
        record(0x02FC, struct.pack("<H", 1) + colorref((0, 0, 0)) + struct.pack("<H", 0)),
        record(0x012D, struct.pack("<H", 0)),
    ]
    records += pen(1) + [record(0x041B, struct.pack("<hhhh", 95, 195, 5, 5)), delete]
    for y, width in ((25, 0), (50, 1), (75, 4)):
        records += pen(width) + line(30, y, 170, y) + [delete]
    records.append(record(0x0000, b""))
    body = b"".join(records)
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 2, largest, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, WIDTH, HEIGHT, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + body


def emf():
    """An enhanced metafile in device units: a stock null pen, one solid brush per rectangle."""
    records = [struct.pack("<III", 37, 12, 0x80000008)]  # EMR_SELECTOBJECT NULL_PEN
    for left, top, right, bottom, rgb in RECTANGLES:
        # EMR_CREATEBRUSHINDIRECT BS_SOLID as object 1, EMR_SELECTOBJECT, EMR_RECTANGLE,
        # EMR_DELETEOBJECT.
        records.append(struct.pack("<IIII", 39, 24, 1, 0) + colorref(rgb) + struct.pack("<I", 0))
        records.append(struct.pack("<III", 37, 12, 1))
        records.append(struct.pack("<II", 43, 24) + struct.pack("<iiii", left, top, right, bottom))
        records.append(struct.pack("<III", 40, 12, 1))
    records.append(struct.pack("<IIIII", 14, 20, 0, 16, 20))  # EMR_EOF, no palette
    body = b"".join(records)
    size = 88 + len(body)
    # EMR_HEADER: inclusive bounds in device units; the frame in 0.01 mm on a 1024 x 768 pixel,
    # 320 x 240 mm device (0.3125 mm a pixel).
    header = struct.pack(
        "<II4i4iIIIIHHIIIiiii",
        1, 88,
        0, 0, WIDTH - 1, HEIGHT - 1,
        0, 0, WIDTH * 3125 // 100 - 1, HEIGHT * 3125 // 100 - 1,
        0x464D4520, 0x10000, size, len(records) + 1, 2, 0, 0, 0, 0,
        1024, 768, 320, 240)
    return header + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in (("quarters.wmf", wmf()), ("quarters.emf", emf()),
                       ("lines.wmf", lines_wmf())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    # Neither library can read these: a metafile header with nothing behind it.
    with open(os.path.join(here, "truncated.wmf"), "wb") as f:
        f.write(wmf()[:30])
    with open(os.path.join(here, "truncated.emf"), "wb") as f:
        f.write(emf()[:60])


if __name__ == "__main__":
    main()
