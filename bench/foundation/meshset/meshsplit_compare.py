# VTK's side of meshsplit_bench.cpp: writes a sphere of about `triangles`
# triangles as OBJ to `path` (read by the benchmark too), then clips it
# with the benchmark's plane on one thread and prints the clip time in
# milliseconds (the best of three runs).
import sys, time, vtk
triangles, path = int(sys.argv[1]), sys.argv[2]
theta = int((triangles / 2) ** 0.5)
src = vtk.vtkSphereSource(); src.SetThetaResolution(theta); src.SetPhiResolution(triangles // (2 * theta) + 2)
tri = vtk.vtkTriangleFilter(); tri.SetInputConnection(src.GetOutputPort()); tri.Update()
mesh = tri.GetOutput()
w = vtk.vtkOBJWriter(); w.SetFileName(path); w.SetInputData(mesh); w.Write()
vtk.vtkSMPTools.Initialize(1)
plane = vtk.vtkPlane(); plane.SetOrigin(0.1, 0.05, 0.02); plane.SetNormal(0.3, 1.0, 0.2)
best = None
for run in range(3):
    clip = vtk.vtkClipPolyData(); clip.SetInputData(mesh); clip.SetClipFunction(plane); clip.GenerateClippedOutputOn()
    start = time.perf_counter(); clip.Update(); spent = (time.perf_counter() - start) * 1000.0
    best = spent if best is None else min(best, spent)
print(mesh.GetNumberOfPolys(), best)
