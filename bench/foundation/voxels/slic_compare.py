#!/usr/bin/python3 -I
"""Supervoxels of one 16-bit block in one run: our SLIC (the slic_bench
binary, reading the raw block this script writes) beside scikit-image's
slic with the same spacing, compactness, segment count and mask. For each
block edge (64 and the project block size 128) it writes a block of
blobs with their seeds (the voxels above the background), times both and
prints "EDGE OURS_SECONDS SKIMAGE_SECONDS RATIO", then how much longer the
largest block took than the smallest in each.

usage: slic_compare.py BUILD_DIR   (a Release build with -DVELQUOR_BUILD_BENCH=ON)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy
from skimage.segmentation import slic

EDGES = (64, 128)
COMPACTNESS = 10
SEGMENTS = 200


def blob_block(edge):
    """Spheres in bright and dark stripes along x over a dim background, as
    the test uses."""
    z, y, x = numpy.mgrid[0:edge, 0:edge, 0:edge].astype(numpy.float64) / edge
    inside = numpy.zeros((edge, edge, edge), dtype=bool)
    for centre, radius in (((0.28, 0.28, 0.28), 0.19), ((0.72, 0.34, 0.66), 0.2), ((0.34, 0.73, 0.7), 0.17)):
        inside |= (x - centre[0]) ** 2 + (y - centre[1]) ** 2 + (z - centre[2]) ** 2 <= radius ** 2
    stripes = (numpy.floor(x * edge / 2).astype(int) % 2) * 62000
    image = numpy.where(inside, 3000 + stripes, 1000).astype(numpy.uint16)
    return image, (image > 2000).astype(numpy.uint8)


def ours(binary, folder, edge):
    env = dict(os.environ, VELQUOR_SLIC_BLOCK=folder, VELQUOR_SLIC_EDGE=str(edge))
    out = subprocess.run([binary, "--benchmark_format=json"], env=env, check=True, capture_output=True, text=True)
    run = json.loads(out.stdout)["benchmarks"][0]
    return run["real_time"] / 1000.0


def theirs(image, seeds):
    started = time.perf_counter()
    slic(image, n_segments=SEGMENTS, compactness=COMPACTNESS, spacing=[1, 1, 1], mask=seeds > 0,
         channel_axis=None, start_label=1)
    return time.perf_counter() - started


def main():
    binary = os.path.join(sys.argv[1], "bench", "foundation", "voxels", "velquor_slic_bench")
    times = {}
    with tempfile.TemporaryDirectory() as folder:
        for edge in EDGES:
            image, seeds = blob_block(edge)
            image.tofile(os.path.join(folder, "image.raw"))
            seeds.tofile(os.path.join(folder, "seeds.raw"))
            times[edge] = (ours(binary, folder, edge), theirs(image, seeds))
            print("%d %.4f %.4f %.2f" % (edge, times[edge][0], times[edge][1], times[edge][1] / times[edge][0]),
                  flush=True)
    small, large = EDGES[0], EDGES[-1]
    print("growth ours %.2f scikit-image %.2f" % (times[large][0] / times[small][0], times[large][1] / times[small][1]))


if __name__ == "__main__":
    main()
