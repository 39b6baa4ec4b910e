#!/usr/bin/python3
"""Reference tracker for the engine's tracking boxes.

Arguments: the region stack (TIFF, the time points one after the other,
each `depth` pages), the time point the box was drawn at, the smoothing
lambda of the motion prediction (0: the last step alone, towards 1: the
earlier steps), the CSV file to write, and the number of time points.

The object is the brightest connected part of the box at the box's own time
point, the voxels above the Otsu threshold of that time point, raised to five
standard deviations of the noise above the background when the noise reaches
higher (one threshold for the whole series, so that an empty time point
stays empty). From there it is followed forwards and backwards: at each time
point the part nearest the position its motion predicts, within reach of
that prediction, is the object, and its centre is the intensity-weighted
centroid of its voxels as measured (the lambda smooths only the predicted
motion, never a centre).
A time point where nothing is in reach, where what is left is less than a
quarter of the object, or where the object is cut by a face of the box it
did not touch at the start (it is leaving the box or the volume), has no
centre: the track skips it rather than guess.

Writes "frame,x,y,z" lines in the region's voxels (x: the fastest axis),
one per time point the object was found at. Exit status 1, with a line on
standard error, when the box holds nothing at its own time point or the
stack is not what the arguments say. A learned tracker may replace this
file; it keeps the same command line.
"""
import sys

import numpy
import scipy.ndimage
import tifffile

# Of the object's voxels at the start, the share a part must keep to be it.
SMALLEST_SHARE = 0.25
# How far above the background's median, in standard deviations of the
# noise, an object must be: noise alone is split by Otsu's threshold as readily as
# an object from its background.
NOISE_SPREADS = 5.0


def read_stack(path):
    """The stack as (pages, y, x), channels summed."""
    with tifffile.TiffFile(path) as tiff:
        samples = tiff.pages[0].samplesperpixel
        # 32-bit floats: the engine sizes its boxes for this copy.
        stack = tiff.asarray().astype(numpy.float32)
    if samples > 1:
        stack = stack.sum(axis=-1)
    if stack.ndim == 2:
        stack = stack[numpy.newaxis]
    return stack


def otsu_threshold(volume):
    """The value above which voxels are object; None for a flat volume."""
    low, high = float(volume.min()), float(volume.max())
    if high <= low:
        return None
    counts, edges = numpy.histogram(volume, bins=256, range=(low, high))
    centres = 0.5 * (edges[:-1] + edges[1:])
    below = numpy.cumsum(counts)
    above = below[-1] - below
    below_sum = numpy.cumsum(counts * centres)
    above_sum = below_sum[-1] - below_sum
    with numpy.errstate(divide="ignore", invalid="ignore"):
        spread = below * above * (below_sum / below - above_sum / above) ** 2
    spread[(below == 0) | (above == 0)] = -1.0
    return float(edges[int(numpy.argmax(spread)) + 1])


def noise_spread(volume):
    """The noise's standard deviation, from the differences of neighbouring
    voxels: an object's edges are too few of them to count, so this holds
    whether the object fills little of the box or most of it."""
    for axis in (2, 1, 0):
        if volume.shape[axis] > 1:
            steps = numpy.diff(volume, axis=axis)
            return 1.4826 * float(numpy.median(numpy.abs(steps - numpy.median(steps)))) / numpy.sqrt(2.0)
    return 0.0


def object_threshold(volume):
    """Otsu's threshold, raised clear of the noise below it; None for a flat volume."""
    otsu = otsu_threshold(volume)
    if otsu is None:
        return None
    background = float(numpy.median(volume[volume <= otsu]))
    return max(otsu, background + NOISE_SPREADS * noise_spread(volume))


class Part:
    """One connected part of a time point above the threshold."""

    def __init__(self, weights, where, shape):
        z, y, x = numpy.nonzero(weights)
        w = weights[z, y, x].astype(numpy.float64)
        self.weight = float(w.sum())
        self.count = len(w)
        low = numpy.array([where[2].start, where[1].start, where[0].start], dtype=numpy.float64)
        self.centre = low + numpy.array([(w * x).sum(), (w * y).sum(), (w * z).sum()]) / self.weight
        # The faces of the region the part touches: (axis, low side), axes z, y, x.
        self.faces = set()
        for axis, cut in enumerate(where):
            if cut.start == 0:
                self.faces.add((axis, True))
            if cut.stop == shape[axis]:
                self.faces.add((axis, False))


def parts_of(volume, threshold):
    labels, _ = scipy.ndimage.label(volume > threshold)
    parts = []
    for label, where in enumerate(scipy.ndimage.find_objects(labels), start=1):
        if where is None:
            continue
        weights = numpy.where(labels[where] == label, volume[where] - threshold, 0.0)
        parts.append(Part(weights, where, volume.shape))
    return parts


def follow(volumes, start, threshold, first, smoothing, step):
    """The centres of the object from `start` on in the direction `step`."""
    reach = max(3.0, 2.0 * (2.0 * (3.0 * first.count / (4.0 * numpy.pi)) ** (1.0 / 3.0)))
    centres = {}
    last, last_frame = first.centre, start
    velocity = numpy.zeros(3)
    frame = start + step
    while 0 <= frame < len(volumes):
        elapsed = abs(frame - last_frame)
        predicted = last + velocity * elapsed
        found = None
        for part in parts_of(volumes[frame], threshold):
            if part.count < SMALLEST_SHARE * first.count or not part.faces <= first.faces:
                continue
            distance = numpy.linalg.norm(part.centre - predicted)
            if distance <= reach * elapsed and (found is None or distance < found[0]):
                found = (distance, part)
        if found is not None:
            centre = found[1].centre
            velocity = (1.0 - smoothing) * (centre - last) / elapsed + smoothing * velocity
            last, last_frame = centre, frame
            centres[frame] = centre
        frame += step
    return centres


def main(argv):
    if len(argv) != 6:
        sys.stderr.write("usage: trackBoxes.py stack frame lambda output.csv frames\n")
        return 2
    stack_path, start, smoothing, output, frames = argv[1], int(argv[2]), float(argv[3]), argv[4], int(argv[5])
    stack = read_stack(stack_path)
    if frames <= 0 or stack.shape[0] % frames != 0 or not 0 <= start < frames:
        sys.stderr.write("the stack does not hold %d time points with the box's time point %d\n" % (frames, start))
        return 1
    if not 0.0 <= smoothing <= 1.0:
        sys.stderr.write("the lambda %s is not between 0 and 1: the prediction follows the last step\n" % argv[3])
        smoothing = 0.0
    volumes = stack.reshape((frames, stack.shape[0] // frames) + stack.shape[1:])
    threshold = object_threshold(volumes[start])
    parts = parts_of(volumes[start], threshold) if threshold is not None else []
    if not parts:
        sys.stderr.write("the box holds nothing to track at time point %d\n" % start)
        return 1
    first = max(parts, key=lambda part: part.weight)
    centres = {start: first.centre}
    for step in (1, -1):
        centres.update(follow(volumes, start, threshold, first, smoothing, step))
    with open(output, "w") as csv:
        for frame in sorted(centres):
            csv.write("%d,%f,%f,%f\n" % ((frame,) + tuple(centres[frame])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
