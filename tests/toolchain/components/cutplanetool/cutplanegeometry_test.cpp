// The cut-plane tool's geometry without GL: axis snapping and its ties,
// the crossings of a plane with the unit box (edge order, corners at t = 1
// counted, at t = 0 not), the outline of a plane that misses the box, the
// dashes, the slab dial's direction across the wrap, the slab widths a
// project allows, the slab's two planes, the blade triangle, the patch's
// place and frame, and the slice label.
#include "toolchain/components/cutplanetool/cutplanegeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "support/glmexpect.h"

namespace {

using testing_support::ExpectNear;

const glm::vec3 kUnitMin(0.0f);
const glm::vec3 kUnitMax(1.0f);

TEST(CutPlaneGeometryTest, SnapToAxisTakesTheLargestComponentTheEarlierOnATieAndNegativeForZero) {
  struct Case {
    glm::vec3 in;
    glm::vec3 out;
  };
  for (const Case& c : {Case{{1, 1, 0}, {1, 0, 0}}, Case{{0, -2, 2}, {0, -1, 0}}, Case{{0, 0, 0}, {-1, 0, 0}},
                        Case{{0.2f, -0.9f, 0.3f}, {0, -1, 0}}, Case{{0.1f, 0.2f, -0.7f}, {0, 0, -1}},
                        Case{{-3, 3, 3}, {-1, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
    ExpectNear(SnapToAxis(c.in), c.out);
  }
}

TEST(CutPlaneGeometryTest, APlaneAtHalfHeightCrossesTheFourUprightEdgesInEdgeOrder) {
  const std::vector<glm::vec3> points = IntersectPlaneWithBox({0, 0, 1, -0.5f}, kUnitMin, kUnitMax);
  ASSERT_EQ(points.size(), 4u);
  const glm::vec3 expected[] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}};
  for (size_t i = 0; i < 4; ++i) ExpectNear(points[i], expected[i]);
}

// x + y + z - 3 = 0 touches the box only at (1, 1, 1): the three edges that
// end there (t = 1) list it, the three that start at (0, 0, 0)... never
// reach it, and no edge starting at a corner on the plane (t = 0) does.
TEST(CutPlaneGeometryTest, APlaneThroughACornerListsItOncePerEdgeEndingThereAndTheOutlineMergesThem) {
  const std::vector<glm::vec3> points = IntersectPlaneWithBox({1, 1, 1, -3}, kUnitMin, kUnitMax);
  ASSERT_EQ(points.size(), 3u);
  for (const glm::vec3& point : points) ExpectNear(point, {1, 1, 1});
  EXPECT_EQ(PlaneOutlinePoints({1, 1, 1, -3}, kUnitMin, kUnitMax, false).size(), 1u);
  // Through the origin corner: edges start there (t = 0) and are left out.
  EXPECT_TRUE(IntersectPlaneWithBox({1, 1, 1, 0}, kUnitMin, kUnitMax).empty());
}

TEST(CutPlaneGeometryTest, APlaneMissingTheBoxDrawsNothingOrTheFaceNearestItsSnappedTwin) {
  struct Case {
    const char* what;
    glm::vec4 plane;
    bool snap;
    size_t points;
    float faceY;  // the y of every point when points == 4
  };
  for (const Case& c : {Case{"d >= 0 without snapping draws nothing", {0.1f, 1, 0, 2}, false, 0, 0},
                        Case{"d < 0 without snapping: the face nearest y = 3", {0.1f, 1, 0, -3}, false, 4, 1},
                        Case{"snapping: the face nearest the plane itself", {0, 1, 0, 2}, true, 4, 0},
                        Case{"an empty slot draws nothing", {0, 0, 0, 0}, true, 0, 0}}) {
    SCOPED_TRACE(c.what);
    const std::vector<glm::vec3> points = PlaneOutlinePoints(c.plane, kUnitMin, kUnitMax, c.snap);
    ASSERT_EQ(points.size(), c.points);
    for (const glm::vec3& point : points) EXPECT_FLOAT_EQ(point.y, c.faceY);
  }
}

TEST(CutPlaneGeometryTest, NearestBoxCornersAreTheFourOnTheNearFace) {
  const std::array<glm::vec3, 4> corners = NearestBoxCorners({1, 0, 0, -0.9f}, kUnitMin, kUnitMax);
  for (const glm::vec3& corner : corners) EXPECT_FLOAT_EQ(corner.x, 1.0f);
}

// The outline of a slanted plane must go round the polygon, not across it:
// consecutive points share a box face.
TEST(CutPlaneGeometryTest, OutlinePointsGoRoundThePolygon) {
  const std::vector<glm::vec3> points = PlaneOutlinePoints({0, 0, 1, -0.5f}, kUnitMin, kUnitMax, false);
  ASSERT_EQ(points.size(), 4u);
  for (size_t i = 0; i < points.size(); ++i) {
    const glm::vec3 a = points[i];
    const glm::vec3 b = points[(i + 1) % points.size()];
    EXPECT_TRUE(a.x == b.x || a.y == b.y) << i << ": a diagonal of the square";
  }
}

TEST(CutPlaneGeometryTest, DashesAreOneDashLongWithEqualGapsAndNonePassesTheEnd) {
  using Dashes = std::vector<std::pair<float, float>>;
  const Dashes dashes = SplitIntoDashes(0.25f, 0.05f);
  const Dashes expected = {{0.0f, 0.05f}, {0.1f, 0.15f}, {0.2f, 0.25f}};
  ASSERT_EQ(dashes.size(), expected.size());
  for (size_t i = 0; i < dashes.size(); ++i) {
    EXPECT_NEAR(dashes[i].first, expected[i].first, 1e-6f);
    EXPECT_NEAR(dashes[i].second, expected[i].second, 1e-6f);
  }
  const Dashes cut = SplitIntoDashes(0.12f, 0.05f);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_FLOAT_EQ(cut.back().second, 0.12f);
}

TEST(CutPlaneGeometryTest, TheDialStepsForwardAcrossTwentyFourToZeroAndBackAcrossZeroToTwentyFour) {
  struct Case {
    int current;
    int previous;
    int direction;
  };
  for (const Case& c : {Case{0, 24, 1}, Case{24, 0, -1}, Case{5, 4, 1}, Case{4, 5, -1}, Case{7, 7, 0}, Case{1, 0, 1},
                        Case{23, 24, -1}}) {
    EXPECT_EQ(CutPlaneDialDirection(c.current, c.previous, 25), c.direction) << c.previous << " -> " << c.current;
  }
}

TEST(CutPlaneGeometryTest, TheSlabWidthRunsFromTheSmallestVoxelToAFifthOfTheDiagonal) {
  const SlabWidthRange range = SlabWidthRangeOf({100, 100, 100}, {1, 2, 3});
  EXPECT_FLOAT_EQ(range.lowest, 1.0f);
  EXPECT_NEAR(range.highest, 34.641f, 1e-3f);
  // One dial step as the logic takes it: (0.2 d - v) / 100.
  EXPECT_NEAR((range.highest - range.lowest) * 0.01f, 0.33641f, 1e-5f);
}

TEST(CutPlaneGeometryTest, TheWidthTextShowsTwoDecimalsAndTheMicroSignOfTheFont) {
  EXPECT_EQ(SlabWidthText(12.345f, "\xCE\xBC" "m"), "12.35 \xB5" "m");
  EXPECT_EQ(SlabWidthText(3.0f, "mm"), "3.00 mm");
  EXPECT_EQ(SlabWidthText(3.0f, ""), "3.00 ");
}

TEST(CutPlaneGeometryTest, TheSlabKeepsWhatLiesBetweenItsTwoPlanes) {
  const glm::vec3 n(0, 0, 1);
  const CutPlaneSlab slab = MakeCutPlaneSlab(n, {0, 0, 2}, {0, 0, 5});
  EXPECT_EQ(slab.nearPlane, glm::vec4(0, 0, 1, -2));
  EXPECT_EQ(slab.farPlane, glm::vec4(0, 0, -1, 5));
  const auto kept = [&slab](const glm::vec3& p) {
    return glm::dot(glm::vec3(slab.nearPlane), p) + slab.nearPlane.w >= 0 &&
           glm::dot(glm::vec3(slab.farPlane), p) + slab.farPlane.w >= 0;
  };
  EXPECT_TRUE(kept({0, 0, 3}));
  EXPECT_FALSE(kept({0, 0, 1}));
  EXPECT_FALSE(kept({0, 0, 6}));
}

TEST(CutPlaneGeometryTest, AWorldNormalReachesTheProjectFrameThroughTheInverseTranspose) {
  // A project stretched twice along x and turned a quarter about z.
  const glm::mat4 model = glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1)) *
                          glm::scale(glm::mat4(1.0f), glm::vec3(2, 1, 1));
  ExpectNear(ProjectNormalOfWorldNormal(model, {0, 1, 0}), {1, 0, 0});
  const glm::vec3 slanted = ProjectNormalOfWorldNormal(model, glm::normalize(glm::vec3(-1, 1, 0)));
  ExpectNear(slanted, glm::normalize(glm::vec3(2, 1, 0)));
}

TEST(CutPlaneGeometryTest, TheBladeHangsBesideTheControllerOnTheSideOfItsHand) {
  const glm::mat4 m = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0));
  const glm::vec3 p(0.2f, 1.0f, -0.5f);
  const auto at = [&](const glm::vec3& v) { return p + glm::vec3(m * glm::vec4(v, 1.0f)); };
  const BladeTriangle right = ComputeBladeTriangle(0.0f, m, p, true);
  ExpectNear(right.base, at({-0.15f, 0, -0.07f}));
  ExpectNear(right.tip1, at({-0.15f, 0, -0.22f}));
  ExpectNear(right.tip2, at({0.0f, 0, -0.22f}));
  const BladeTriangle left = ComputeBladeTriangle(0.0f, m, p, false);
  ExpectNear(left.base, at({0.15f, 0, -0.07f}));
  ExpectNear(left.tip2, at({0.0f, 0, -0.22f}));
  // A quarter turn of offset tilts the tips straight down the controller's y.
  const BladeTriangle tilted = ComputeBladeTriangle(90.0f, glm::mat4(1.0f), glm::vec3(0.0f), true);
  ExpectNear(tilted.tip1 - tilted.base, {0, 0.15f, 0}, 1e-5f);
}

TEST(CutPlaneGeometryTest, ThePatchSitsBesideTheTipAwayFromTheHandAndForwardByHalfItsSize) {
  ExpectNear(PatchCentreOffset(true, 0.1f), {-0.07f, 0, -0.07f});
  ExpectNear(PatchCentreOffset(false, 0.1f), {0.07f, 0, -0.07f});
}

TEST(CutPlaneGeometryTest, TheSnappedPatchFrameTurnsItsNormalOntoTheSnappedAxis) {
  EXPECT_EQ(SnappedPatchFrame({0, 1, 0}), glm::mat4(1.0f));
  EXPECT_EQ(SnappedPatchFrame({0, -1, 0}), glm::mat4(1.0f));
  for (const glm::vec3& axis : {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0)}) {
    const glm::vec3 normal(SnappedPatchFrame(axis) * glm::vec4(0, 1, 0, 0));
    EXPECT_FLOAT_EQ(std::fabs(glm::dot(normal, axis)), 1.0f) << axis.x << " " << axis.y << " " << axis.z;
  }
}

TEST(CutPlaneGeometryTest, TheSliceLabelNamesThePlaneAndTheSliceHeldToTheBounds) {
  EXPECT_EQ(SliceLabelText(2, SliceNumberAt(0.0f, 1.0f, 240)), "XY Slice 120");
  EXPECT_EQ(SliceLabelText(0, SliceNumberAt(-500.0f, 1.0f, 240)), "YZ Slice 0");
  EXPECT_EQ(SliceLabelText(1, SliceNumberAt(500.0f, 1.0f, 240)), "XZ Slice 240");
  // Voxels of 0.5 units, odd dims (integer half 4), a half rounds away.
  EXPECT_EQ(SliceNumberAt(1.25f, 0.5f, 9), 7);
  EXPECT_EQ(SliceNumberAt(-1.25f, 0.5f, 9), 2);
}

}  // namespace
