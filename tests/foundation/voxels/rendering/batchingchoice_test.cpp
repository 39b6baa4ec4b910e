#include "foundation/voxels/rendering/batchingchoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Draws `frames` frames, each taking the time its way takes, and returns
// the ways drawn ('G' grouped, 'P' a draw a block).
std::string DrawFrames(BatchingChoice& choice, unsigned frames, double groupedMs, double perBlockMs) {
  std::string ways;
  for (unsigned i = 0; i < frames; ++i) {
    const bool grouped = choice.NextFrameGrouped();
    ways += grouped ? 'G' : 'P';
    choice.Record(grouped, grouped ? groupedMs : perBlockMs);
  }
  return ways;
}

// Each way is drawn twice (its first frame builds its programs and is not
// counted), then the faster one, whichever it is.
TEST(BatchingChoiceTest, TriesBothWaysThenDrawsTheFasterOne) {
  struct Case {
    double groupedMs;
    double perBlockMs;
    char faster;
  };
  for (const Case& c : std::vector<Case>{{100.0, 140.0, 'G'}, {140.0, 100.0, 'P'}}) {
    BatchingChoice choice;
    const std::string ways = DrawFrames(choice, 10, c.groupedMs, c.perBlockMs);
    EXPECT_EQ(ways.substr(0, 4), "GGPP") << c.faster;
    EXPECT_EQ(ways.substr(4), std::string(6, c.faster)) << c.faster;
    EXPECT_EQ(choice.LatestMilliseconds(true), c.groupedMs);
    EXPECT_EQ(choice.LatestMilliseconds(false), c.perBlockMs);
  }
}

// A first frame slowed by building its programs does not decide: the
// grouped way is chosen although its first frame took far longer.
TEST(BatchingChoiceTest, TheFirstFrameOfAWayIsNotCounted) {
  BatchingChoice choice;
  EXPECT_TRUE(choice.NextFrameGrouped());
  choice.Record(true, 2000.0);
  EXPECT_LT(choice.LatestMilliseconds(true), 0.0);
  EXPECT_EQ(DrawFrames(choice, 9, 100.0, 140.0), "GPPGGGGGG");
}

// The other way is drawn once every trial interval, and as soon as the way
// drawn takes longer than the other's latest time: when the machine or the
// view has changed which is faster, the choice follows.
TEST(BatchingChoiceTest, RetriesTheOtherWayAndFollowsAChange) {
  BatchingChoice choice;
  DrawFrames(choice, 4, 100.0, 140.0);
  const std::string steady = DrawFrames(choice, 2 * BatchingChoice::kTrialInterval, 100.0, 140.0);
  EXPECT_EQ(std::count(steady.begin(), steady.end(), 'P'), 2) << steady;
  EXPECT_EQ(steady.back(), 'P') << "the trial of the second interval";
  // Grouping has become slower than a draw a block was.
  const std::string changed = DrawFrames(choice, BatchingChoice::kTrialInterval + 2, 150.0, 140.0);
  EXPECT_EQ(changed.substr(0, 3), "GPP") << changed;
  EXPECT_EQ(std::count(changed.begin(), changed.end(), 'G'), 2) << "a trial of grouping again: " << changed;
}

}  // namespace
