// The seek bar's arithmetic: segments of a presentation, positions to
// times and back, zero durations and the time labels.
#include "menustates/seekbarmapping.h"

#include <gtest/gtest.h>

namespace {

using SeekView = SeekBarMapping::PlaybackView;

// Checks the seek bar's mapping functions against numbers worked out by hand, with no GUI
// involved. This helper describes a running presentation, where kind 0 is a narration, kind 1 a
// tick and kind 2 neither, and durations are listed for the narrations alone. LayOut turns that
// view into segments, given as fractions of the bar; the tests pass it 100 for a bar of 200
// points. PositionToTime and TimeToPosition then need the same view together with those segments.
SeekView PresentationOfKinds(std::vector<int> kinds, std::vector<float> durations) {
  SeekView view;
  view.presenting = true;
  view.itemKinds = std::move(kinds);
  view.narrationDurations = std::move(durations);
  return view;
}

// Three narrations of 10, 20 and 30 s on a bar of 200 points: the free
// 194 points split 1 : 2 : 3, 3-point separators between them.
TEST(SeekBarMappingTest, NarrationsShareTheFreeWidthByDurationBetweenSeparators) {
  const SeekBarMapping::Layout layout = SeekBarMapping::LayOut(PresentationOfKinds({0, 0, 0}, {10, 20, 30}), 100.0f);
  ASSERT_EQ(layout.segments.size(), 3u);
  // 200 less two separators of 3. In points the segments are 0 to 32.33, 35.33 to 100 and 103 to
  // 200.
  const float free = 194.0f;
  const float expected[3][2] = {{0.0f, free / 6.0f},
                                {free / 6.0f + 3.0f, free / 2.0f + 3.0f},
                                {free / 2.0f + 6.0f, 200.0f}};
  for (size_t item = 0; item < 3; ++item) {
    EXPECT_NEAR(layout.segments[item].first, expected[item][0] / 200.0f, 1e-5f) << item;
    EXPECT_NEAR(layout.segments[item].second, expected[item][1] / 200.0f, 1e-5f) << item;
  }
  ASSERT_EQ(layout.separatorLefts.size(), 2u);
  // Separators are given in points, unlike the segments, which are fractions.
  EXPECT_NEAR(layout.separatorLefts[0], free / 6.0f, 1e-4f);
  EXPECT_TRUE(layout.tickLefts.empty());
}

TEST(SeekBarMappingTest, TicksAreThirtyPointsBesideNarrationsAndShareTheBarWithoutThem) {
  const SeekBarMapping::Layout mixed = SeekBarMapping::LayOut(PresentationOfKinds({0, 1, 0}, {10, 10}), 100.0f);
  EXPECT_EQ(mixed.tickPoints, 30);
  ASSERT_EQ(mixed.tickLefts.size(), 1u);
  EXPECT_NEAR(mixed.segments[1].second - mixed.segments[1].first, 30.0f / 200.0f, 1e-6f);
  const SeekBarMapping::Layout modules = SeekBarMapping::LayOut(PresentationOfKinds({1, 1}, {}), 100.0f);
  // 197 / 2 = 98.5 is cut to 98, not rounded up.
  EXPECT_EQ(modules.tickPoints, 98) << "trunc((200 - 3) / 2)";
  const SeekBarMapping::Layout neither = SeekBarMapping::LayOut(PresentationOfKinds({2, 2}, {}), 100.0f);
  EXPECT_EQ(neither.tickPoints, SeekBarMapping::kDefaultTickPoints);
  EXPECT_EQ(neither.segments[0], SeekBarMapping::Segment(0.0f, 0.0f));
}

TEST(SeekBarMappingTest, NarrationsOfNoDurationGetZeroWidth) {
  // The durations add up to 0, so a plain share would be 0 / 0. The finite check also catches two
  // equal infinities, which the comparison alone would let through.
  const SeekBarMapping::Layout layout = SeekBarMapping::LayOut(PresentationOfKinds({0, 0}, {0, 0}), 100.0f);
  for (const SeekBarMapping::Segment& segment : layout.segments) {
    EXPECT_FLOAT_EQ(segment.first, segment.second);
    EXPECT_TRUE(std::isfinite(segment.first));
  }
}

TEST(SeekBarMappingTest, PositionsMapToItemsAndTimesAndBack) {
  const SeekView view = PresentationOfKinds({0, 0, 0}, {10, 20, 30});
  const std::vector<SeekBarMapping::Segment> segments = SeekBarMapping::LayOut(view, 100.0f).segments;
  EXPECT_EQ(SeekBarMapping::PositionToTime(view, segments, 1.2f),
            std::make_pair(SeekBarMapping::kPastEndItem, SeekBarMapping::kPastEndSeconds));
  // A position left of the bar is held at the start of the first item.
  EXPECT_EQ(SeekBarMapping::PositionToTime(view, segments, -0.5f), std::make_pair(0, 0.0f));
  // 0.3 of the bar is point 60, inside the second segment (35.33 to 100). That is 0.381 of its 20
  // s, so the time is 10 + 7.63 = 17.63 s.
  const auto [item, seconds] = SeekBarMapping::PositionToTime(view, segments, 0.3f);
  EXPECT_EQ(item, 1);
  const float start = segments[1].first;
  EXPECT_NEAR(seconds, 10.0f + (0.3f - start) / (segments[1].second - start) * 20.0f, 1e-4f);
  // 15 s is 5 s into the second narration of 20 s, a quarter of its segment.
  EXPECT_NEAR(SeekBarMapping::TimeToPosition(view, segments, 15.0f), start + 0.25f * (segments[1].second - start),
              1e-6f);
  // The three narrations last 60 s together, so 70 s lies beyond them all.
  EXPECT_FLOAT_EQ(SeekBarMapping::TimeToPosition(view, segments, 70.0f), SeekBarMapping::kPastNarrationsPosition);
}

// The separator before an item belongs to that item's start: never to a
// time before it, which lies in the previous narration.
TEST(SeekBarMappingTest, APositionOnASeparatorIsTheStartOfTheItemAfterIt) {
  // With a first duration of 0 both items start at 0 s, so only the item index tells them apart.
  for (const std::vector<float>& durations : {std::vector<float>{10, 20}, std::vector<float>{0, 20}}) {
    const SeekView view = PresentationOfKinds({0, 0}, durations);
    const std::vector<SeekBarMapping::Segment> segments = SeekBarMapping::LayOut(view, 100.0f).segments;
    // 1.5 points is the middle of the 3-point separator, turned into a fraction of the bar.
    const float onSeparator = segments[0].second + 1.5f / 200.0f;
    ASSERT_LT(onSeparator, segments[1].first);
    EXPECT_EQ(SeekBarMapping::PositionToTime(view, segments, onSeparator), std::make_pair(1, durations[0]))
        << durations[0];
  }
}

TEST(SeekBarMappingTest, ALoneNarrationMapsLinearlyAndOneOfNoDurationToZero) {
  SeekView narration;
  narration.narrating = true;
  narration.narrationDuration = 40.0f;
  // A lone narration needs no segments: 0.25 * 40 = 10 s.
  EXPECT_EQ(SeekBarMapping::PositionToTime(narration, {}, 0.25f), std::make_pair(0, 10.0f));
  // 50 / 40 would be 1.25; the position is held at the bar's end.
  EXPECT_FLOAT_EQ(SeekBarMapping::TimeToPosition(narration, {}, 50.0f), 1.0f);
  narration.narrationDuration = 0.0f;
  // No duration gives 0 both ways, with no division by it.
  EXPECT_EQ(SeekBarMapping::PositionToTime(narration, {}, 0.5f), std::make_pair(0, 0.0f));
  EXPECT_FLOAT_EQ(SeekBarMapping::TimeToPosition(narration, {}, 5.0f), 0.0f);
  EXPECT_FLOAT_EQ(SeekBarMapping::TimeToPosition(SeekView{}, {}, 5.0f), 0.0f) << "nothing plays";
}

TEST(SeekBarMappingTest, TimesReadAsMinutesAndTwoDigitSeconds) {
  EXPECT_EQ(SeekBarMapping::FormatMinutes(90), "1:30");
  EXPECT_EQ(SeekBarMapping::FormatMinutes(126), "2:06");
  EXPECT_EQ(SeekBarMapping::FormatMinutes(0), "0:00");
}

}  // namespace
