"""Reference object count of an 8-bit volume: SciPy's Gaussian smoothing,
Euclidean distance transform of the voxels at or above a threshold, and its
local maxima within a window (one count per connected plateau of maxima).

usage: distance_peaks_peer.py RAW X Y Z THRESHOLD SIGMA MIN_DISTANCE [centres]
prints the count, or with "centres" one line "x y z" per object: the mean
of its plateau, in voxel coordinates whose voxel centres lie at +0.5.
"""
import sys

import numpy
from scipy import ndimage

path, x, y, z = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
threshold, sigma, min_distance = float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
volume = numpy.fromfile(path, dtype=numpy.uint8).reshape((z, y, x)).astype(numpy.float32)
volume[volume < threshold * 255.0] = 0.0
smoothed = ndimage.gaussian_filter(volume, sigma)
distance = ndimage.distance_transform_edt(smoothed >= threshold * 255.0)
peaks = (distance == ndimage.maximum_filter(distance, size=2 * min_distance + 1)) & (distance >= 2.0)
labels, count = ndimage.label(peaks, structure=numpy.ones((3, 3, 3)))
if len(sys.argv) > 8 and sys.argv[8] == "centres":
    for z_, y_, x_ in ndimage.center_of_mass(peaks, labels, range(1, count + 1)):
        print(f"{x_ + 0.5} {y_ + 0.5} {z_ + 0.5}")
else:
    print(count)
