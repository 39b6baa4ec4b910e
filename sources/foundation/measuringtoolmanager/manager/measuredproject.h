#pragma once
// MeasuredProject: what the measurements' label handles and the scale bar
// read of the project that owns them: where it stands in the room, its
// unit and whether it is the one the user works on. BaseProject implements
// it. Frame thread.
#include <string>

#include <glm/mat4x4.hpp>

#include "projects/boundingbox.h"

class MeasuredProject {
 public:
  // Project units to room units (the corrected transform).
  virtual glm::mat4 GetMeasuredModelMatrix() const = 0;
  // Room units per project unit.
  virtual float GetMeasuredScale() const = 0;
  // In project units.
  virtual BoundingBox GetMeasuredBounds() const = 0;
  // The voxel unit ("μm", "nm", ...); empty when the project has none.
  virtual std::string GetProjectUnit() const = 0;
  virtual bool GetIsMeasuredCurrent() const = 0;

 protected:
  ~MeasuredProject() = default;
};
