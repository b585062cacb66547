#!/usr/bin/python3
"""Writes the BMP seeds of fuzz_pictures and fuzz_splash, and the metafile seeds of
fuzz_metafile, once; the files are kept beside it.

320x240 pictures at 24, 16, 8 and 1 bits per pixel and one stored top-down, so that a short
run starts past the header checks. Needs nothing beyond Python. Run from anywhere:
    /usr/bin/python3 fuzz/seeds/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 320, 240


def bmp(bits, top_down=False):
    colours = 2 ** bits if bits <= 8 else 0
    stride = (WIDTH * bits + 31) // 32 * 4
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        if bits == 24:
            for x in range(WIDTH):
                row += bytes((x & 0xFF, y & 0xFF, (x + y) & 0xFF))
        elif bits == 16:
            for x in range(WIDTH):
                row += struct.pack("<H", ((x >> 3) << 10) | ((y >> 3) << 5) | ((x + y) >> 4 & 31))
        elif bits == 8:
            row += bytes((x + y) & 0xFF for x in range(WIDTH))
        else:
            for x in range(0, WIDTH, 8):
                row.append(0xAA if (y // 8) % 2 else 0x55)
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    palette = b"".join(struct.pack("<BBBB", i * 255 // max(colours - 1, 1),
                                   i * 255 // max(colours - 1, 1), 0, 0) for i in range(colours))
    offset = 14 + 40 + len(palette)
    pixels = b"".join(rows if top_down else reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, -HEIGHT if top_down else HEIGHT, 1, bits, 0,
                       len(pixels), 2835, 2835, colours, 0)
    return header + info + palette + pixels


def main():
    pictures = {
        "bmp24": bmp(24), "bmp16": bmp(16), "bmp8": bmp(8), "bmp1": bmp(1),
        "bmp24_top_down": bmp(24, top_down=True),
    }
    # fuzz_pictures: screen width and height (16 bits each) and a type code before the file.
    # fuzz_splash: a type code (a 320x240 panel of the Nuvoton series) before the file.
    prefixes = {
        "fuzz_pictures": struct.pack("<HHI", WIDTH, HEIGHT, 0),
        "fuzz_splash": struct.pack("<I", 0x65010000),
    }
    for target, prefix in prefixes.items():
        folder = os.path.join(HERE, target)
        os.makedirs(folder, exist_ok=True)
        for name, picture in pictures.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(prefix + picture)
    metafile_seeds()


# EMFs that made libemf2svg read past its buffer: the header description runs past the file;
# the record walk runs past the file.
CRAFTED_EMF = {
    "description_past_end.emf":
        "01000000580000000000000000000000c700000063000000000000000000000069180000340c0000"
        "20454d4600000100500100000f000000020000000000000064000000280000000c00000001000000"
        "0e00000014000000000000001000000014000000",
    "record_walk_past_end.emf":
        "01000000580000000000000000000000c70000006300000000000000000000f1f1f19c00340c0000"
        "20454d4600000100500100000f00b0a3fefdfffffe0000000000000000000000f0000000250000000c"
        "00ff00010000000e00ee0014000000000000001000000014000900",
}


def metafile_seeds():
    """The map panel's fixtures (manager/monitor/tests/maps/make_maps.py) and the crafted EMFs."""
    import importlib.util
    maps = os.path.join(HERE, "..", "..", "manager", "monitor", "tests", "maps", "make_maps.py")
    spec = importlib.util.spec_from_file_location("make_maps", maps)
    make_maps = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(make_maps)
    folder = os.path.join(HERE, "fuzz_metafile")
    os.makedirs(folder, exist_ok=True)
    seeds = {"quarters.wmf": make_maps.wmf(), "quarters.emf": make_maps.emf(),
             "lines.wmf": make_maps.lines_wmf()}
    seeds.update({name: bytes.fromhex(text) for name, text in CRAFTED_EMF.items()})
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
