#!/usr/bin/python3 -I
"""The peers of the mask-to-mesh benchmark on the volume it wrote: VTK's
vtkDiscreteMarchingCubes (one thread) and vtkDiscreteFlyingEdges3D (on the
given number of threads), each extracting the surface of label 1 of a raw
uint8 volume (x fastest). Prints one line a peer: "NAME SECONDS TRIANGLES",
the seconds of the filter's Update alone (walk and weld, not the reading).

usage: marchingcubes_compare.py VOLUME.raw NX NY NZ THREADS
"""
import sys
import time

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkSMPTools
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersGeneral import vtkDiscreteFlyingEdges3D, vtkDiscreteMarchingCubes


def timed(filter_class, image):
    surface = filter_class()
    surface.SetInputData(image)
    surface.SetValue(0, 1)
    started = time.perf_counter()
    surface.Update()
    seconds = time.perf_counter() - started
    return seconds, surface.GetOutput().GetNumberOfPolys()


def main():
    path, nx, ny, nz, threads = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    voxels = numpy.fromfile(path, dtype=numpy.uint8)
    image = vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(voxels, deep=True))
    seconds, triangles = timed(vtkDiscreteMarchingCubes, image)
    print("vtkDiscreteMarchingCubes %.6f %d" % (seconds, triangles), flush=True)
    vtkSMPTools.Initialize(threads)
    seconds, triangles = timed(vtkDiscreteFlyingEdges3D, image)
    print("vtkDiscreteFlyingEdges3D %.6f %d" % (seconds, triangles), flush=True)


if __name__ == "__main__":
    main()
