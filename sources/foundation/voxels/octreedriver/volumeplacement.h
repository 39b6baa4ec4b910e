#pragma once
// VolumePlacement: where an opened project stands in the room, as the
// volume drawing needs it. The project (which owns the transformation and
// sits above the octree driver) hands it to its driver every frame.
// Model space is the project's, centred on the volume box's centre.
#include <glm/mat4x4.hpp>

#include "foundation/voxels/streaming/octreebox.h"

struct VolumePlacement {
  glm::mat4 model{1.0f};         // model to world (the corrected transform)
  glm::mat4 inverseModel{1.0f};  // world to model
  OctreeBox box;                 // the volume's bounding box, model space
  float scale = 1.0f;            // world units per model unit
};
