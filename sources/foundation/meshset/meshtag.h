#pragma once
// MeshTag: the shared record of one mesh tag. The mesh manager makes one
// per known tag; meshes and the review tools share it and set its grade.
// Thread: render thread.
#include <cstdint>
#include <string>

struct MeshTag {
  std::string name;
  int32_t grade = 0;
  // Seconds spent reviewing the tag's meshes.
  float reviewTime = 0.0f;
};
