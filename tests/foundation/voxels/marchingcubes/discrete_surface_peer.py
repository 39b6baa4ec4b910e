"""Surface of a binary volume by the discrete marching cubes of VTK, the
peer the extraction is compared with. Reads a raw uint8 volume (x fastest,
unpadded) of the given size and writes "triangles N" and one "x y z" line
per output point.

usage: discrete_surface_peer.py VOLUME.raw NX NY NZ OUTPUT.txt
"""
import sys

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersGeneral import vtkDiscreteMarchingCubes


def main():
    path, nx, ny, nz, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    voxels = numpy.fromfile(path, dtype=numpy.uint8)
    image = vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(voxels, deep=True))
    surface = vtkDiscreteMarchingCubes()
    surface.SetInputData(image)
    surface.SetValue(0, 1)
    surface.Update()
    mesh = surface.GetOutput()
    points = numpy_support.vtk_to_numpy(mesh.GetPoints().GetData())
    with open(output, "w") as out:
        out.write("triangles %d\n" % mesh.GetNumberOfPolys())
        for x, y, z in points:
            out.write("%.6f %.6f %.6f\n" % (x, y, z))


if __name__ == "__main__":
    main()
