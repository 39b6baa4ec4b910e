#include "foundation/voxels/marchingcubes/walklistroom.h"

#include <gtest/gtest.h>

namespace {

// A walk of 100 slices from slice 10: the triangles as it enters each
// slice, and the room it is given then. No room before four slices are
// walked, nor for a sparse projection; a dense one is given a quarter
// more than its projection, and no more until it outgrows that.
TEST(WalkListRoomTest, DenseProjectionsAreGivenRoomOnceUntilTheyOutgrowIt) {
  struct Step {
    int32_t z;
    size_t triangles;
    size_t room;
  };
  const Step steps[] = {
      {11, 2000, 0},         // one slice walked, projected 200 k
      {12, 3000, 0},         // two, 150 k
      {14, 2400, 0},         // four, 60 k: sparse
      {15, 10000, 250000},   // 200 k
      {30, 48000, 0},        // 240 k, within the room
      {40, 90000, 375000},   // 300 k
      {109, 300000, 0},
  };
  WalkListRoom room(10, 110);
  for (const Step& step : steps) {
    EXPECT_EQ(room.RoomEnteringSlice(step.z, step.triangles), step.room) << "slice " << step.z;
  }
}

}  // namespace
