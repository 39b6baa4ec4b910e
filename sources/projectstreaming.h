#pragma once
// The opened projects' share of the frame loop: the per-frame update of the
// main and the attached project (each streams its blocks from the view of
// the frame), and their drawing for one eye. A project takes part once its
// Init has run; one without an opened file draws no volume.
//
// Thread: render thread; the update once per frame before drawing, the
// drawing once per eye.
#include <cstdint>

#include "foundation/voxels/octreedriver/octreeviewinput.h"

class Core;
class OctreeDriver;
namespace NQ {
class Camera;
}

// The view of the frame for `driver`: the head from the VR world transform,
// the streaming camera's projection from the desktop camera with the near
// and far planes streaming uses, the driver's root box. The caller adds the
// project's placement.
OctreeViewInput BuildOctreeView(const Core& core, const OctreeDriver& driver);
void UpdateOpenProjects(const Core& core, float seconds);
void DrawOpenProjects(const Core& core, uint32_t depthTexture, bool multisampled, NQ::Camera* camera);
