#pragma once
// HeadSlabTarget: what the head-following slab asks of the project it
// clips: its placement, and to take the slab's two planes.
#include <glm/vec4.hpp>

#include "projects/owningproject.h"

class HeadSlabTarget : public virtual OwningProject {
 public:
  // Replaces the project's slab with `front` and `back` (planes in the
  // project's frame); `tellPeers` shares them with the room.
  virtual void SetSlab(const glm::vec4& front, const glm::vec4& back, bool tellPeers) = 0;

 protected:
  ~HeadSlabTarget() = default;
};
