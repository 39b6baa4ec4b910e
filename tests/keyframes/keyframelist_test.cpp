// The key-frame bookkeeping both tracks share: covering, placing, moving,
// deleting and segment selection, on a list of plain numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "keyframes/keyframelist.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using NumberKeyFrames = KeyFrameList<int>;

// Key frames at 1000 (hold 500, value 1) and 3000 (hold 0, value 3).
NumberKeyFrames TwoNumberKeyFrames() {
  // The hold covers 1000 up to 1500 and leaves a gap before 3000; the cases below use both edges.
  // The list is returned by value, so each test changes its own.
  NumberKeyFrames list;
  list.Place(1000, 500, 1);
  list.Place(3000, 0, 3);
  return list;
}

// A hold covers its start but not its end: 1499 still belongs to the key frame at 1000, 1500 does
// not. With hold 0 only the key frame's own time counts.
TEST(KeyFrameListTest, CoveringKeyFrameIsTheOneAtTheTimeOrHoldingItStrictlyInside) {
  const NumberKeyFrames list = TwoNumberKeyFrames();
  // The answer is the key frame's own time and hold, not the time asked for. The pair of -1 means
  // none, which cannot be mistaken for a key frame because negative times are refused.
  const std::pair<int, std::pair<int32_t, int32_t>> cases[] = {
      {1000, {1000, 500}}, {1200, {1000, 500}}, {999, {-1, -1}},  {1500, {-1, -1}},
      {2999, {-1, -1}},    {3000, {3000, 0}},   {3001, {-1, -1}}, {-1, {-1, -1}}};
  for (const auto& [time, expected] : cases) EXPECT_EQ(list.GetKeyFrameTime(time), expected) << time;
  EXPECT_EQ(list.GetEndTime(), 3000);
  EXPECT_THAT(list.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(3000, 0)));
}

TEST(KeyFrameListTest, EmptyListHasNoEndNoTimesAndDeletesNothing) {
  NumberKeyFrames list;
  EXPECT_EQ(list.GetEndTime(), 0);
  EXPECT_EQ(list.GetKeyFrameTime(0), std::make_pair(-1, -1));
  EXPECT_THAT(list.GetKeyFrameTimes(), IsEmpty());
  // Deleting from an empty list is allowed and changes nothing.
  list.Delete(0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.Move(0, 0, 0));
}

TEST(KeyFrameListTest, PlacingInsideAHoldSpanReplacesThatValueOnlyWhenTheNewSpanEndsStrictlyInside) {
  NumberKeyFrames inside = TwoNumberKeyFrames();
  // The new span ends at 1300, before 1500, so only the value at 1000 changes; its time and hold
  // stay.
  inside.Place(1200, 100, 7);
  EXPECT_THAT(inside.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(3000, 0)));
  EXPECT_EQ(inside.GetMap().at(1000).value, 7);

  NumberKeyFrames reachingTheEnd = TwoNumberKeyFrames();
  // 1200 + 300 = 1500 is no longer strictly inside, so a second key frame appears. The first keeps
  // its hold of 500, and the two overlap from 1200 to 1500.
  reachingTheEnd.Place(1200, 300, 7);
  EXPECT_THAT(reachingTheEnd.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(1200, 300), Pair(3000, 0)));
  EXPECT_EQ(reachingTheEnd.GetMap().at(1000).value, 1);

  NumberKeyFrames sameTime = TwoNumberKeyFrames();
  // At an existing key frame's exact time only the value is replaced: the hold stays 0, not 900.
  sameTime.Place(3000, 900, 8);
  EXPECT_THAT(sameTime.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(3000, 0)));
  EXPECT_EQ(sameTime.GetMap().at(3000).value, 8);
}

// A span outside [0, kLatestTime] is refused: the timeline's arithmetic
// (ends, margins, the next key frame's distance) stays within int32.
TEST(KeyFrameListTest, PlacingASpanOutsideTheTimelineIsRefusedAndChangesNothing) {
  const int32_t latest = NumberKeyFrames::kLatestTime;
  // latest - 10 with hold 11 ends one past the limit. In the last pair the sum 2147484000 exceeds
  // the int32 maximum of 2147483647, so a plain int32 addition would overflow before it could be
  // compared.
  const std::pair<int32_t, int32_t> refused[] = {{-1, 0}, {0, -1}, {latest + 1, 0}, {latest - 10, 11}, {2147483000, 1000}};
  for (const auto& [time, hold] : refused) {
    NumberKeyFrames list = TwoNumberKeyFrames();
    EXPECT_FALSE(list.Place(time, hold, 9)) << time << " hold " << hold;
    EXPECT_THAT(list.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(3000, 0))) << time << " hold " << hold;
  }
  NumberKeyFrames list = TwoNumberKeyFrames();
  // A span that ends exactly on the limit is accepted, and the end time includes the hold.
  EXPECT_TRUE(list.Place(latest - 10, 10, 9));
  EXPECT_EQ(list.GetEndTime(), latest);
}

// `from` may be any time the key frame covers, not just its own. `times` is the whole list
// expected afterwards, so a refused move repeats the starting one.
struct KeyFrameMoveCase {
  int32_t from;
  int32_t to;
  int32_t hold;
  bool accepted;
  std::map<int32_t, int32_t> times;
};

TEST(KeyFrameListTest, MovesNeverOverlapANeighbourAndRefusedMovesChangeNothing) {
  const std::map<int32_t, int32_t> unchanged = {{1000, 500}, {3000, 0}};
  // Spans may touch but not overlap. Moving 3000 to 1500 works because the hold from 1000 ends
  // there, while 1499 is refused. Likewise 1000 with hold 2000 just reaches 3000, and 2001 is too
  // long. Moving from 1200 takes the key frame at 1000 along, and 2000 is refused because nothing
  // covers it.
  const KeyFrameMoveCase cases[] = {
      {3000, 1500, 0, true, {{1000, 500}, {1500, 0}}},
      {3000, 1499, 0, false, unchanged},
      {3000, 1000, 0, false, unchanged},
      {3000, -1, 0, false, unchanged},
      {1000, 1000, 2000, true, {{1000, 2000}, {3000, 0}}},
      {1000, 1000, 2001, false, unchanged},
      {1200, 2000, 1000, true, {{2000, 1000}, {3000, 0}}},
      {1000, 3000, 0, false, unchanged},
      {2000, 2000, 0, false, unchanged},
      {3000, 4000, 10, true, {{1000, 500}, {4000, 10}}},
      {3000, 4000, -1, false, unchanged},
      {3000, NumberKeyFrames::kLatestTime - 10, 10, true, {{1000, 500}, {NumberKeyFrames::kLatestTime - 10, 10}}},
      {3000, NumberKeyFrames::kLatestTime - 10, 11, false, unchanged},
      {3000, 2147483000, 1000, false, unchanged},
  };
  for (const KeyFrameMoveCase& c : cases) {
    NumberKeyFrames list = TwoNumberKeyFrames();
    EXPECT_EQ(list.Move(c.from, c.to, c.hold), c.accepted) << c.from << " -> " << c.to << " hold " << c.hold;
    EXPECT_EQ(list.GetKeyFrameTimes(), c.times) << c.from << " -> " << c.to << " hold " << c.hold;
  }
  NumberKeyFrames moved = TwoNumberKeyFrames();
  ASSERT_TRUE(moved.Move(3000, 1500, 0));
  EXPECT_EQ(moved.GetMap().at(1500).value, 3);
}

TEST(KeyFrameListTest, DeletingRemovesOnlyTheCoveringKeyFrame) {
  NumberKeyFrames list = TwoNumberKeyFrames();
  // 2000 lies in the gap between the two key frames, so both stay.
  list.Delete(2000);
  EXPECT_THAT(list.GetKeyFrameTimes(), ElementsAre(Pair(1000, 500), Pair(3000, 0)));
  list.Delete(1499);
  EXPECT_THAT(list.GetKeyFrameTimes(), ElementsAre(Pair(3000, 0)));
}

// What segment selection gives: a held value, or the move between two.
std::pair<int, int> SelectedKeyFrameValues(const NumberKeyFrames& list, int32_t t) {
  // Two equal numbers stand for a held value, which works because the lists here give their key
  // frames different values. The list must not be empty: Select then returns null for both `held`
  // and `p1`.
  const NumberKeyFrames::Segment segment = list.Select(t);
  if (segment.held != nullptr) return {segment.held->value, segment.held->value};
  return {segment.p1->value, segment.p2->value};
}

// A hold may reach past later key frames (placed with a hold before them,
// or read from a stored track), but from a later key frame's time on that
// one is shown: covering, placing and deleting at a time reach the key
// frame shown there, not the earlier one whose hold overlaps it.
TEST(KeyFrameListTest, WhereHoldsOverlapTheKeyFrameShownIsTheOneEditedAndDeleted) {
  NumberKeyFrames reaching = TwoNumberKeyFrames();
  reaching.Place(1200, 300, 7);
  NumberKeyFrames before;
  // The order matters: had 500 with hold 2000 come first, placing 1000 would fall strictly inside
  // its span and only replace its value.
  before.Place(1000, 0, 3);
  before.Place(500, 2000, 5);
  // The cases refer to the two lists above instead of copying them, so the loop edits copies and
  // leaves them intact for later cases.
  const struct {
    const char* name;
    const NumberKeyFrames& list;
    int32_t time;
    std::pair<int32_t, int32_t> covering;
    int shown;
  } cases[] = {
      {"reaching", reaching, 1100, {1000, 500}, 1}, {"reaching", reaching, 1300, {1200, 300}, 7},
      {"before", before, 700, {500, 2000}, 5},      {"before", before, 1000, {1000, 0}, 3},
      {"before", before, 1200, {-1, -1}, 3},
  };
  // In the last case 1200 is covered by nothing, as the key frame at 1000 has taken over from the
  // hold reaching 2500. Its value 3 is still shown, but placing adds a key frame and deleting does
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.time));
    EXPECT_EQ(c.list.GetKeyFrameTime(c.time), c.covering);
    EXPECT_EQ(SelectedKeyFrameValues(c.list, c.time), std::make_pair(c.shown, c.shown));
    NumberKeyFrames placed = c.list;
    placed.Place(c.time, 0, 42);
    EXPECT_EQ(SelectedKeyFrameValues(placed, c.time), std::make_pair(42, 42)) << "the placed value shows";
    NumberKeyFrames deleted = c.list;
    const bool covered = c.covering.first != -1;
    EXPECT_EQ(deleted.Delete(c.time), covered);
    if (covered) {
      EXPECT_EQ(deleted.GetMap().count(c.covering.first), 0u);
    }
    EXPECT_EQ(deleted.GetMap().size(), c.list.GetMap().size() - (covered ? 1 : 0));
  }
}

TEST(KeyFrameListTest, SegmentsHoldThenMoveAndJumpWhenLessThan101MillisecondsRemain) {
  NumberKeyFrames one;
  one.Place(500, 0, 5);
  // A single key frame is shown at any time, before it as well as after.
  for (const int32_t t : {0, 500, 100000}) EXPECT_EQ(SelectedKeyFrameValues(one, t), std::make_pair(5, 5)) << t;

  // Key frames 1 ms apart make a hard cut, with no blended value between them.
  NumberKeyFrames cut;
  cut.Place(6000, 0, 1);
  cut.Place(6001, 0, 2);
  EXPECT_EQ(SelectedKeyFrameValues(cut, 5999), std::make_pair(1, 1));
  EXPECT_EQ(SelectedKeyFrameValues(cut, 6000), std::make_pair(1, 1));
  EXPECT_EQ(SelectedKeyFrameValues(cut, 6001), std::make_pair(2, 2));

  // The hold ends 100 ms before the next key frame, too short for a move, so value 1 stays until
  // 2999 and jumps at 3000.
  NumberKeyFrames longHold;
  longHold.Place(0, 2900, 1);
  longHold.Place(3000, 0, 2);
  for (const int32_t t : {0, 2899, 2900, 2999}) EXPECT_EQ(SelectedKeyFrameValues(longHold, t), std::make_pair(1, 1)) << t;
  EXPECT_EQ(SelectedKeyFrameValues(longHold, 3000), std::make_pair(2, 2));

  // One millisecond less hold leaves 3000 - 2899 = 101 ms, just enough for a move.
  NumberKeyFrames shorterHold;
  shorterHold.Place(0, 2899, 1);
  shorterHold.Place(3000, 0, 2);
  EXPECT_EQ(SelectedKeyFrameValues(shorterHold, 2898), std::make_pair(1, 1));
  EXPECT_EQ(SelectedKeyFrameValues(shorterHold, 2899), std::make_pair(1, 1)) << "where the move starts";
  const NumberKeyFrames::Segment moving = shorterHold.Select(2900);
  ASSERT_EQ(moving.held, nullptr);
  // The move is timed from the end of the hold, not from the key frame's own time of 0.
  EXPECT_EQ(moving.start, 2899);
  EXPECT_EQ(moving.end, 3000);
}

TEST(KeyFrameListTest, MovingSegmentTakesOuterNeighboursOrItsOwnEnds) {
  NumberKeyFrames list;
  // Each value is its time in seconds, so a wrong neighbour shows at once.
  for (const int v : {0, 1, 2, 3}) list.Place(v * 1000, 0, v);
  const NumberKeyFrames::Segment middle = list.Select(1500);
  ASSERT_EQ(middle.held, nullptr);
  EXPECT_EQ(middle.p0->value, 0);
  EXPECT_EQ(middle.p1->value, 1);
  EXPECT_EQ(middle.p2->value, 2);
  EXPECT_EQ(middle.p3->value, 3);
  const NumberKeyFrames::Segment first = list.Select(500);
  // Pointers are compared here: with no key frame before the first, the segment's own start
  // doubles as the outer point, and its end does so after the last.
  EXPECT_EQ(first.p0, first.p1);
  const NumberKeyFrames::Segment last = list.Select(2500);
  EXPECT_EQ(last.p3, last.p2);
  // An empty list yields neither a held value nor a move, so callers have to check for null before
  // using either.
  EXPECT_TRUE(NumberKeyFrames().Select(0).held == nullptr && NumberKeyFrames().Select(0).p1 == nullptr);
}

}  // namespace
