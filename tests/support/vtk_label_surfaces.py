#!/usr/bin/python3 -I
"""VTK's vtkDiscreteMarchingCubes over labels of raw uint16 volumes (x
fastest, N^3), voxel centres at i + 0.5 as the engine places them. Prints
one line a label: "LABEL AREA MINX MINY MINZ MAXX MAXY MAXZ".

usage: vtk_label_surfaces.py N LABEL:VOLUME.raw ...
"""
import sys

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersCore import vtkMassProperties
from vtkmodules.vtkFiltersGeneral import vtkDiscreteMarchingCubes


def main():
    n = int(sys.argv[1])
    for argument in sys.argv[2:]:
        label, path = argument.split(":", 1)
        image = vtkImageData()
        image.SetDimensions(n, n, n)
        image.SetOrigin(0.5, 0.5, 0.5)
        image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(numpy.fromfile(path, numpy.uint16), deep=1))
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
