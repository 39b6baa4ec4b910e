#!/usr/bin/python3 -I
"""The peer of the mask export benchmark: tifffile writing the same two
stacks from memory, one uncompressed min-is-black file per z slice, into
FOLDER/Mask and FOLDER/Image under the engine's names. The arrays are made
by the benchmark's formulas (not timed). With --check, nothing is written:
the engine's files in FOLDER are compared with the arrays on a few slices.

Prints "tifffile SECONDS FILES" (the writes only), or "equal 1" / "equal 0".

usage: maskexport_compare.py [--check] FOLDER NAME X Y Z
"""
import os
import sys
import time

import numpy
import tifffile


def arrays(x, y, z):
    """The image (a ramp) and the mask (a ball in every 128-voxel cell),
    made a slice at a time so that no wider temporary holds the volume."""
    yy, xx = numpy.meshgrid(numpy.arange(y), numpy.arange(x), indexing="ij", sparse=True)
    image = numpy.empty((z, y, x), numpy.uint16)
    mask = numpy.empty((z, y, x), numpy.uint16)
    for n in range(z):
        image[n] = (xx * 3 + yy * 5 + n * 7) % 4096
        inside = (xx % 128 - 64) ** 2 + (yy % 128 - 64) ** 2 + (n % 128 - 64) ** 2 < 50 ** 2
        mask[n] = numpy.where(inside, 1 + xx // 128 + 8 * (yy // 128) + 64 * (n // 128), 0)
    return image, mask


def path(folder, kind, name, channel, n):
    return os.path.join(folder, kind, "%s_C-%d_Z-%05d.tiff" % (name, channel, n))


def main():
    check = sys.argv[1] == "--check"
    folder, name, x, y, z = sys.argv[2:] if check else sys.argv[1:]
    x, y, z = int(x), int(y), int(z)
    image, mask = arrays(x, y, z)
    if check:
        equal = all(numpy.array_equal(tifffile.imread(path(folder, "Mask", name, 0, n)), mask[n]) and
                    numpy.array_equal(tifffile.imread(path(folder, "Image", name, 1, n)), image[n])
                    for n in (0, z // 2 - 1, z // 2, z - 1))
        print("equal %d" % equal)
        return
    for kind in ("Mask", "Image"):
        os.makedirs(os.path.join(folder, kind), exist_ok=True)
    started = time.perf_counter()
    for n in range(z):
        tifffile.imwrite(path(folder, "Mask", name, 0, n), mask[n], photometric="minisblack")
    for n in range(z):
        tifffile.imwrite(path(folder, "Image", name, 1, n), image[n], photometric="minisblack")
    print("tifffile %.3f %d" % (time.perf_counter() - started, 2 * z))


if __name__ == "__main__":
    main()
