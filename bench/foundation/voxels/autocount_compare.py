#!/usr/bin/python3 -I
"""The peer of the automatic counting benchmark on the volume it wrote: the
voxels below the threshold set to zero, SciPy's Gaussian smoothing (sigma a
quarter of the kernel), scipy.ndimage.distance_transform_edt of the voxels
at or above the threshold and skimage.feature.peak_local_max of that field
(peaks at least the kernel apart and at least 2 voxels deep). Prints the
seconds of each part ("smooth", "edt", "peaks") and of all of them with
the reading of the array excluded ("whole"), then one line
"centre X Y Z" per peak, in voxel coordinates whose voxel centres lie at +0.5.

usage: autocount_compare.py VOLUME.raw NX NY NZ THRESHOLD KERNEL
"""
import sys
import time

import numpy
from scipy import ndimage
from skimage.feature import peak_local_max


def main():
    path, nx, ny, nz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    threshold, kernel = float(sys.argv[5]), int(sys.argv[6])
    voxels = numpy.fromfile(path, dtype=numpy.uint8).reshape((nz, ny, nx))
    started = time.perf_counter()
    volume = voxels.astype(numpy.float32)
    volume[volume < threshold * 255.0] = 0.0
    smoothed = ndimage.gaussian_filter(volume, kernel / 4.0)
    smoothed_at = time.perf_counter()
    distance = ndimage.distance_transform_edt(smoothed >= threshold * 255.0)
    distance_at = time.perf_counter()
    peaks = peak_local_max(distance, min_distance=kernel, threshold_abs=2.0, exclude_border=False)
    peaks_at = time.perf_counter()
    print("smooth %.6f" % (smoothed_at - started))
    print("edt %.6f" % (distance_at - smoothed_at))
    print("peaks %.6f" % (peaks_at - distance_at))
    print("whole %.6f" % (peaks_at - started))
    for z, y, x in peaks:
        print("centre %.1f %.1f %.1f" % (x + 0.5, y + 0.5, z + 0.5))


if __name__ == "__main__":
    main()
