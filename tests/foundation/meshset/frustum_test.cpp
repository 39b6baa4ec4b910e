// The view frustum: its planes and corners from a view-projection and the
// conservative box test that culls meshes.
#include "foundation/meshset/frustum.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

// Looking down -z from the origin, 90 degrees wide, near 1, far 10.
Frustum WideTestFrustum() {
  return BuildFrustum(glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 10.0f));
}

void ExpectNearVec3(const glm::vec3& actual, const glm::vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(FrustumTest, CornersComeFarFaceFirstLeftBottomRightBottomRightTopLeftTop) {
  const Frustum frustum = WideTestFrustum();
  const glm::vec3 expected[8] = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
                                 {-1, -1, -1},    {1, -1, -1},    {1, 1, -1},    {-1, 1, -1}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNearVec3(frustum.corners[size_t(i)], expected[i]);
  }
  for (const glm::vec4& plane : frustum.planes) EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-6f);
  // Right, left, bottom, top, far, near: each normal points inwards.
  const struct {
    int axis;
    float sign;
  } inwards[6] = {{0, -1}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
  for (int i = 0; i < 6; ++i) EXPECT_GT(frustum.planes[size_t(i)][inwards[i].axis] * inwards[i].sign, 0.0f) << i;
}

TEST(FrustumTest, BoxesInsideStraddlingOrBesideTheView) {
  const Frustum wide = WideTestFrustum();
  // Narrow: 2 degrees wide, looking down -z.
  const Frustum narrow = BuildFrustum(glm::perspective(glm::radians(2.0f), 1.0f, 1.0f, 10.0f));
  const struct {
    const char* what;
    const Frustum* frustum;
    glm::vec3 min, max;
    bool accepted;
  } cases[] = {
      {"inside", &wide, {-1, -1, -6}, {1, 1, -4}, true},
      {"straddling the right plane", &wide, {4, -1, -6}, {8, 1, -4}, true},
      {"straddling the near plane", &wide, {-0.5f, -0.5f, -2}, {0.5f, 0.5f, 0.5f}, true},
      {"wholly behind the viewer", &wide, {-1, -1, 1}, {1, 1, 3}, false},
      {"wholly beyond the far plane", &wide, {-1, -1, -30}, {1, 1, -20}, false},
      // Outside the narrow view, yet each plane has a box corner inside:
      // only the frustum's corners, all below the box on x, reject it.
      {"large box beside a narrow frustum", &narrow, {0.5f, -20, -40}, {40, 20, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.frustum->IntersectsBox(c.min, c.max), c.accepted);
  }
}

TEST(FrustumTest, TheCornerTestAloneRejectsTheBoxBesideTheNarrowView) {
  const Frustum narrow = BuildFrustum(glm::perspective(glm::radians(2.0f), 1.0f, 1.0f, 10.0f));
  const glm::vec3 min(0.5f, -20, -40), max(40, 20, 5);
  for (const glm::vec4& plane : narrow.planes) {
    bool anyInside = false;
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
      anyInside = anyInside || glm::dot(glm::vec3(plane), p) + plane.w >= 0.0f;
    }
    EXPECT_TRUE(anyInside) << "no single plane may reject the box";
  }
  EXPECT_FALSE(narrow.IntersectsBox(min, max));
}

TEST(FrustumTest, DegeneratePlanesMeetAtTheOrigin) {
  const glm::vec4 x(1, 0, 0, -2);
  EXPECT_EQ(IntersectPlanes(x, x, glm::vec4(0, 1, 0, 3)), glm::vec3(0.0f));
  EXPECT_EQ(IntersectPlanes(x, glm::vec4(2, 0, 0, 1), glm::vec4(0, 0, 1, 0)), glm::vec3(0.0f));
  ExpectNearVec3(IntersectPlanes(x, glm::vec4(0, 1, 0, 3), glm::vec4(0, 0, 1, -4)), glm::vec3(2, -3, 4));
}

}  // namespace
