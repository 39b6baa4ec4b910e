#!/usr/bin/python3 -I
"""VTK's vtkDiscreteMarchingCubes over labels of raw uint16 volumes (x
fastest, N^3), voxel centres at i + 0.5 as the engine places them. Prints
one line a label: "LABEL AREA MINX MINY MINZ MAXX MAXY MAXZ". With --pad
the volume is walked with a zero layer around it, so that labels touching
its faces give closed surfaces.

usage: vtk_label_surfaces.py [--pad] N LABEL:VOLUME.raw ...
"""
import sys

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersCore import vtkMassProperties
from vtkmodules.vtkFiltersGeneral import vtkDiscreteMarchingCubes


def main():
    arguments = sys.argv[1:]
    pad = 1 if arguments[0] == "--pad" else 0
    arguments = arguments[pad:]
    n = int(arguments[0])
    for argument in arguments[1:]:
        label, path = argument.split(":", 1)
        volume = numpy.fromfile(path, numpy.uint16).reshape(n, n, n)
        volume = numpy.pad(volume, pad).ravel()
        image = vtkImageData()
        image.SetDimensions(n + 2 * pad, n + 2 * pad, n + 2 * pad)
        image.SetOrigin(0.5 - pad, 0.5 - pad, 0.5 - pad)
        image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(volume, deep=1))
        surface = vtkDiscreteMarchingCubes()
        surface.SetInputData(image)
        surface.SetValue(0, int(label))
        surface.Update()
        mass = vtkMassProperties()
        mass.SetInputData(surface.GetOutput())
        mass.Update()
        b = surface.GetOutput().GetBounds()
        print(label, mass.GetSurfaceArea(), b[0], b[2], b[4], b[1], b[3], b[5], flush=True)


if __name__ == "__main__":
    main()
