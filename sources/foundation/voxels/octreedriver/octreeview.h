#pragma once
// The view of one frame as an octree driver streams it: the head from the
// VR world transform, the streaming camera's projection from the desktop
// camera with the near and far planes streaming uses, and the driver's root
// box. The caller adds the project's placement (modelToWorld).
#include "foundation/voxels/octreedriver/octreeviewinput.h"

class OctreeDriver;
namespace NQ {
class Camera;
class VRWorldTransform;
}  // namespace NQ

OctreeViewInput BuildOctreeView(const NQ::Camera& camera, const NQ::VRWorldTransform& world,
                                const OctreeDriver& driver);
