#include "foundation/voxels/rendering/batchingchoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Draws `frames` frames, the one drawn grouped or not taking
// `milliseconds` of that way, and returns the ways drawn ('G' grouped,
// 'P' a draw a block).
std::string DrawFrames(BatchingChoice& choice, unsigned frames, const std::function<double(bool)>& milliseconds) {
  std::string ways;
  for (unsigned i = 0; i < frames; ++i) {
    const bool grouped = choice.NextFrameGrouped();
    ways += grouped ? 'G' : 'P';
    choice.Record(grouped, milliseconds(grouped));
  }
  return ways;
}

std::function<double(bool)> Steady(double groupedMs, double perBlockMs) {
  return [=](bool grouped) { return grouped ? groupedMs : perBlockMs; };
}

// Grouped first, each way's first frame not counted, then trials of the
// other way every other frame until three pairs are timed: whichever way
// is the faster is then drawn until the next trial.
TEST(BatchingChoiceTest, TriesBothWaysThenDrawsTheFasterOne) {
  struct Case {
    double groupedMs;
    double perBlockMs;
    char faster;
  };
  for (const Case& c : std::vector<Case>{{100.0, 140.0, 'G'}, {140.0, 100.0, 'P'}}) {
    BatchingChoice choice;
    const std::string trying = DrawFrames(choice, 10, Steady(c.groupedMs, c.perBlockMs));
    EXPECT_EQ(trying.substr(0, 4), "GGGP") << trying;
    EXPECT_EQ(std::count(trying.begin(), trying.end(), 'P'), 4) << trying;
    EXPECT_EQ(choice.ChoosesGrouped(), c.faster == 'G') << trying;
    EXPECT_DOUBLE_EQ(choice.MedianTrialRatio(), 1.4) << trying;
    const std::string chosen =
        DrawFrames(choice, BatchingChoice::kTrialInterval - 1, Steady(c.groupedMs, c.perBlockMs));
    EXPECT_EQ(chosen, std::string(BatchingChoice::kTrialInterval - 1, c.faster)) << trying;
  }
}

// The first frame of a way builds its programs: however slow, it does not
// decide, and the first pair already turns to the faster way.
TEST(BatchingChoiceTest, TheFirstFrameOfAWayIsNotCounted) {
  BatchingChoice choice;
  bool perBlockDrawn = false;
  DrawFrames(choice, 6, [&perBlockDrawn](bool grouped) {
    if (grouped) return 100.0;
    const double milliseconds = perBlockDrawn ? 90.0 : 2000.0;
    perBlockDrawn = true;
    return milliseconds;
  });
  EXPECT_FALSE(choice.ChoosesGrouped());
  EXPECT_NEAR(choice.MedianTrialRatio(), 100.0 / 90.0, 1e-9);
}

// Once settled the other way is tried once every trial interval. A single
// frame slowed by other work on the machine does not turn the choice; a
// lasting change of which way is faster does, within two trials.
TEST(BatchingChoiceTest, FollowsALastingChangeAndNotASingleSlowFrame) {
  BatchingChoice choice;
  DrawFrames(choice, 10, Steady(100.0, 140.0));
  ASSERT_TRUE(choice.ChoosesGrouped());
  unsigned frame = 0;
  const std::string steady = DrawFrames(choice, 2 * BatchingChoice::kTrialInterval, [&frame](bool grouped) {
    ++frame;
    if (!grouped) return 140.0;
    return frame == BatchingChoice::kTrialInterval - 1 ? 400.0 : 100.0;
  });
  EXPECT_EQ(std::count(steady.begin(), steady.end(), 'P'), 2) << steady;
  EXPECT_EQ(steady[BatchingChoice::kTrialInterval - 1], 'P') << steady;
  EXPECT_TRUE(choice.ChoosesGrouped()) << "one pair of three against it";
  DrawFrames(choice, 2 * BatchingChoice::kTrialInterval, Steady(150.0, 140.0));
  EXPECT_FALSE(choice.ChoosesGrouped());
  EXPECT_GT(choice.MedianTrialRatio(), 1.0);
}

}  // namespace
