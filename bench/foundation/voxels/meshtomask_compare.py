#!/usr/bin/python3 -I
"""The peer of the mesh-to-mask benchmark on the mesh it wrote: VTK's
vtkPolyDataToImageStencil over the same grid (voxel centres at the integer
points 0 to N - 1), then the stencil painted into a uint16 image as the
engine's mask is. Prints "vtkPolyDataToImageStencil SECONDS INSIDE": the
seconds of the stencil's Update and of the painting (not the reading),
and the voxels inside.

usage: meshtomask_compare.py VERTICES.f32 INDICES.i32 N
"""
import sys
import time

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkImageData, vtkPolyData
from vtkmodules.vtkImagingStencil import vtkImageStencil, vtkPolyDataToImageStencil


def main():
    vertices = numpy.fromfile(sys.argv[1], dtype=numpy.float32).reshape(-1, 3)
    indices = numpy.fromfile(sys.argv[2], dtype=numpy.int32).reshape(-1, 3)
    n = int(sys.argv[3])
    points = vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(vertices, deep=True))
    cells = vtkCellArray()
    offsets = numpy.arange(0, 3 * len(indices) + 1, 3, dtype=numpy.int64)
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(indices.ravel().astype(numpy.int64), deep=True))
    mesh = vtkPolyData()
    mesh.SetPoints(points)
    mesh.SetPolys(cells)

    blank = vtkImageData()
    blank.SetDimensions(n, n, n)
    blank.AllocateScalars(5, 1)  # VTK_UNSIGNED_SHORT
    blank.GetPointData().GetScalars().Fill(0)
    stencil = vtkPolyDataToImageStencil()
    stencil.SetInputData(mesh)
    stencil.SetOutputOrigin(0.0, 0.0, 0.0)
    stencil.SetOutputSpacing(1.0, 1.0, 1.0)
    stencil.SetOutputWholeExtent(0, n - 1, 0, n - 1, 0, n - 1)
    paint = vtkImageStencil()
    paint.SetInputData(blank)
    paint.SetStencilConnection(stencil.GetOutputPort())
    paint.ReverseStencilOn()
    paint.SetBackgroundValue(7)
    started = time.perf_counter()
    paint.Update()
    seconds = time.perf_counter() - started
    mask = numpy_support.vtk_to_numpy(paint.GetOutput().GetPointData().GetScalars())
    print("vtkPolyDataToImageStencil %.6f %d" % (seconds, int(numpy.count_nonzero(mask))), flush=True)


if __name__ == "__main__":
    main()
