#pragma once
// The start of a /usr/bin/python3 script (python3-vtk9) that builds VTK's
// landmark transform in similarity mode, as `t`, from point pairs given
// as six numbers a row ("ax ay az bx by bz") in the list `rows`: the peer
// of the point-pair fit in its tests and benchmark. The caller's script
// defines `rows` first and goes on after this part.
namespace testing_support {

inline constexpr const char* kLandmarkPeerSetUp =
    "from vtkmodules.vtkCommonCore import vtkPoints\n"
    "from vtkmodules.vtkCommonTransforms import vtkLandmarkTransform\n"
    "source, target = vtkPoints(), vtkPoints()\n"
    "[source.InsertNextPoint(r[0:3]) for r in rows]\n"
    "[target.InsertNextPoint(r[3:6]) for r in rows]\n"
    "t = vtkLandmarkTransform()\n"
    "t.SetSourceLandmarks(source)\n"
    "t.SetTargetLandmarks(target)\n"
    "t.SetModeToSimilarity()\n";

}  // namespace testing_support
