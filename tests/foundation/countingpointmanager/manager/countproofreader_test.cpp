// Count proofreading: the region grid, the systematic sample's start and
// moves, the statistics, the stored session and the results text.
#include "foundation/countingpointmanager/manager/countproofreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/countingpointstore.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/metadatafixture.h"
#include "scene/roommanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"

namespace {

// `count` points on a regular lattice filling [min, max].
std::vector<glm::vec3> LatticeProofPoints(int count, const glm::vec3& min, const glm::vec3& max) {
  std::vector<glm::vec3> points;
  // The smallest cube of cells that can hold the points: 101 points need side 5, since 4 * 4 * 4
  // is only 64. The spare cells stay empty.
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count))));
  for (int i = 0; points.size() < static_cast<size_t>(count); ++i) {
    // The index is split with x running fastest and z slowest, so a partly filled lattice thins
    // out at high z: of 101 points, 100 fill four layers of 25 and one lies in the fifth. The half
    // puts each point at a cell's centre, off the box's faces; in a box of 8 the five coordinates
    // are 0.8, 2.4, 4, 5.6 and 7.2.
    const glm::vec3 cell((i % side) + 0.5f, ((i / side) % side) + 0.5f, (i / (side * side)) + 0.5f);
    points.push_back(min + (max - min) * cell / static_cast<float>(side));
  }
  return points;
}

// `perCell` points at the centre of each cell of a grid of `cells` over
// [min, max]: every region of that grid holds exactly `perCell`.
std::vector<glm::vec3> CentredProofPoints(const glm::vec3& min, const glm::vec3& max, const glm::ivec3& cells,
                                          int perCell) {
  std::vector<glm::vec3> points;
  for (int z = 0; z < cells.z; ++z) {
    for (int y = 0; y < cells.y; ++y) {
      for (int x = 0; x < cells.x; ++x) {
        const glm::vec3 centre = min + (max - min) * (glm::vec3(x, y, z) + 0.5f) / glm::vec3(cells);
        // The copies coincide, so no grid can part them, and a centre lies on no boundary of its
        // own grid, so it is counted in one region only.
        points.insert(points.end(), static_cast<size_t>(perCell), centre);
      }
    }
  }
  return points;
}

// Keeps one proofreader over a settings object that is constructed before it and destroyed after
// it. Tests call SetUpRegions first, then set an interval, start, and move from region to region;
// the table-driven ones repeat this on the same proofreader.
class CountProofreaderTest : public testing::Test {
 protected:
  void SetUpRegions(int points, const glm::vec3& min, const glm::vec3& max) {
    SetUpRegions(LatticeProofPoints(points, min, max), min, max);
  }
  // As the manager does: the previous regions and visits go first.
  void SetUpRegions(const std::vector<glm::vec3>& points, const glm::vec3& min, const glm::vec3& max) {
    m_proofreader.Reset();
    m_proofreader.SetBox(min, max);
    m_proofreader.SetupRegions(points);
  }

  testing_support::FreshSettings m_settings;
  CountProofreader m_proofreader;
};

// One hundred points is the most that still fits a single region. With one region there is nothing
// to skip, so the largest interval is 1 and that one region is the whole volume.
TEST_F(CountProofreaderTest, AHundredPointsMakeOneRegionCoveringEverything) {
  SetUpRegions(100, glm::vec3(0.0f), glm::vec3(10.0f));
  EXPECT_EQ(m_proofreader.GetRegionCount(), 1);
  EXPECT_EQ(m_proofreader.GetRegionCounts(), (std::map<int32_t, int32_t>{{0, 100}}));
  EXPECT_EQ(m_proofreader.GetMaxSamplingInterval(), 1);
  EXPECT_EQ(m_proofreader.GetPercentOfVolumeForInterval(1), 100.0f);
  EXPECT_EQ(m_proofreader.GetRegionSize(), glm::vec3(10.0f));
}

TEST_F(CountProofreaderTest, OneMorePointSplitsACubeIntoEight) {
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  ASSERT_EQ(m_proofreader.GetRegionCount(), 8);
  EXPECT_EQ(m_proofreader.GetRegionSize(), glm::vec3(4.0f));
  // Regions are numbered with x fastest, then y, then z, so the cell (x, y, z) has index x + 2y +
  // 4z. The region numbers used by the other tests rest on this order.
  const std::vector<glm::vec3> expected{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0},
                                        {0, 0, 4}, {4, 0, 4}, {0, 4, 4}, {4, 4, 4}};
  EXPECT_EQ(m_proofreader.GetRegions(), expected);
  // Each region counts every point inside it or on its boundary: the
  // lattice's middle plane (x, y or z = 4) lies in two regions at once.
  const std::vector<glm::vec3> points = LatticeProofPoints(101, glm::vec3(0.0f), glm::vec3(8.0f));
  // Recounts with both bounds inclusive. A half-open test would give smaller numbers, and the
  // counts of all regions add up to more than 101 because shared planes are counted on both sides.
  for (int region = 0; region < 8; ++region) {
    const glm::vec3 min = expected[static_cast<size_t>(region)];
    const auto inside = std::count_if(points.begin(), points.end(), [&](const glm::vec3& p) {
      return glm::all(glm::greaterThanEqual(p, min)) && glm::all(glm::lessThanEqual(p, min + 4.0f));
    });
    EXPECT_EQ(m_proofreader.GetRegionCounts().at(region), inside) << region;
  }
  // Region 0 sees three full layers of nine points, 27. Region 7 gets nine from each of two full
  // layers, 18, and nothing from the top layer, whose single point lies at low x and y.
  EXPECT_GT(m_proofreader.GetRegionCounts().at(0), m_proofreader.GetRegionCounts().at(7));
  EXPECT_EQ(m_proofreader.GetMaxSamplingInterval(), 6);
  // Each of the eight regions is 12.5 percent of the volume, so the expected 37.5 is the share of
  // three regions.
  EXPECT_FLOAT_EQ(m_proofreader.GetPercentOfVolumeForInterval(3), 3 * 12.5f);
}

// A long box is no thin box: every axis is cut. A flat one keeps z whole.
TEST_F(CountProofreaderTest, OnlyAThinAxisIsKeptWhole) {
  // One box with the grid its points are laid out on, which is also the grid the refinement is
  // expected to stop at.
  struct GridCase {
    glm::vec3 max;
    glm::ivec3 cells;
    int expectedRegions;
    float expectedDepth;
  };
  const GridCase cases[] = {
      {glm::vec3(1.0f, 1.0f, 10.0f), glm::ivec3(3, 3, 3), 27, 10.0f / 3.0f},
      {glm::vec3(10.0f, 10.0f, 1.0f), glm::ivec3(3, 3, 1), 9, 1.0f},
  };
  for (const GridCase& c : cases) {
    // With 90 points at each centre, a region holding two centres has 180, above the limit of 100,
    // while one holding a single centre passes. Two cuts per axis would still put several centres
    // in one region, so the grid has to reach three.
    SetUpRegions(CentredProofPoints(glm::vec3(0.0f), c.max, c.cells, 90), glm::vec3(0.0f), c.max);
    EXPECT_EQ(m_proofreader.GetRegionCount(), c.expectedRegions);
    EXPECT_FLOAT_EQ(m_proofreader.GetRegionSize().z, c.expectedDepth);
    for (const auto& entry : m_proofreader.GetRegionCounts()) EXPECT_LE(entry.second, 100);
  }
}

// Points that no grid separates are accepted at the finest grid.
TEST_F(CountProofreaderTest, RefiningStopsAtTheFinestGrid) {
  // All 101 points sit on the box's minimum corner, so region 0 holds every one of them however
  // fine the grid gets. The limit per axis is what ends the refinement, and a region above 100 is
  // then kept.
  SetUpRegions(std::vector<glm::vec3>(101, glm::vec3(0.0f)), glm::vec3(0.0f), glm::vec3(1.0f));
  const int k = CountProofreader::kMaxRegionsPerAxis;
  EXPECT_EQ(m_proofreader.GetRegionCount(), k * k * k);
  EXPECT_EQ(m_proofreader.GetRegionCounts().at(0), 101);
}

TEST_F(CountProofreaderTest, EveryStartOffsetBelowTheIntervalOccurs) {
  SetUpRegions(1000, glm::vec3(0.0f), glm::vec3(10.0f));
  // Eight regions leave room for every start the largest interval here can give, 0 to 4.
  ASSERT_GE(m_proofreader.GetRegionCount(), 8);
  // A fixed seed makes the draws repeat from run to run, so the 200 starts per interval either
  // cover every offset each time or fail each time.
  m_proofreader.SeedGenerator(7);
  for (int interval : {1, 2, 5}) {
    std::set<int> starts;
    // The interval goes in before Start, which draws its offset below the interval in force.
    m_proofreader.SetSamplingInterval(interval);
    for (int i = 0; i < 200; ++i) {
      m_proofreader.Start();
      starts.insert(m_proofreader.GetCurrentRegion());
    }
    EXPECT_EQ(starts.size(), static_cast<size_t>(interval)) << interval;
    // The set is sorted, so its last element is the largest start: interval 5 must give five
    // different starts with 4 as the largest.
    EXPECT_EQ(*starts.rbegin(), interval - 1);
  }
}

TEST_F(CountProofreaderTest, MovingVisitsEachRegionOnceAndStopsAtTheEnd) {
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  m_proofreader.SetSamplingInterval(3);
  m_proofreader.SeedGenerator(1);
  m_proofreader.Start();
  const int start = m_proofreader.GetCurrentRegion();
  ASSERT_LT(start, 3);
  EXPECT_TRUE(m_proofreader.GoToNextRegion());
  m_proofreader.GoToPreviousRegion();
  EXPECT_EQ(m_proofreader.GetCurrentRegion(), start);
  // At the start of the sample there is no earlier region, so a second step back leaves the
  // position alone.
  m_proofreader.GoToPreviousRegion();
  EXPECT_EQ(m_proofreader.GetCurrentRegion(), start);
  // The body is empty because the call itself moves. It returns false once another step would pass
  // the last region, and the current region then stays where it was.
  while (m_proofreader.GoToNextRegion()) {
  }
  const int last = m_proofreader.GetCurrentRegion();
  EXPECT_GT(last + 3, 7);
  // The region after the start was entered twice, once before the steps back and once in the loop,
  // yet it counts as one visit.
  EXPECT_EQ(m_proofreader.GetRegionsProofed(), static_cast<int>(m_proofreader.GetVisitedRegions().size()));
  // The start is drawn at random, so the expected number follows from it: starts 0 and 1 visit
  // three regions (0, 3, 6 or 1, 4, 7), start 2 visits two (2, 5).
  EXPECT_EQ(m_proofreader.GetRegionsProofed(), (7 - start) / 3 + 1);
  EXPECT_FLOAT_EQ(m_proofreader.GetPercentOfVolumeProofed(), 12.5f * m_proofreader.GetRegionsProofed());
}

// The statistics over the visited regions' corrected counts, against
// values worked out by hand: counts 10 and 14 give mean 12 and sigma 2
// (population form); with N = 8, n = 2 the margin is
// sqrt(6/7) * 2 / sqrt(2) * 4.3.
TEST_F(CountProofreaderTest, StatisticsUseThePopulationFormAndTheSmallSampleFactor) {
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  // An interval of 1 leaves 0 as the only possible start, so the region being corrected is known
  // to be 0 and the next one 1.
  m_proofreader.SetSamplingInterval(1);
  m_proofreader.Start();
  const int first = m_proofreader.GetRegionCounts().at(0);
  // At most one of these two loops runs, whichever way the count is off. Region 0 holds 27 points,
  // so 17 deletions bring its corrected count to 10; region 1 also holds 27 and needs 13 deletions
  // to reach 14.
  for (int i = first; i < 10; ++i) m_proofreader.AdjustAdditions(true);
  for (int i = first; i > 10; --i) m_proofreader.AdjustDeletions(true);
  GeometryRenderer renderer(1);
  RoomManager room;
  // Only region 0 is given any time. Region 1 still enters the mean below, so a visit counts
  // without it.
  m_proofreader.Update(1.0f, renderer, &room, nullptr);
  ASSERT_TRUE(m_proofreader.GoToNextRegion());
  const int second = m_proofreader.GetRegionCounts().at(1);
  for (int i = second; i < 14; ++i) m_proofreader.AdjustAdditions(true);
  for (int i = second; i > 14; --i) m_proofreader.AdjustDeletions(true);
  const CountProofreader::Statistics s = m_proofreader.ComputeStatistics();
  EXPECT_FLOAT_EQ(s.mean, 12.0f);
  EXPECT_FLOAT_EQ(s.standardDeviation, 2.0f);
  // The first root is the correction for a finite population, (N - n) / (N - 1) = (8 - 2) / (8 -
  // 1). The result is about 5.63.
  EXPECT_FLOAT_EQ(s.marginOfError, static_cast<float>(std::sqrt(6.0f / 7.0f) * (2.0 / std::sqrt(2.0) * 4.3f)));
}

TEST_F(CountProofreaderTest, TheFactorDropsAtThirtyRegionsAndTheMarginVanishesWhenAllAreSeen) {
  // One grid, the number of its regions visited, and the factor the margin should use for that
  // many visits.
  struct MarginCase {
    int regionsPerAxis;
    int visits;
    double factor;
  };
  // 27 regions all visited: margin 0; 64 regions, 29 or 30 visited.
  const MarginCase cases[] = {{3, 27, 0.0}, {4, 29, static_cast<double>(4.3f)}, {4, 30, static_cast<double>(1.96f)}};
  for (const MarginCase& c : cases) {
    const int regions = c.regionsPerAxis * c.regionsPerAxis * c.regionsPerAxis;
    // As 90 points share each centre, a coarser grid would leave regions above 100, so the
    // refinement reaches exactly this many regions per axis. The visit counts depend on that.
    SetUpRegions(CentredProofPoints(glm::vec3(0.0f), glm::vec3(12.0f), glm::ivec3(c.regionsPerAxis), 90),
                 glm::vec3(0.0f), glm::vec3(12.0f));
    ASSERT_EQ(m_proofreader.GetRegionCount(), regions);
    m_proofreader.SetSamplingInterval(1);
    m_proofreader.Start();
    GeometryRenderer renderer(1);
    RoomManager room;
    for (int i = 0; i < c.visits; ++i) {
      // Correcting every other region makes the counts alternate between 91 and 90. With equal
      // counts the deviation would be 0, and the margin would be 0 whichever factor was used.
      if (i % 2 == 0) m_proofreader.AdjustAdditions(true);
      m_proofreader.Update(0.5f, renderer, &room, nullptr);
      // No step follows the last visit: it would add a visit to the sample, and where all 27
      // regions are seen it would return false and fail the assertion.
      if (i + 1 < c.visits) {
        ASSERT_TRUE(m_proofreader.GoToNextRegion());
      }
    }
    const CountProofreader::Statistics s = m_proofreader.ComputeStatistics();
    // For 64 regions this is the root of 35/63 after 29 visits and of 34/63 after 30. With all 27
    // visited the numerator is 0, which is why the margin vanishes.
    const float f = std::sqrt(static_cast<float>(regions - c.visits) / static_cast<float>(regions - 1));
    const double expected = static_cast<double>(f) * (static_cast<double>(s.standardDeviation) / std::sqrt(c.visits) * c.factor);
    EXPECT_FLOAT_EQ(s.marginOfError, static_cast<float>(c.visits == regions ? 0.0 : expected)) << c.visits;
    EXPECT_GT(s.standardDeviation, 0.0f);
  }
}

// With N = 1 the finite population term would divide by N - 1 = 0, so the margin has to come out
// as a plain 0. The mean is the 50 points less one deletion.
TEST_F(CountProofreaderTest, ASingleRegionHasNoMargin) {
  SetUpRegions(50, glm::vec3(0.0f), glm::vec3(1.0f));
  m_proofreader.Start();
  m_proofreader.AdjustDeletions(true);
  const CountProofreader::Statistics s = m_proofreader.ComputeStatistics();
  EXPECT_EQ(s.mean, 49.0f);
  EXPECT_EQ(s.marginOfError, 0.0f);
}

TEST_F(CountProofreaderTest, FinishStoresTheSessionAndResumeRestoresIt) {
  testing_support::MetadataFixture fixture;
  ProjectIO::DBAccessor db = fixture.Create();
  m_proofreader.InjectDB(db);
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  m_proofreader.SetSamplingInterval(2);
  m_proofreader.Start();
  // Additions are points the count had left out and are stored as false negatives; deletions are
  // stored as false positives. The final count is 101 + 2 - 1 = 102.
  m_proofreader.AdjustAdditions(true);
  m_proofreader.AdjustAdditions(true);
  m_proofreader.AdjustDeletions(true);
  GeometryRenderer renderer(1);
  RoomManager room;
  m_proofreader.Update(2.5f, renderer, &room, nullptr);
  // With interval 2 the start is region 0 or 1, so a next region exists either way and two regions
  // end up visited.
  m_proofreader.GoToNextRegion();
  m_proofreader.Finish();
  const CountProofreader::Session session = m_proofreader.GetSession();
  EXPECT_EQ(session.falseNegatives, 2);
  EXPECT_EQ(session.falsePositives, 1);
  EXPECT_EQ(session.finalCount, 102);
  EXPECT_EQ(session.regionCount, 8);
  EXPECT_EQ(session.regionsProofed, 2);
  EXPECT_FLOAT_EQ(session.proofreadTime, 2.5f);
  // Finishing drops the regions but keeps the session, which was read after it.
  EXPECT_FALSE(m_proofreader.HasRegions());
  CountingPointStore(db).StoreSession(session);

  // This proofreader shares only the database with the first, so what it knows must come from the
  // stored record. The session is readable as soon as the database is injected; Resume then brings
  // back the position, corrections and regions.
  CountProofreader reopened;
  reopened.InjectDB(db);
  EXPECT_EQ(reopened.GetSession(), session);
  reopened.Resume();
  EXPECT_EQ(reopened.GetCurrentRegion(), session.currentRegion);
  EXPECT_EQ(reopened.GetAdditions(), 2);
  EXPECT_EQ(reopened.GetSamplingInterval(), 2);
  EXPECT_EQ(reopened.GetRegions().size(), 8u);
  reopened.ClearSession();
  // Clearing empties both the session in memory and the stored record, and each then equals a
  // default one.
  EXPECT_EQ(reopened.GetSession(), ProofSession{});
  EXPECT_EQ(CountingPointStore(db).LoadSession(), ProofSession{});
}

TEST_F(CountProofreaderTest, TheResultsTextIsThirteenLinesInOrder) {
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  // Start alone visits one region and no Update follows, hence "1 of 8" and a time of zero in the
  // text.
  m_proofreader.Start();
  m_proofreader.Finish();
  RoomManager room;
  m_proofreader.PrintSessionResults(room);
  std::vector<std::string> lines;
  std::stringstream text(room.GetTVText());
  std::string line;
  while (std::getline(text, line)) {
    // Blank lines are dropped, so the thirteen and the indices below count only lines with text.
    if (!line.empty()) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "<c#20a0d0ff>Proofread Session Results:</c>");
  EXPECT_EQ(lines[1], "<c#20a0d0ff>Original Count: 101</c>");
  EXPECT_EQ(lines[6], "<c#20a0d0ff>1 of 8 Regions Proofed</c>");
  EXPECT_EQ(lines[10], "<c#20a0d0ff>Total Time to Proof: 0.000000 seconds</c>");
  EXPECT_EQ(lines[11], "<c#606060ff>Statistics can be exported with counting points</c>");
  EXPECT_EQ(lines[12], "<c#606060ff>from the annotations menu.</c>");
  // A search with rfind from position 0 can match only at the beginning, so this checks the
  // prefix. The first eleven lines share one colour and the two closing hints have another.
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(lines[i].rfind("<c#20a0d0ff>", 0), 0u) << lines[i];
}

TEST_F(CountProofreaderTest, TheRegionBoxGrowsByATenthWhenOverlapIsShown) {
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  m_proofreader.Start();
  ConfigManager::SetBoolVariable("showProofRegionOvelap", false);
  const BoundingBox plain = m_proofreader.GetCurrentRegionBox();
  EXPECT_EQ(plain.maximum - plain.minimum, glm::vec3(4.0f));
  ConfigManager::SetBoolVariable("showProofRegionOvelap", true);
  const BoundingBox grown = m_proofreader.GetCurrentRegionBox();
  // A tenth of the region's size, 0.4 of 4, is added on each side, so the box shown grows from 4
  // to 4.8 per axis.
  EXPECT_EQ(grown.minimum, plain.minimum - glm::vec3(0.4f));
  EXPECT_EQ(grown.maximum, plain.maximum + glm::vec3(0.4f));
}

// A host (or a damaged session) giving an interval below 1 moved the
// current region below 0 or past the last, and the next region box or
// statistics then ended the program; a huge one overflowed the next index.
TEST_F(CountProofreaderTest, AnIntervalBelowOneIsRefusedAndAHugeOneEndsTheSample) {
  testing_support::LogCapture log;
  SetUpRegions(101, glm::vec3(0.0f), glm::vec3(8.0f));
  ASSERT_TRUE(m_proofreader.SetSamplingInterval(2));
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int. Each
  // refusal must also leave the earlier interval of 2 in force.
  for (const int interval : {0, -1, -2147483647 - 1}) {
    EXPECT_FALSE(m_proofreader.SetSamplingInterval(interval)) << interval;
    EXPECT_EQ(m_proofreader.GetSamplingInterval(), 2) << interval;
  }
  EXPECT_TRUE(log.Contains("A proofreading sampling interval of -1 is refused")) << log.Text();
  // Interval 1 starts at region 0, so one step leads to region 1, and the huge interval is then
  // tried from a region above 0.
  ASSERT_TRUE(m_proofreader.SetSamplingInterval(1));
  m_proofreader.Start();
  ASSERT_TRUE(m_proofreader.GoToNextRegion());
  ASSERT_TRUE(m_proofreader.SetSamplingInterval(2147483647));
  // The next index, 1 + 2147483647, does not fit in an int. The move has to be refused without
  // forming that sum, and the step back must not go below 0.
  EXPECT_FALSE(m_proofreader.GoToNextRegion());
  m_proofreader.GoToPreviousRegion();
  EXPECT_EQ(m_proofreader.GetCurrentRegion(), 1);

  // A stored session of no interval cannot be resumed.
  testing_support::MetadataFixture fixture;
  ProjectIO::DBAccessor db = fixture.Create();
  m_proofreader.InjectDB(db);
  ASSERT_TRUE(m_proofreader.SetSamplingInterval(1));
  m_proofreader.Finish();
  ProofSession session = m_proofreader.GetSession();
  // The unchanged session can be resumed, so the refusals below come from the interval alone.
  ASSERT_TRUE(m_proofreader.CanResume());
  for (const int interval : {0, -3}) {
    session.samplingInterval = interval;
    CountingPointStore(db).StoreSession(session);
    // A new proofreader for each interval reads the altered record from the database; the first
    // one still holds its own session in memory.
    CountProofreader reopened;
    reopened.InjectDB(db);
    EXPECT_FALSE(reopened.CanResume()) << interval;
  }
}

}  // namespace
