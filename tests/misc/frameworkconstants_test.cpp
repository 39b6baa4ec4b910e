/*
 * Compares the axis change, the fake controllers' input lists, the scene loader cache and the
 * colour and tilt constants with written-out values. The cache is shared state reached by
 * reference, so its test clears it before and after adding an entry.
 */
#include "misc/frameworkconstants.h"

#include <gtest/gtest.h>

#include <glm/vec4.hpp>

#include "misc/sharedconstants.h"

namespace {

// With w at 1 a shift in the matrix would count too; the result's w is dropped without a division.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

TEST(FrameworkConstantsTest, YUpToZUpTurnsTrackingUpIntoWorldUp) {
  EXPECT_EQ(Apply(YUpToZUp, {0, 1, 0}), glm::vec3(0, 0, 1));
  EXPECT_EQ(Apply(YUpToZUp, {0, 0, 1}), glm::vec3(0, -1, 0));
  EXPECT_EQ(Apply(YUpToZUp, {1, 0, 0}), glm::vec3(1, 0, 0));
  // Three different lengths show the swap and the sign together: y 3 becomes z 3, and z 4 becomes
  // y -4.
  EXPECT_EQ(Apply(YUpToZUp, {2, 3, 4}), glm::vec3(2, -4, 3));
}

TEST(FrameworkConstantsTest, FakeControllersReportTheSameRestingLists) {
  const std::vector<glm::vec2>& axes = GetFakeControllerAxes();
  EXPECT_EQ(axes, (std::vector<glm::vec2>{{0, 0}, {0, 0}}));
  EXPECT_EQ(GetFakeControllerButtonStates(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  // The same address on a second call means one lasting list, so a held reference stays good.
  EXPECT_EQ(&GetFakeControllerAxes(), &axes);
}

TEST(FrameworkConstantsTest, ClearingTheSceneCacheEmptiesIt) {
  ClearSceneLoaderCache();
  EXPECT_TRUE(GetSceneLoaderCache().empty());
  // The weak pointer here is empty, so clearing has to drop the key itself, not just scenes still
  // alive.
  GetSceneLoaderCache()["room.bdae"].push_back({std::weak_ptr<NQ::Scene>(), "root"});
  ClearSceneLoaderCache();
  EXPECT_TRUE(GetSceneLoaderCache().empty());
}

TEST(SharedConstantsTest, EachColourNameNamesTheColourAtItsIndex) {
  ASSERT_EQ(k_colorNames.size(), 7u);
  ASSERT_EQ(k_colorValues.size(), 7u);
  const struct {
    const char* name;
    glm::vec4 bytes;
  } kNamedColourCases[] = {{"Red", {200, 10, 10, 255}},     {"Orange", {215, 120, 60, 255}},
                           {"Yellow", {200, 200, 10, 255}}, {"Green", {40, 160, 40, 255}},
                           {"Cyan", {0, 150, 200, 255}},    {"Blue", {30, 30, 150, 255}},
                           {"Violet", {140, 80, 215, 255}}};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(k_colorNames[i], kNamedColourCases[i].name);
    // The comparison is exact, so a stored colour must equal the float division by 255 to the last
    // bit.
    EXPECT_EQ(k_colorValues[i], kNamedColourCases[i].bytes / 255.0f);
  }
}

TEST(SharedConstantsTest, TheTiltTurnsUpTowardsMinusZAndDropsW) {
  const glm::vec3 tilted = k_rotationX30Mat3 * glm::vec3(0, 1, 0);
  EXPECT_EQ(tilted, glm::vec3(0.0f, 0.8660254f, -0.5f));
  // The zero fourth column drops the point's w.
  EXPECT_EQ(k_rotationX30 * glm::vec4(0, 0, 1, 1), glm::vec4(0.0f, 0.5f, 0.8660254f, 0.0f));
  EXPECT_EQ(glm::mat3(k_rotationX30), k_rotationX30Mat3);
}

}  // namespace
