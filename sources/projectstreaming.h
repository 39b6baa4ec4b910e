#pragma once
// The per-frame streaming step of the opened projects: builds the view of
// the frame (the head from the VR world transform, the streaming camera's
// projection from the desktop camera with the near and far planes streaming
// uses) and runs OctreeDriver::Update of the main and the attached voxel
// project whose driver is bound to a project file.
//
// Thread: render thread, once per frame before drawing.
#include "foundation/voxels/octreeviewinput.h"

class Core;
class OctreeDriver;

// The view of the frame for `driver` (its root box; the project's placement
// is the identity until projects carry their room transform).
OctreeViewInput BuildOctreeView(const Core& core, const OctreeDriver& driver);
void UpdateProjectStreaming(const Core& core);
