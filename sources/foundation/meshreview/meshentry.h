#pragma once
// MeshEntry: the mesh manager's review record of one surface mesh, shared
// by the mesh set's review navigation and the review markers. The review
// markers read the grade and review time when they store a review and set
// them when they load one.
//
// Ownership: shared (std::shared_ptr); the review markers key their lists
// by the record's address. Thread: the frame thread.
#include <cstdint>
#include <string>

struct MeshEntry {
  // Unique among the project's meshes.
  std::string name;
  // 0 unreviewed, 1 good, 2 bad.
  int32_t grade = 0;
  // Seconds the mesh has been under review.
  float reviewTime = 0.0f;
};
