#pragma once
// CountingProject: what the counting points and their proofreading ask of
// the project that owns them: the ROI box (which hides points outside it
// and bounds proofreading), the project's proofreader, and the volume whose
// view proofreading focuses and whose cut planes hide points (null for a
// kind without a volume). BaseProject implements it.
#include "projects/owningproject.h"

class CountProofreader;
class ROIManager;
class RoiProject;

class CountingProject : public virtual OwningProject {
 public:
  virtual ROIManager* GetROIManager() const = 0;
  virtual CountProofreader* GetCountProofreader() const = 0;
  virtual RoiProject* GetCountingVolume() = 0;

 protected:
  ~CountingProject() = default;
};
