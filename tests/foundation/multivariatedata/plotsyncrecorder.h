#pragma once
// A PlotSync that records what a plot sends and answers with the room
// values a test sets.
#include <vector>

#include "foundation/multivariatedata/scatterplot/plotsync.h"

namespace testing_support {

class PlotSyncRecorder : public MVD::PlotSync {
 public:
  void SendTransform(const glm::mat4& transform) override { transforms.push_back(transform); }
  void SendAxisIndex(const glm::ivec4& axisIndex) override { axisIndices.push_back(axisIndex); }
  glm::mat4 SharedTransform() const override { return sharedTransform; }
  glm::ivec4 SharedAxisIndex() const override { return sharedAxisIndex; }

  std::vector<glm::mat4> transforms;
  std::vector<glm::ivec4> axisIndices;
  glm::mat4 sharedTransform{0.0f};
  glm::ivec4 sharedAxisIndex{0};
};

}  // namespace testing_support
