#!/usr/bin/python3 -I
"""The peer of the mesh set's frame benchmark: VTK (Debian's python3-vtk9,
off screen, 1280 x 720) drawing the sphere the benchmark wrote at every
centre it wrote, one actor and one poly data per mesh, with the same
normals, view (from the origin along +y, z up, a vertical field of view of 45 degrees,
clipping 0.1 to 100) and back faces culled as the mesh set culls them.
Prints "frame MS CPU_MS": the mean wall time of a frame (Render and
WaitForCompletion) and the process's CPU time per frame, after one untimed
frame that uploads the meshes and compiles the programs.

usage: meshsetrender_compare.py SPHERE.raw INDICES.raw CENTRES.raw FRAMES
  SPHERE.raw   stride-4 vertices: float x, y, z, then int8 normal x, y, z and a pad byte
  INDICES.raw  uint16 triangles
  CENTRES.raw  float x, y, z per mesh

Run through the benchmark (bench/foundation/meshset/meshsetrender_bench.cpp):
  xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/velquor_bench \\
      --benchmark_filter=MeshSetRender
"""
import resource
import sys
import time

import numpy
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
from vtkmodules.vtkRenderingCore import vtkActor, vtkPolyDataMapper, vtkRenderer, vtkRenderWindow
import vtkmodules.vtkRenderingOpenGL2  # noqa: F401 (the OpenGL back end)

WIDTH, HEIGHT = 1280, 720


def cpu_milliseconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return (usage.ru_utime + usage.ru_stime) * 1e3


def sphere_actor(positions, normals, triangles, centre, index):
    points = vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(positions + centre, deep=True))
    cells = vtkCellArray()
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(numpy.arange(0, triangles.size + 1, 3), deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(triangles.ravel(), deep=True))
    surface = vtkPolyData()
    surface.SetPoints(points)
    surface.SetPolys(cells)
    surface.GetPointData().SetNormals(numpy_support.numpy_to_vtk(normals, deep=True))
    mapper = vtkPolyDataMapper()
    mapper.SetInputData(surface)
    mapper.ScalarVisibilityOff()
    actor = vtkActor()
    actor.SetMapper(mapper)
    actor.GetProperty().SetColor((80 + index % 7 * 25) / 255.0, (200 - index % 5 * 30) / 255.0,
                                 (120 + index % 3 * 40) / 255.0)
    actor.GetProperty().BackfaceCullingOn()
    return actor


def main():
    words = numpy.fromfile(sys.argv[1], dtype=numpy.float32).reshape(-1, 4)
    triangles = numpy.fromfile(sys.argv[2], dtype=numpy.uint16).astype(numpy.int64).reshape(-1, 3)
    centres = numpy.fromfile(sys.argv[3], dtype=numpy.float32).reshape(-1, 3)
    frames = int(sys.argv[4])
    positions = numpy.ascontiguousarray(words[:, :3])
    normals = words[:, 3].copy().view(numpy.int8).reshape(-1, 4)[:, :3].astype(numpy.float32) / 127.0

    renderer = vtkRenderer()
    renderer.SetBackground(0.0, 0.0, 0.0)
    for index, centre in enumerate(centres):
        renderer.AddActor(sphere_actor(positions, normals, triangles, centre, index))
    camera = renderer.GetActiveCamera()
    camera.SetPosition(0.0, 0.0, 0.0)
    camera.SetFocalPoint(0.0, 1.0, 0.0)
    camera.SetViewUp(0.0, 0.0, 1.0)
    camera.SetViewAngle(45.0)
    camera.SetClippingRange(0.1, 100.0)
    window = vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(WIDTH, HEIGHT)
    window.AddRenderer(renderer)

    window.Render()
    window.WaitForCompletion()
    cpu_start = cpu_milliseconds()
    start = time.perf_counter()
    for _ in range(frames):
        window.Render()
        window.WaitForCompletion()
    wall = (time.perf_counter() - start) * 1e3 / frames
    cpu = (cpu_milliseconds() - cpu_start) / frames
    print("frame %.3f %.3f" % (wall, cpu), flush=True)


if __name__ == "__main__":
    main()
