// Dragging the handles of an ROI box: corners resize it (and the hand
// follows a corner that crosses the opposite face), edges move it whole
// inside its bounds, and handles the lists do not hold are refused.
#include "foundation/roimanager/roiboxhandles.h"

#include <gtest/gtest.h>

#include "support/glmexpect.h"

namespace {

using Box = RoiRecords::aabbf;

// Wide enough that no drag in these tests reaches it, so cases using it show the handle's own
// behaviour without clamping.
const Box kWideRoiBounds{glm::vec3(-100), glm::vec3(100)};

TEST(RoiBoxHandlesTest, CornersAndEdgesFollowTheIndexBitsAndTheEdgeTable) {
  RoiBoxHandles handles;
  // The three extents differ, so a mix-up of axes would show. In a corner index, 4 selects the
  // maximum x, 2 the maximum y and 1 the maximum z: corner 6 = 4 + 2 is (1, 2, 0).
  handles.Rebuild(glm::vec3(0, 0, 0), glm::vec3(1, 2, 3));
  ASSERT_EQ(handles.GetCorners().size(), 8u);
  testing_support::ExpectNear(handles.GetCorners()[0], glm::vec3(0, 0, 0));
  testing_support::ExpectNear(handles.GetCorners()[1], glm::vec3(0, 0, 3));
  testing_support::ExpectNear(handles.GetCorners()[2], glm::vec3(0, 2, 0));
  testing_support::ExpectNear(handles.GetCorners()[4], glm::vec3(1, 0, 0));
  testing_support::ExpectNear(handles.GetCorners()[7], glm::vec3(1, 2, 3));
  ASSERT_EQ(handles.GetEdges().size(), 12u);
  // Edge 3 joins corners 7 and 6, edge 11 corners 2 and 6.
  testing_support::ExpectNear(handles.GetEdges()[3].first, glm::vec3(1, 2, 3));
  testing_support::ExpectNear(handles.GetEdges()[3].second, glm::vec3(1, 2, 0));
  testing_support::ExpectNear(handles.GetEdges()[11].first, glm::vec3(0, 2, 0));
  testing_support::ExpectNear(handles.GetEdges()[11].second, glm::vec3(1, 2, 0));
}

TEST(RoiBoxHandlesTest, HighlightsKeepOnlyIndicesOfHandlesAndClearingDropsThem) {
  RoiBoxHandles handles;
  handles.HighlightCorner(7, true);
  handles.HighlightEdge(11, false);
  // Since -1 means no highlight, the negative index tried is -2, and 8 is the first past the eight
  // corners. A refused index must leave the earlier highlight of 7 in place.
  for (int index : {-2, 8, 100}) handles.HighlightCorner(index, true);
  for (int index : {-2, 12, 100}) handles.HighlightEdge(index, false);
  EXPECT_EQ(handles.GetHighlightedCorner(true), 7);
  EXPECT_EQ(handles.GetHighlightedEdge(false), 11);
  // The flag selects the hand. Corner 7 was highlighted for one hand only, so the other still
  // answers -1.
  EXPECT_EQ(handles.GetHighlightedCorner(false), -1);
  handles.Clear();
  EXPECT_EQ(handles.GetHighlightedCorner(true), -1);
  EXPECT_EQ(handles.GetHighlightedEdge(false), -1);
}

TEST(RoiBoxHandlesTest, DraggingACornerResizesAndTheHandFollowsACrossedCorner) {
  struct Case {
    const char* what;
    int corner;
    glm::vec3 point;
    int frozenAxis;
    Box bounds;
    glm::vec3 expectedPoint;
    int expectedCorner;
    Box expected;
  };
  // In the first case corner 0 is pulled to x = 3, past the face at x = 2. The box then spans 2 to
  // 3 in x, and the held corner gains the x bit, 0 + 4 = 4. In the last case axis 2 is frozen, so
  // the minimum z stays 0 although the hand is at 1.
  const Case cases[] = {
      {"across the maximum x face", 0, glm::vec3(3, 1, 1), -1, kWideRoiBounds, glm::vec3(3, 1, 1), 4,
       {glm::vec3(2, 1, 1), glm::vec3(3, 2, 2)}},
      {"the maximum corner inwards", 7, glm::vec3(1, 1.5f, 0.5f), -1, kWideRoiBounds, glm::vec3(1, 1.5f, 0.5f), 7,
       {glm::vec3(0, 0, 0), glm::vec3(1, 1.5f, 0.5f)}},
      {"clamped into the bounds", 7, glm::vec3(9, 9, 9), -1, {glm::vec3(-5), glm::vec3(5)}, glm::vec3(5, 5, 5), 7,
       {glm::vec3(0), glm::vec3(5)}},
      {"the frozen axis stays", 0, glm::vec3(1, 1, 1), 2, kWideRoiBounds, glm::vec3(1, 1, 1), 0,
       {glm::vec3(1, 1, 0), glm::vec3(2, 2, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoiBoxHandles handles;
    Box box{glm::vec3(0), glm::vec3(2)};
    handles.Rebuild(box.minimum, box.maximum);
    handles.HighlightCorner(c.corner, true);
    // A copy is needed because DragCorner writes the clamped position back: (9, 9, 9) returns as
    // (5, 5, 5) in the bounded case.
    glm::vec3 point = c.point;
    EXPECT_TRUE(handles.DragCorner(point, true, c.frozenAxis, c.bounds, box));
    testing_support::ExpectNear(point, c.expectedPoint);
    EXPECT_EQ(handles.GetHighlightedCorner(true), c.expectedCorner);
    testing_support::ExpectNear(box.minimum, c.expected.minimum);
    testing_support::ExpectNear(box.maximum, c.expected.maximum);
  }
}

// The expected offsets are measured from the middle of the edge. Edge 2 has its middle at x = 1,
// so a hand at 9.5 asks for 8.5, but a box of size 2 in bounds of 10 can move only 8. The point
// then comes back as 1 + 8 = 9.
TEST(RoiBoxHandlesTest, AnEdgeMovesTheBoxOnlyAsFarAsTheBoundsAllow) {
  struct Case {
    const char* what;
    int edge;
    glm::vec3 point;
    glm::vec3 expectedPoint;
    glm::vec3 expectedOffset;
  };
  // The box spans 0..2 on every axis inside bounds 0..10.
  const Case cases[] = {
      // Edge 2 (corners 0 and 4) runs along x through the minimum y and z.
      {"along x past the top", 2, glm::vec3(9.5f, 0, 0), glm::vec3(9, 0, 0), glm::vec3(8, 0, 0)},
      {"along x below the bottom", 2, glm::vec3(-3, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 0)},
      // Edge 3 (corners 7 and 6) lies on the maximum x and y faces.
      {"a top edge upwards", 3, glm::vec3(12, 12, 5), glm::vec3(10, 10, 5), glm::vec3(8, 8, 4)},
      {"a top edge downwards", 3, glm::vec3(-1, 0, 1), glm::vec3(2, 2, 1), glm::vec3(0, 0, 0)},
  };
  const Box bounds{glm::vec3(0), glm::vec3(10)};
  const Box box{glm::vec3(0), glm::vec3(2)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoiBoxHandles handles;
    handles.Rebuild(box.minimum, box.maximum);
    handles.HighlightEdge(c.edge, false);
    glm::vec3 point = c.point;
    // The offset starts at -1 so that an expected zero proves the call wrote it.
    glm::vec3 offset(-1);
    ASSERT_TRUE(handles.EdgeOffset(point, false, bounds, box, offset));
    testing_support::ExpectNear(point, c.expectedPoint);
    testing_support::ExpectNear(offset, c.expectedOffset);
  }
}

// A highlight set while the box was not drawn names no handle.
TEST(RoiBoxHandlesTest, HandlesTheListsDoNotHoldAreRefused) {
  // Without a Rebuild the corner and edge lists are empty, yet the highlights are accepted. The
  // refusal therefore has to come from the drag calls, which must not index the empty lists.
  RoiBoxHandles handles;
  handles.HighlightCorner(3, true);
  handles.HighlightEdge(5, true);
  Box box{glm::vec3(0), glm::vec3(2)};
  glm::vec3 point(50, 1, 1);
  EXPECT_FALSE(handles.DragCorner(point, true, -1, Box{glm::vec3(0), glm::vec3(10)}, box));
  // The point is still held in the bounds.
  testing_support::ExpectNear(point, glm::vec3(10, 1, 1));
  // A refused drag leaves the box as it was, even though the point has already been clamped from
  // 50 to 10.
  testing_support::ExpectNear(box.maximum, glm::vec3(2));
  glm::vec3 offset(0);
  point = glm::vec3(5);
  EXPECT_FALSE(handles.EdgeOffset(point, true, kWideRoiBounds, box, offset));
  testing_support::ExpectNear(point, glm::vec3(5));
  // Now the corners exist and corner 3 is highlighted for the first hand. The next refusal can
  // only be due to the hand asked for, not to missing handles.
  handles.Rebuild(box.minimum, box.maximum);
  point = glm::vec3(50, 1, 1);
  EXPECT_FALSE(handles.DragCorner(point, false, -1, kWideRoiBounds, box)) << "the other hand highlights nothing";
}

}  // namespace
