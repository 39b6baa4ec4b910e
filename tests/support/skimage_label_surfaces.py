#!/usr/bin/python3 -I
"""scikit-image's marching_cubes over each label's mask (the voxels equal
to the label) of raw uint16 volumes (x fastest, N^3) at level 0.5, voxel
centres at i + 0.5 as the engine places them. Prints one line a label:
"LABEL AREA MINX MINY MINZ MAXX MAXY MAXZ TRIANGLES". The mask is walked
with a zero layer around it, so labels touching the volume's faces give
closed surfaces.

usage: skimage_label_surfaces.py N LABEL:VOLUME.raw ...
"""
import sys

import numpy
from skimage import measure


def main():
    n = int(sys.argv[1])
    for argument in sys.argv[2:]:
        label, path = argument.split(":", 1)
        # Rows of the reshaped array are z, then y, then x.
        volume = numpy.fromfile(path, numpy.uint16).reshape(n, n, n)
        mask = numpy.pad((volume == int(label)).astype(numpy.float32), 1)
        vertices, faces, _, _ = measure.marching_cubes(mask, 0.5)
        # Back to x, y, z and to the engine's voxel centres (the pad is one).
        vertices = vertices[:, ::-1] - 0.5
        area = measure.mesh_surface_area(vertices, faces)
        low = vertices.min(axis=0)
        high = vertices.max(axis=0)
        print(label, area, *low, *high, len(faces), flush=True)


if __name__ == "__main__":
    main()
