#!/usr/bin/python3
"""Reference tracker for the engine's tracking boxes.

Arguments: the region stack (TIFF, the time points one after the other,
each `depth` pages), the time point the box was drawn at, the smoothing
lambda (0: follow the measurement, towards 1: keep the previous centre),
the CSV file to write, and the number of time points.

Per time point the centre is the intensity-weighted centroid of the voxels
brighter than that time point's mean, starting at the box's own time point
and following it forwards and backwards, each centre smoothed towards its
neighbour by the lambda. Writes "frame,x,y,z" lines in the region's voxels.
A learned tracker may replace this file; it keeps the same command line.
"""
import sys

import numpy
import tifffile


def weighted_centroid(volume):
    weights = volume.astype(numpy.float64)
    weights = numpy.clip(weights - weights.mean(), 0.0, None)
    total = weights.sum()
    if total <= 0.0:
        return None
    z, y, x = numpy.indices(weights.shape)
    return numpy.array([(weights * x).sum(), (weights * y).sum(), (weights * z).sum()]) / total


def main(argv):
    if len(argv) != 6:
        sys.stderr.write("usage: trackBoxes.py stack frame lambda output.csv frames\n")
        return 2
    stack_path, start, smoothing, output, frames = argv[1], int(argv[2]), float(argv[3]), argv[4], int(argv[5])
    stack = tifffile.imread(stack_path)
    if stack.ndim == 4:
        stack = stack.sum(axis=3)
    if stack.ndim == 2:
        stack = stack[numpy.newaxis]
    if frames <= 0 or stack.shape[0] % frames != 0 or not 0 <= start < frames:
        sys.stderr.write("the stack does not hold %d time points\n" % frames)
        return 1
    volumes = stack.reshape((frames, stack.shape[0] // frames) + stack.shape[1:])
    measured = [weighted_centroid(volume) for volume in volumes]
    if measured[start] is None:
        sys.stderr.write("the box holds nothing to track\n")
        return 1
    centres = {start: measured[start]}
    for step in (1, -1):
        previous = measured[start]
        frame = start + step
        while 0 <= frame < frames:
            current = measured[frame] if measured[frame] is not None else previous
            previous = (1.0 - smoothing) * current + smoothing * previous
            centres[frame] = previous
            frame += step
    with open(output, "w") as csv:
        for frame in sorted(centres):
            csv.write("%d,%f,%f,%f\n" % ((frame,) + tuple(centres[frame])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
