#!/usr/bin/python3 -I
"""The assisted-tracing estimate written with NumPy, timed on the fixtures
of assistedestimate_bench.cpp (a bright disc of radius side / 12 at (0.6,
0.4) of the side over a ramp) for sides 256, 512 and 1024: the centroid of
v**4, the rings about it, each ring's median by the tool's rule (zeros
never count; the first value of 2..254 past half the ring; else 0) and the
radius sqrt(2 sum j^3 w / sum j w). Prints one line a side:
"numpy SIDE MICROSECONDS COLUMN ROW RADIUS".

usage: assistedestimate_numpy.py [SIDE ...]
"""
import sys
import time

import numpy


def patch(side):
    y, x = numpy.mgrid[0:side, 0:side]
    ramp = ((x + y) * 40 // (2 * side)).astype(numpy.uint8)
    inside = (x - side * 6 // 10) ** 2 + (y - side * 4 // 10) ** 2 < (side // 12) ** 2
    return numpy.where(inside, numpy.uint8(220), ramp)


def estimate(values):
    side = values.shape[0]
    weights = values.astype(numpy.float64) ** 4
    total = weights.sum()
    if total == 0.0:
        return side // 2, side // 2, 5.0
    y, x = numpy.mgrid[0:side, 0:side]
    column = int((weights * x).sum() / total)
    row = int((weights * y).sum() / total)
    dx = (x - column).astype(numpy.float32)
    dy = (y - row).astype(numpy.float32)
    rings = numpy.sqrt(dx * dx + dy * dy).astype(numpy.int64)
    keep = rings < side
    histogram = numpy.zeros((side, 256), dtype=numpy.int64)
    numpy.add.at(histogram, (rings[keep], values[keep].astype(numpy.int64)), 1)
    counts = histogram.sum(axis=1)
    running = numpy.cumsum(histogram[:, 1:255], axis=1)[:, 1:]
    past = running > (counts // 2)[:, None]
    medians = numpy.where(past.any(axis=1), past.argmax(axis=1) + 2, 0)
    j = numpy.arange(side)
    dense = (j > 0) & (counts // numpy.maximum(j, 1) >= 2)
    w = numpy.where(dense, medians.astype(numpy.float64) ** 4, 0.0)
    w[0] = 0.0
    with numpy.errstate(invalid="ignore", divide="ignore"):
        radius = numpy.sqrt(2.0 * (j.astype(numpy.float64) ** 3 * (w / (j * w).sum())).sum())
    return column, row, float(radius)


def main():
    sides = [int(argument) for argument in sys.argv[1:]] or [256, 512, 1024]
    for side in sides:
        values = patch(side)
        estimate(values)
        runs = 5
        started = time.perf_counter()
        for _ in range(runs):
            column, row, radius = estimate(values)
        seconds = (time.perf_counter() - started) / runs
        print("numpy %d %.1f %d %d %.4f" % (side, seconds * 1e6, column, row, radius), flush=True)


if __name__ == "__main__":
    main()
