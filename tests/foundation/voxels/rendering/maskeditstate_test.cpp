/*
 * Exercises the bookkeeping behind mask painting: strokes, dilations, probes, global edits by ID
 * and strokes queued from elsewhere. Each test makes a request, feeds in a result or a flag, and
 * reads the outcome back through the getters. Within a test the state carries over from step to
 * step, so the order of the calls is part of what is checked.
 */
#include "foundation/voxels/rendering/maskeditstate.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Source = MaskEditState::ProbeSource;
using Outcome = MaskEditState::ProbeOutcome;

// Each axis is raised on its own: 5 becomes 8, 8 is already a multiple and stays, 9 becomes 12.
TEST(MaskEditStateTest, VolumeSizeIsRaisedToMultiplesOfFour) {
  MaskEditState state;
  state.SetMaskVolumeSize({5, 8, 9});
  EXPECT_EQ(state.GetMaskVolumeSize(), glm::ivec3(8, 8, 12));
}

TEST(MaskEditStateTest, StrokeCarriesTheBrushTypeInTheRotationCorner) {
  MaskEditState state;
  state.RequestMaskStroke({1, 2, 3}, 0.5f, true, 3);
  EXPECT_TRUE(state.GetMaskEditPending());
  EXPECT_TRUE(state.GetErase());
  int32_t brush = 0;
  // The corner holds the bits of an integer in a float's place, so they are copied out; converting
  // the float to an int would give 0, not 3.
  std::memcpy(&brush, &state.GetCubeRotation()[3][3], sizeof brush);
  EXPECT_EQ(brush, 3);
}

TEST(MaskEditStateTest, ADilationStandsOnlyWhileAllowedAndCancellingDropsItsBlocks) {
  MaskEditState state;
  state.RequestDilation(2, {0.25f, 0.75f});
  EXPECT_EQ(state.GetDilationState(), 1);
  EXPECT_FALSE(state.IsDilationRequested()) << "not allowed yet";
  state.SetAllowDilation(true);
  EXPECT_TRUE(state.IsDilationRequested());
  state.SetDilationBlocks({DrawListEntry{OctreeBox{}, 3}, DrawListEntry{OctreeBox{}, 4}});
  // Clearing ends only the request, while cancelling further down also empties the block list.
  state.ClearDilationState();
  EXPECT_FALSE(state.IsDilationRequested());
  EXPECT_EQ(state.GetDilationBlocks().size(), 2u) << "a cleared request keeps the last blocks";
  state.RequestDilation(2, {0.25f, 0.75f});
  state.CancelMaskDilation();
  EXPECT_EQ(state.GetDilationState(), 0);
  EXPECT_TRUE(state.GetDilationBlocks().empty());
}

TEST(MaskEditStateTest, ProbeFindsTheMostCountedIdAndTheLowestOnATie) {
  std::vector<uint32_t> counts(MaskEditState::kProbeCounters, 0);
  // With no counts at all the answer is 0, the same value that stands for nothing found.
  EXPECT_EQ(MaskEditState::FindProbedID(counts), 0);
  counts[0] = 100;  // unpainted voxels never count
  counts[7] = 5;
  counts[3] = 5;
  EXPECT_EQ(MaskEditState::FindProbedID(counts), 3);
  // The highest 16-bit ID must have a counter of its own; its 6 beats the two fives outright, so
  // the tie rule plays no part.
  counts[65535] = 6;
  EXPECT_EQ(MaskEditState::FindProbedID(counts), 65535);
}

TEST(MaskEditStateTest, ProbeOutcomesFollowTheMode) {
  MaskEditState state;
  state.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kPickFirst);
  EXPECT_EQ(state.ApplyProbeResult(5, Source::kBlockEdit), Outcome::kNone);
  EXPECT_EQ(state.GetFirstPickedMaskID(), 5);
  // Applying a result uses up the request, which is why each later step asks for a probe again.
  EXPECT_FALSE(state.IsProbeRequested());

  state.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kPickSecond);
  EXPECT_EQ(state.ApplyProbeResult(5, Source::kBlockEdit), Outcome::kNone);  // the first again: cancelled
  // The pair reads (second, first): the cancelled pick leaves the second at 0 and keeps 5 as the
  // first.
  EXPECT_EQ(state.GetPickedMaskIDs(), std::make_pair(uint16_t{0}, uint16_t{5}));
  EXPECT_FALSE(state.IsGlobalEditRequested());
  state.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kPickSecond);
  EXPECT_EQ(state.ApplyProbeResult(9, Source::kBlockEdit), Outcome::kMerge);  // (9, 5)
  EXPECT_EQ(state.GetPickedMaskIDs(), std::make_pair(uint16_t{9}, uint16_t{5}));
  EXPECT_TRUE(state.IsGlobalEditRequested());
  EXPECT_EQ(state.GetIdPair(), glm::uvec2(0));  // not active yet
  state.SetGlobalEditRequested(false);
  state.SetGlobalEditActive(true);
  // Once the edit is active the IDs come out as (first, second), the reverse of the picked pair
  // (9, 5).
  EXPECT_EQ(state.GetIdPair(), glm::uvec2(5, 9));

  MaskEditState dense;  // the mask volume's probe neither records nor requests
  dense.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kProbeAndDelete);
  EXPECT_EQ(dense.ApplyProbeResult(4, Source::kMaskVolume), Outcome::kNone);
  EXPECT_EQ(dense.GetClearMaskID(), 4);
  EXPECT_TRUE(dense.GetMaskEditPending());
  EXPECT_FALSE(dense.IsGlobalEditRequested());
  dense.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kProbeAndDelete);
  EXPECT_EQ(dense.ApplyProbeResult(0, Source::kBlockEdit), Outcome::kNone);  // nothing found
  dense.RequestMaskProbe({0, 0, 0}, 1.0f, MaskEditState::kProbeAndDelete);
  EXPECT_EQ(dense.ApplyProbeResult(6, Source::kBlockEdit), Outcome::kDelete);
  EXPECT_TRUE(dense.IsGlobalEditRequested());
  // Ending the global edit also drops the ID to clear, here the 6 from the probe before.
  dense.SetGlobalEditActive(false);
  EXPECT_EQ(dense.GetClearMaskID(), 0);
}

TEST(MaskEditStateTest, OutsideEditHonoursTheReachAndGlobalEdits) {
  MaskEditState state;
  state.RequestMaskStroke({0, 0, 0}, 1.0f, false, 0);
  // The stroke reaches from -1 to 1 on each axis, and this box shares the part from 0.5 to 1 with
  // it.
  EXPECT_FALSE(state.IsOutsideEdit({0.5f, 0.5f, 0.5f}, {2, 2, 2}, 0.0f));
  // A box touching the reach only at its face is outside.
  EXPECT_TRUE(state.IsOutsideEdit({-3, -3, -3}, {-1, 1, 1}, 0.0f));
  EXPECT_TRUE(state.IsOutsideEdit({1.2f, 0, 0}, {2, 1, 1}, 0.0f));
  EXPECT_FALSE(state.IsOutsideEdit({1.2f, 0, 0}, {2, 1, 1}, 1.0f));  // a cube brush reaches further
  state.SetGlobalEditActive(true);
  // An active global edit has no reach, so even a box far from the stroke counts as inside.
  EXPECT_FALSE(state.IsOutsideEdit({5, 5, 5}, {6, 6, 6}, 0.0f));
  state.SetGlobalEditRequested(true);
  // A request outweighs the active flag, which is still set: now even the box at the stroke's
  // centre is outside.
  EXPECT_TRUE(state.IsOutsideEdit({0, 0, 0}, {1, 1, 1}, 0.0f));
}

TEST(MaskEditStateTest, RemoteStrokesAreDecodedAndLocalChoicesComeBack) {
  MaskEditState state;
  state.SetMaskID(4);
  state.SetFlatStroke(true);
  state.RequestMaskStroke({0, 0, 0}, 1.0f, true, 0);
  // Saved here are ID 4, erasing on and a flat stroke; the remote strokes below overwrite the
  // first two.
  const MaskEditState::LocalChoices saved = state.SaveLocalChoices();

  StateRecords::MaskStroke clear;
  // The ID to clear shares the flags word with the mode bit, so 12 is simply added to it.
  clear.flags = MaskEditState::kFlagClear + 12;
  StateRecords::MaskStroke merge;
  uint32_t first = 21;
  // A merge carries two IDs: the first as raw integer bits in the float head[3], the second, 22,
  // in the flags word.
  std::memcpy(&merge.head[3], &first, sizeof first);
  merge.flags = MaskEditState::kFlagMerge + 22;
  StateRecords::MaskStroke paint;
  paint.head = {1, 2, 3, 0.25f};
  paint.flags = 7 | MaskEditState::kFlagFlatStroke;
  paint.tail[0] = 2.0f;
  // Strokes are taken in the order they were queued, and the checks below rely on clear, merge,
  // paint.
  for (const auto& stroke : {clear, merge, paint}) state.QueueRemoteMaskStroke(stroke);

  uint32_t flags = 0;
  ASSERT_TRUE(state.TakeRemoteMaskStroke(flags));
  EXPECT_EQ(state.GetClearMaskID(), 12);
  EXPECT_EQ(state.GetMaskID(), 4);  // a clear leaves the painting choices alone
  ASSERT_TRUE(state.TakeRemoteMaskStroke(flags));
  // Taking the merge resets the 12 left by the clear, so one remote edit does not leak into the
  // next.
  EXPECT_EQ(state.GetClearMaskID(), 0);
  EXPECT_EQ(state.GetIdPair(), glm::uvec2(21, 22));
  ASSERT_TRUE(state.TakeRemoteMaskStroke(flags));
  EXPECT_EQ(state.GetMaskID(), 7);
  EXPECT_FALSE(state.GetErase());
  EXPECT_EQ(state.GetStrokePosition(), glm::vec3(1, 2, 3));
  EXPECT_EQ(state.GetCubeRotation()[0][0], 2.0f);
  // A paint stroke ends the global edit that the merge before it had begun.
  EXPECT_FALSE(state.IsGlobalEditActive());
  EXPECT_FALSE(state.TakeRemoteMaskStroke(flags));

  state.RestoreLocalChoices(saved);
  EXPECT_EQ(state.GetMaskID(), 4);
  EXPECT_TRUE(state.GetErase());
  EXPECT_TRUE(state.GetFlatStroke());
  EXPECT_EQ(state.GetClearMaskID(), 0);
}

}  // namespace
