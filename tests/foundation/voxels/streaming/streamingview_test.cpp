// The refinement decisions of a view snapshot.
#include "foundation/voxels/streaming/streamingview.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

const OctreeBox kUnitBox{glm::vec3(0.0f), glm::vec3(1.0f)};

// A state in which the head distance decides: blocks of 64 voxels a side against 1000 pixels per
// radian, with no frustum, cut plane or region set here. Tests change single fields of the
// returned copy.
StreamingView::State Distance(const glm::vec3& head) {
  StreamingView::State state;
  state.headModel = head;
  state.blockSize = glm::ivec3(64);
  state.blockStop = 1.0f;
  state.pixelsPerRadian = 1000.0f;
  return state;
}

TEST(StreamingViewTest, HeadInsideABoxAlwaysRefines) {
  StreamingView::State state = Distance(glm::vec3(0.5f));
  // Even a stop factor of zero must not keep the box around the head from being refined.
  state.blockStop = 0.0f;
  const StreamingView view(state);
  EXPECT_EQ(view.VoxelsPerRadian(kUnitBox), 0.0f);
  EXPECT_TRUE(view.ShouldRefine(kUnitBox));
}

TEST(StreamingViewTest, DistantBlocksAreFineEnoughAsTheyAre) {
  // The head is 1 in front of the face at z = 1, which gives 64 / 0.785, about 81 voxels per
  // radian. That is below 1000, so the block is refined. From a distance of 100 it is about 6400,
  // and the block stays as it is.
  const StreamingView near(Distance(glm::vec3(0.5f, 0.5f, 2.0f)));
  // One box length away: 64 voxels over atan(1) radians.
  EXPECT_NEAR(near.VoxelsPerRadian(kUnitBox), 64.0f / std::atan(1.0f), 1e-3f);
  const StreamingView far(Distance(glm::vec3(0.5f, 0.5f, 101.0f)));
  // A distant block packs more voxels into each radian of view.
  EXPECT_GT(far.VoxelsPerRadian(kUnitBox), near.VoxelsPerRadian(kUnitBox));
  // Refined while the block's voxels look coarser than the pixels.
  EXPECT_TRUE(near.ShouldRefine(kUnitBox));
  EXPECT_FALSE(far.ShouldRefine(kUnitBox));
  StreamingView::State coarse = Distance(glm::vec3(0.5f, 0.5f, 2.0f));
  // The same 81 voxels per radian now exceed the 10 pixels per radian, so refinement stops without
  // the head moving.
  coarse.pixelsPerRadian = 10.0f;
  EXPECT_FALSE(StreamingView(coarse).ShouldRefine(kUnitBox));
}

TEST(StreamingViewTest, FrustumCullsBoxesOutOfView) {
  StreamingView::State state = Distance(glm::vec3(0.5f, 0.5f, 3.0f));
  const glm::mat4 view = glm::lookAt(glm::vec3(0.5f, 0.5f, 3.0f), glm::vec3(0.5f, 0.5f, 0.0f),
                                     glm::vec3(0.0f, 1.0f, 0.0f));
  // Projection times view takes world positions to clip space, so the planes drawn from it can be
  // tested against the world boxes directly.
  state.frustum = ViewFrustum::FromMatrix(glm::perspective(0.5f, 1.0f, 0.007f, 100.0f) * view);
  const StreamingView snapshot(state);
  EXPECT_TRUE(snapshot.ShouldRefine(kUnitBox));
  const OctreeBox behind{glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(1.0f, 1.0f, 6.0f)};
  EXPECT_FALSE(snapshot.ShouldRefine(behind));
  const OctreeBox aside{glm::vec3(50.0f, 0.0f, 0.0f), glm::vec3(51.0f, 1.0f, 1.0f)};
  EXPECT_FALSE(snapshot.ShouldRefine(aside));
}

TEST(StreamingViewTest, CutPlanesCullUntilAnEmptySlot) {
  // With the head inside the box, distance alone would refine it, so a refusal below comes from
  // the cut planes.
  StreamingView::State state = Distance(glm::vec3(0.5f));
  // x > 2 keeps nothing of the unit box.
  const glm::vec4 cutAll(1.0f, 0.0f, 0.0f, -2.0f);
  // The all-zero plane ends the list, so the culling plane after it has no effect.
  state.cutPlanes = {glm::vec4(0.0f), cutAll};
  EXPECT_TRUE(StreamingView(state).ShouldRefine(kUnitBox));
  state.cutPlanes = {cutAll};
  EXPECT_FALSE(StreamingView(state).ShouldRefine(kUnitBox));
  EXPECT_TRUE(StreamingView::IsBoxCulledByPlane(kUnitBox, cutAll));
  // The largest x of the box is 1. The plane with -2 gives 1 - 2 = -1 there and culls; the one
  // with -1 gives exactly 0, and a box that just touches the plane is kept.
  EXPECT_FALSE(StreamingView::IsBoxCulledByPlane(kUnitBox, glm::vec4(1.0f, 0.0f, 0.0f, -1.0f)));
}

TEST(StreamingViewTest, FixedLevelFollowsTheRoiWhichTouchingFacesDoNotMeet) {
  StreamingView::State state;
  state.resolutionMode = 1;
  state.roiActive = true;
  // The region starts at x = 1, where the unit box ends: a shared face is no overlap. The box from
  // 0.5 to 1.5 reaches into the region and is refined.
  state.roi = OctreeBox{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(2.0f, 1.0f, 1.0f)};
  const StreamingView view(state);
  EXPECT_FALSE(view.IntersectsRoi(kUnitBox));
  EXPECT_FALSE(view.ShouldRefine(kUnitBox));
  EXPECT_TRUE(view.ShouldRefine(OctreeBox{glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(1.5f, 1.0f, 1.0f)}));
  state.roiActive = false;
  EXPECT_TRUE(StreamingView(state).ShouldRefine(kUnitBox));
}

TEST(StreamingViewTest, ForceHighResolutionWaitsForTheFirstDrawnEntry) {
  StreamingView::State state;
  state.resolutionMode = 1;
  state.forceHighRes = true;
  EXPECT_FALSE(StreamingView(state).IsRequestWanted(5, kUnitBox));
  state.firstDrawn = 5;
  EXPECT_TRUE(StreamingView(state).IsRequestWanted(5, kUnitBox));
  // While another entry is the first to be drawn, node 5 has to wait; once firstDrawnValid is set,
  // it is wanted although firstDrawn is still 6.
  state.firstDrawn = 6;
  EXPECT_FALSE(StreamingView(state).IsRequestWanted(5, kUnitBox));
  state.firstDrawnValid = true;
  EXPECT_TRUE(StreamingView(state).IsRequestWanted(5, kUnitBox));
}

}  // namespace
