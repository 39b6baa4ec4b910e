#pragma once
// RayCastProject: what the ray caster reads and asks of the volume project
// its box is placed in: the placement and front renderer it draws with and
// the name its export carries (OwningProject), the file and volume size it
// evaluates against, and the casts it starts.
#include <glm/vec3.hpp>

#include "projects/owningproject.h"

namespace ProjectIO {
class Project;
}

class RayCastProject : public virtual OwningProject {
 public:
  // A handle sharing the opened file.
  virtual ProjectIO::Project GetProjectFile() const = 0;
  // The size of the opened volume (its file's project dimensions).
  virtual glm::vec3 GetStackSize() const = 0;
  // A cast with the next drawing; the results reach the project's own ray
  // caster.
  virtual void CastRays() = 0;
  // A cast at once, given up after `timeoutSeconds`; whether it delivered.
  virtual bool CastRaysNow(double timeoutSeconds) = 0;

 protected:
  ~RayCastProject() = default;
};
