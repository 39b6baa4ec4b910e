"""Surface extraction side by side with VTK: the engine's chain around the
marching cubes (block reads, the mask pass, the merge, the uploads) against
vtkDiscreteFlyingEdges3D (python3-vtk9) on the same labels.

usage: extraction_compare.py VELQUOR [SIDE ...]     (default sides 128 256 512)
Needs a display (Xvfb): the engine's mask pass runs on the GPU.

Each volume: SIDE^3 uint16 voxels holding 16 labelled balls on a 4 x 4 grid
in the middle plane plus a label cube, converted by `velquor convert`, then
extracted at the finest level with smoothing and simplification off
(`velquor mesh extract --labels --ids 1,...,16`): the engine's time from
CreateMesh to the last mesh's arrival, against VTK's filter over the same
array. Prints per side: seconds of both, VTK's triangles, both peak RSS.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import tifffile
import vtk
from vtk.util import numpy_support

LABELS = 16


def label_volume(side):
    volume = np.zeros((side, side, side), np.uint16)
    z, y, x = np.ogrid[0:side, 0:side, 0:side]
    radius = side / 10.0
    for label in range(1, LABELS + 1):
        cx = (0.5 + (label - 1) % 4) * side / 4.0
        cy = (0.5 + (label - 1) // 4) * side / 4.0
        ball = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 + (z + 0.5 - side / 2.0) ** 2 < radius * radius
        volume[ball] = label
    return volume


def vtk_extract(volume):
    """Seconds and triangles of vtkDiscreteFlyingEdges3D over every label."""
    side = volume.shape[0]
    image = vtk.vtkImageData()
    image.SetDimensions(side, side, side)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(volume.ravel(), deep=1))
    edges = vtk.vtkDiscreteFlyingEdges3D()
    edges.SetInputData(image)
    edges.ComputeNormalsOff()
    edges.ComputeGradientsOff()
    for label in range(1, LABELS + 1):
        edges.SetValue(label - 1, label)
    start = time.perf_counter()
    edges.Update()
    return time.perf_counter() - start, edges.GetOutput().GetNumberOfPolys()


def engine_extract(velquor, volume, work):
    source = os.path.join(work, "labels.tif")
    tifffile.imwrite(source, volume, photometric="minisblack")
    subprocess.run([velquor, "convert", source, work, "--name", "labels"], check=True, capture_output=True)
    ids = ",".join(str(label) for label in range(1, LABELS + 1))
    result = subprocess.run([velquor, "mesh", "extract", os.path.join(work, "labels", "labels.vqg"), "--ids", ids,
                             "--labels"], check=True, capture_output=True, text=True)
    line = [l for l in result.stdout.splitlines() if "new meshes" in l][-1]
    meshes = int(line.split()[1])
    seconds = float(line.split(" in ")[1].split()[0])
    return seconds, meshes, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def main():
    velquor = sys.argv[1]
    sides = [int(s) for s in sys.argv[2:]] or [128, 256, 512]
    print("side  engine_s  vtk_s  meshes  vtk_triangles  engine_rss_MiB  vtk_rss_MiB")
    for side in sides:
        work = tempfile.mkdtemp()
        try:
            volume = label_volume(side)
            engine_s, meshes, engine_rss = engine_extract(velquor, volume, work)
            vtk_s, triangles = vtk_extract(volume)
            vtk_rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            print(f"{side:4d}  {engine_s:8.3f}  {vtk_s:5.3f}  {meshes:6d}  {triangles:13d}  "
                  f"{engine_rss / 1024:14.0f}  {vtk_rss / 1024:11.0f}")
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
