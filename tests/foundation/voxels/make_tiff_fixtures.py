"""Writes TIFF fixtures with tifffile, a producer the reader must accept.

usage: make_tiff_fixtures.py FOLDER

Sample values follow formulas the C++ test repeats (see tiffreader_test.cpp).
"""
import os
import sys

import numpy as np
import tifffile


def ramp(shape, dtype):
    return (np.arange(int(np.prod(shape)), dtype=np.int64) % (np.iinfo(dtype).max + 1)).astype(dtype).reshape(shape)


def main(folder):
    def path(name):
        return os.path.join(folder, name)

    tifffile.imwrite(path("pages8.tif"), ramp((3, 5, 7), np.uint8), photometric="minisblack")
    tifffile.imwrite(path("rgb16.tif"), ramp((4, 6, 3), np.uint16) * 97, photometric="rgb")
    tifffile.imwrite(path("planar16.tif"), ramp((3, 4, 6), np.uint16) * 31, photometric="rgb",
                     planarconfig="separate")
    tifffile.imwrite(path("tiled8.tif"), ramp((40, 50), np.uint8), tile=(16, 16),
                     photometric="minisblack")
    tifffile.imwrite(path("bigendian16.tif"), ramp((2, 5, 7), np.uint16) * 257, byteorder=">",
                     photometric="minisblack")
    for index in range(2):
        frame = ramp((2, 3, 4), np.uint8) + np.uint8(100 * index)
        tifffile.imwrite(path("frame%d.tif" % index), frame, photometric="minisblack")
    tifffile.imwrite(path("float32.tif"), np.arange(24, dtype=np.float32).reshape(2, 3, 4) / 8,
                     photometric="minisblack")
    # NumPy's arrays of floats are doubles: tifffile writes 64-bit samples.
    tifffile.imwrite(path("float64.tif"), np.arange(24, dtype=np.float64).reshape(2, 3, 4) / 8 - 1,
                     photometric="minisblack")
    tifffile.imwrite(path("bigendian64.tif"), np.array([[1e300, -0.1, 2.5]]), byteorder=">",
                     photometric="minisblack")
    tifffile.imwrite(path("signed16.tif"), (np.arange(12, dtype=np.int16) - 6).reshape(3, 4) * 1000,
                     photometric="minisblack")
    tifffile.imwrite(path("imagej.tif"), ramp((3, 4), np.uint8), imagej=True,
                     resolution=(1 / 0.25, 1 / 0.25), metadata={"spacing": 1.5, "unit": "um"})
    # Four pages, of which the description names two planes.
    tifffile.imwrite(path("fewerdescribed.tif"), ramp((4, 3, 4), np.uint8), photometric="minisblack",
                     description="ImageJ=1.53t\nimages=2\nslices=2\n", metadata=None)
    tifffile.imwrite(path("volumetric8.tif"), ramp((4, 16, 16), np.uint8), tile=(2, 16, 16),
                     photometric="minisblack")
    tifffile.imwrite(path("deflate16.tif"), ramp((2, 9, 11), np.uint16) * 13,
                     compression="zlib", photometric="minisblack")


if __name__ == "__main__":
    main(sys.argv[1])
