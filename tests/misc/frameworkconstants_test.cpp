#include "misc/frameworkconstants.h"

#include <gtest/gtest.h>

#include <glm/vec4.hpp>

#include "misc/sharedconstants.h"

namespace {

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

TEST(FrameworkConstantsTest, YUpToZUpTurnsTrackingUpIntoWorldUp) {
  EXPECT_EQ(Apply(YUpToZUp, {0, 1, 0}), glm::vec3(0, 0, 1));
  EXPECT_EQ(Apply(YUpToZUp, {0, 0, 1}), glm::vec3(0, -1, 0));
  EXPECT_EQ(Apply(YUpToZUp, {1, 0, 0}), glm::vec3(1, 0, 0));
  EXPECT_EQ(Apply(YUpToZUp, {2, 3, 4}), glm::vec3(2, -4, 3));
}

TEST(FrameworkConstantsTest, FakeControllersReportTheSameRestingLists) {
  const std::vector<glm::vec2>& axes = GetFakeControllerAxes();
  EXPECT_EQ(axes, (std::vector<glm::vec2>{{0, 0}, {0, 0}}));
  EXPECT_EQ(GetFakeControllerButtonStates(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(&GetFakeControllerAxes(), &axes);
}

TEST(FrameworkConstantsTest, ClearingTheSceneCacheEmptiesIt) {
  ClearSceneLoaderCache();
  EXPECT_TRUE(GetSceneLoaderCache().empty());
  GetSceneLoaderCache()["room.bdae"].push_back({std::weak_ptr<NQ::Scene>(), "root"});
  ClearSceneLoaderCache();
  EXPECT_TRUE(GetSceneLoaderCache().empty());
}

TEST(SharedConstantsTest, NamedColoursAndTheTilt) {
  EXPECT_EQ(ColorNames[0], "Red");
  EXPECT_EQ(ColorNames[6], "Violet");
  EXPECT_EQ(ColorValues[1], glm::vec4(215.0f / 255.0f, 120.0f / 255.0f, 60.0f / 255.0f, 1.0f));
  const glm::vec3 tilted = RotateXNeg30Mat3 * glm::vec3(0, 1, 0);
  EXPECT_NEAR(tilted.y, 0.8660254f, 1e-6f);
  EXPECT_NEAR(tilted.z, -0.5f, 1e-6f);
  EXPECT_EQ(glm::mat3(RotateXNeg30Mat4), RotateXNeg30Mat3);
  EXPECT_EQ(RotateXNeg30Mat4[3], glm::vec4(0.0f));
}

}  // namespace
