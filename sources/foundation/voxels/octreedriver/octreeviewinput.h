#pragma once
// OctreeViewInput: what one streaming update of the octree driver needs of
// the scene, handed in by the project that owns the driver (the driver sits
// below the project and the VR world transform and sees neither).
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/streaming/octreebox.h"

struct OctreeViewInput {
  glm::vec3 headPosition{0.0f};        // world space
  glm::mat4 headTransform{1.0f};       // the head's world transform; -z looks ahead
  glm::mat4 projection{1.0f};          // the streaming camera's projection
  glm::mat4 modelToWorld{1.0f};        // the project's corrected transform
  OctreeBox boundingBox;               // the root box, model space
};
