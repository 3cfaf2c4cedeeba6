#!/usr/bin/env python3
"""Remakes the generated files of the sample product in sample/data/.

The sample product is an offline installation: the wizard installs the files of
sample/payload/ plus the sample game's program (built here from
sample/host/SampleGameMain.cpp) from local installation data. This script writes:

  sample/data/sample-control.txt        the control file    } made by the test patch
  sample/data/sample-data.bin           the installation data } generator from the payload
  sample/data/patch.bmp                 the product picture (64 x 64)
  sample/data/spinner-anim/spinnerN.bmp the busy indicator's twelve frames

The hand-written files (patch-config.txt with the locale texts, eula.txt) are not
touched. Every output is the same from one run to the next, so a run without changes
to the inputs leaves the repository unchanged.

Usage: python3 tools/make_sample.py [--compiler x86_64-w64-mingw32-g++-posix]
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "sample")
DATA = os.path.join(SAMPLE, "data")
GENERATOR = os.path.join(ROOT, "tests", "fixtures", "make_test_patch.py")

# The anchor file of the sample's patch-config.txt.
PROGRAM_NAME = "SampleGame.exe"


# ---- pictures ---------------------------------------------------------------


def write_bmp(path, width, height, pixel):
    """A 32-bit top-down BMP; pixel(x, y) gives (r, g, b, a) in 0..255."""
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = (max(0, min(255, int(round(c)))) for c in pixel(x, y))
            rows += bytes((b, g, r, a))
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(rows), 0, 0, header_size)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 32, 0, len(rows),
                              2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(file_header + info_header + bytes(rows))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def coverage(distance):
    """How much of a pixel an edge at this signed distance (negative inside) covers."""
    return max(0.0, min(1.0, 0.5 - distance))


def product_picture(x, y):
    """A rounded square in two blues with a white downward arrow into a tray."""
    size = 64
    cx, cy = x + 0.5, y + 0.5
    # Rounded square, corner radius 12, inset 2.
    inner = size / 2 - 2 - 12
    dx = max(abs(cx - size / 2) - inner, 0)
    dy = max(abs(cy - size / 2) - inner, 0)
    edge = math.hypot(dx, dy) - 12
    alpha = coverage(edge)
    top, bottom = (70, 150, 230), (20, 70, 160)
    colour = mix(top, bottom, cy / size)
    # Arrow: a shaft and a head, then the tray.
    shaft = abs(cx - 32) <= 5 and 12 <= cy <= 34
    head = cy >= 30 and cy <= 44 and abs(cx - 32) <= (44 - cy) * 1.1
    tray = (46 <= cy <= 51 and 14 <= cx <= 50) or (38 <= cy <= 51 and
                                                   (14 <= cx <= 19 or 45 <= cx <= 50))
    if shaft or head or tray:
        colour = (255, 255, 255)
    return colour + (255 * alpha,)


def spinner_frame(frame):
    """Twelve dots on a circle; the dot of the frame is darkest, the ones behind it fade."""
    size = 32

    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        best = (0.0, 0.0)  # (coverage, shade)
        for dot in range(12):
            angle = dot * math.pi / 6 - math.pi / 2
            dx = cx - (16 + 11 * math.cos(angle))
            dy = cy - (16 + 11 * math.sin(angle))
            cover = coverage(math.hypot(dx, dy) - 2.6)
            if cover > best[0]:
                age = (frame - dot) % 12
                best = (cover, 1.0 - age / 12.0)
        cover, shade = best
        grey = 200 - 160 * shade
        return (grey, grey, grey + 20, 255 * cover * (0.35 + 0.65 * shade))

    return size, pixel


def write_pictures():
    write_bmp(os.path.join(DATA, "patch.bmp"), 64, 64, product_picture)
    for frame in range(12):
        size, pixel = spinner_frame(frame)
        write_bmp(os.path.join(DATA, "spinner-anim", "spinner%d.bmp" % frame), size, size, pixel)


# ---- installation data ------------------------------------------------------


def build_program(compiler, out_path):
    """The sample game's program, without the C run-time and without a time stamp."""
    subprocess.run([compiler, "-Os", "-s", "-nostdlib", "-nostartfiles",
                    "-fno-asynchronous-unwind-tables", "-Wl,--no-insert-timestamp",
                    "-Wl,-e,SampleGameEntry", "-Wl,--subsystem,windows", "-o", out_path,
                    os.path.join(SAMPLE, "host", "SampleGameMain.cpp"), "-lkernel32",
                    "-luser32"], check=True)


def write_installation_data(compiler):
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "after")
        shutil.copytree(os.path.join(SAMPLE, "payload"), tree)
        build_program(compiler, os.path.join(tree, PROGRAM_NAME))
        out = os.path.join(work, "out")
        subprocess.run([sys.executable, GENERATOR, "--after", tree, "--out", out], check=True)
        shutil.copyfile(os.path.join(out, "control.txt"),
                        os.path.join(DATA, "sample-control.txt"))
        shutil.copyfile(os.path.join(out, "patch.bin"), os.path.join(DATA, "sample-data.bin"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--compiler", default="x86_64-w64-mingw32-g++-posix",
                        help="the mingw-w64 C++ compiler that builds the sample game")
    args = parser.parse_args(argv)
    write_pictures()
    write_installation_data(args.compiler)


if __name__ == "__main__":
    main(sys.argv[1:])
