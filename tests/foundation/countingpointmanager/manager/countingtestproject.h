#pragma once
// A project that owns the counting parts and nothing else: a box of 20
// about the origin, an ROI manager that only stores its box, a proofreader
// and no volume.
#include <string>

#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "projects/roimanager.h"
#include "projects/usercoordinateframetransformation.h"

namespace testing_support {

class CountingTestProject : public CountingProject {
 public:
  CountingTestProject();
  ITransformation* GetTransformation() const override { return &m_transformation; }
  GeometryRenderer* GetGrFront() const override { return nullptr; }
  const std::string& GetProjectName() const override { return m_name; }
  ROIManager* GetROIManager() const override { return &m_roi; }
  CountProofreader* GetCountProofreader() const override { return &m_proofreader; }
  RoiProject* GetCountingVolume() override { return nullptr; }

 private:
  mutable UserCoordinateFrameTransformation m_transformation;
  mutable ROIManager m_roi{nullptr};
  mutable CountProofreader m_proofreader;
  std::string m_name = "counting";
};

}  // namespace testing_support
