// The CPU climb and the merge of the peak climber.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "support/glmexpect.h"
#include "taskmanager/taskmanager.h"

namespace {

using testing_support::ExpectNear;

Raster ClimberFieldRaster(const glm::ivec3& size, const std::function<uint8_t(int, int, int)>& value) {
  Raster raster = Raster::ConstructEmpty(Raster::R8, size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x) row[x] = value(x, y, z);
    }
  return raster;
}

// A cone peaking at `peak` with `top` there, falling by 8 per voxel.
Raster ClimberConeRaster(const glm::ivec3& size, const glm::ivec3& peak, int top) {
  return ClimberFieldRaster(size, [peak, top](int x, int y, int z) {
    const int fall = 8 * (std::abs(x - peak.x) + std::abs(y - peak.y) + std::abs(z - peak.z));
    return static_cast<uint8_t>(std::max(top - fall, 0));
  });
}

PeakClimber MakeMergeClimber(float kernel) { return PeakClimber(glm::vec3(1.0f), glm::vec3(kernel), 1); }

TEST(PeakClimberTest, StrideIsOneBelowTheScaleAndTwoAtTwoAndAHalfUnits) {
  struct Case {
    float extent, scale;
    int stride;
  } cases[] = {{0.5f, 1.0f, 1}, {1.5f, 2.0f, 1}, {2.5f, 1.0f, 2}, {5.0f, 2.0f, 2}, {5.0f, 1.0f, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(PeakClimber::ClimberStride(glm::vec3(c.extent), glm::vec3(c.scale)), glm::ivec3(c.stride))
        << c.extent << " at " << c.scale;
  }
}

TEST(PeakClimberTest, ClimbsEndOnTheConeTopAndAreKeptOnlyFrom128) {
  const PeakClimber climber = MakeMergeClimber(2.0f);
  for (const int top : {127, 128}) {
    const Raster cone = ClimberConeRaster(glm::ivec3(9), glm::ivec3(4, 5, 3), top);
    const std::vector<glm::vec3> ends = climber.ClimbRaster(cone, glm::vec3(0.0f), glm::vec3(1.0f));
    if (top == 127) {
      EXPECT_TRUE(ends.empty());
      continue;
    }
    // 5 x 5 x 5 starts, every one reaching the top.
    ASSERT_EQ(ends.size(), 125u);
    // ((c + 0.5) - size / 2) x voxel x scale + centre.
    for (const glm::vec3& end : ends) ExpectNear(end, glm::vec3(0.0f, 1.0f, -1.0f), 0.0f);
  }
}

TEST(PeakClimberTest, ARasterOtherThanOneByteVoxelsClimbsNowhere) {
  const PeakClimber climber = MakeMergeClimber(1.0f);
  EXPECT_TRUE(climber.ClimbRaster(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4)), glm::vec3(0.0f), glm::vec3(1.0f)).empty());
  EXPECT_TRUE(climber.ClimbRaster(Raster(), glm::vec3(0.0f), glm::vec3(1.0f)).empty());
}

TEST(PeakClimberTest, EndPositionsScaleByVoxelAndLevelAndAddTheCentre) {
  const PeakClimber climber(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(1.0f), 0);
  const Raster cone = ClimberConeRaster(glm::ivec3(8), glm::ivec3(6, 2, 4), 200);
  const std::vector<glm::vec3> ends = climber.ClimbRaster(cone, glm::vec3(10.0f, 20.0f, 30.0f), glm::vec3(2.0f));
  ASSERT_FALSE(ends.empty());
  const glm::vec3 expected = (glm::vec3(6.5f, 2.5f, 4.5f) - 4.0f) * glm::vec3(0.5f, 1.0f, 2.0f) * 2.0f +
                             glm::vec3(10.0f, 20.0f, 30.0f);
  ExpectNear(ends.front(), expected, 1e-5f);
}

// A flat top of x = 2 .. 5 (mean 3.5) climbs to 4: halves away from zero.
TEST(PeakClimberTest, APlateauClimbsToItsMeanRoundedHalfAwayFromZero) {
  const PeakClimber climber = MakeMergeClimber(4.0f);
  const Raster plateau = ClimberFieldRaster(glm::ivec3(8, 1, 1), [](int x, int, int) { return x >= 2 && x <= 5 ? 200 : 0; });
  const std::vector<glm::vec3> ends = climber.ClimbRaster(plateau, glm::vec3(0.0f), glm::vec3(1.0f));
  ASSERT_EQ(ends.size(), 2u);
  for (const glm::vec3& end : ends) EXPECT_FLOAT_EQ(end.x, 4.5f - 4.0f);
}

// A field rising by one per voxel along x never lets a climber rest; with
// stride 1 each step moves one voxel, so the climb from 0 ends at x = 201.
TEST(PeakClimberTest, AClimbThatKeepsMovingStopsAfter201Steps) {
  const PeakClimber climber = MakeMergeClimber(1.0f);
  const Raster rising =
      ClimberFieldRaster(glm::ivec3(300, 1, 1), [](int x, int, int) { return static_cast<uint8_t>(std::min(x, 255)); });
  const std::vector<glm::vec3> ends = climber.ClimbRaster(rising, glm::vec3(0.0f), glm::vec3(1.0f));
  ASSERT_FALSE(ends.empty());
  EXPECT_FLOAT_EQ(ends.front().x, 201.5f - 150.0f);
}

// The climb as the header documents it, read voxel by voxel: the window's
// highest value, the mean of the positions holding it rounded half away
// from zero, until a step stays put or the 201st step; ends kept from 128.
std::vector<glm::vec3> PlainClimbEnds(const Raster& field, int stride) {
  const glm::ivec3 size = field.GetSize();
  const auto at = [&field](const glm::ivec3& p) { return field.GetScanLinePtr(p.y, p.z)[p.x]; };
  std::vector<glm::vec3> ends;
  for (int x = 0; x < size.x; x += stride)
    for (int y = 0; y < size.y; y += stride)
      for (int z = 0; z < size.z; z += stride) {
        glm::ivec3 position(x, y, z);
        for (int step = 0; step <= 200; ++step) {
          const glm::ivec3 low = glm::max(position - stride, glm::ivec3(0));
          const glm::ivec3 high = glm::min(position + stride + 1, size);
          int highest = -1;
          glm::dvec3 sum(0.0);
          double count = 0.0;
          for (int pass = 0; pass < 2; ++pass)
            for (glm::ivec3 p = low; p.z < high.z; ++p.z)
              for (p.y = low.y; p.y < high.y; ++p.y)
                for (p.x = low.x; p.x < high.x; ++p.x) {
                  if (pass == 0) {
                    highest = std::max(highest, int(at(p)));
                  } else if (at(p) == highest) {
                    sum += glm::dvec3(p);
                    count += 1.0;
                  }
                }
          const glm::dvec3 mean = sum / count;
          const glm::ivec3 next(std::lround(mean.x), std::lround(mean.y), std::lround(mean.z));
          const bool stays = next == position;
          position = next;
          if (stays) break;
        }
        if (at(position) >= 128) ends.push_back(glm::vec3(position) + 0.5f - glm::vec3(size) * 0.5f);
      }
  return ends;
}

// Cones strong and weak (tops 200 and 120), in the middle, against faces
// and in a corner, and a flat top, on a background of zeros wide enough
// for windows that read nothing else, in a box no side of which is a
// multiple of 8 or of the strides.
Raster SparseClimberField() {
  const glm::ivec3 tops[] = {{20, 18, 16}, {1, 30, 9}, {41, 2, 30}, {0, 0, 0}, {33, 33, 4}};
  const int heights[] = {200, 200, 120, 180, 150};
  return ClimberFieldRaster(glm::ivec3(43, 37, 34), [&](int x, int y, int z) {
    int value = x >= 8 && x <= 10 && y >= 5 && y <= 6 && z >= 24 && z <= 27 ? 170 : 0;
    for (size_t i = 0; i < std::size(tops); ++i) {
      const int fall = 16 * (std::abs(x - tops[i].x) + std::abs(y - tops[i].y) + std::abs(z - tops[i].z));
      value = std::max(value, heights[i] - fall);
    }
    return static_cast<uint8_t>(value);
  });
}

// Few distinct values scattered at random: windows whose highest value
// sits at many positions of a row, on both of its halves.
Raster TiedClimberField() {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> pick(0, 3);
  const uint8_t values[] = {0, 0, 130, 200};
  return ClimberFieldRaster(glm::ivec3(22, 19, 17), [&](int, int, int) { return values[pick(random)]; });
}

// Kernels whose windows are 3 to 17 voxels wide (a row of more than 16
// is read voxel by voxel), and windows whose last row ends the buffer; on
// the calling thread alone and with a pool's workers joining in.
TEST(PeakClimberTest, RasterClimbsEndWhereThePlainClimbEnds) {
  TaskManager pool;
  pool.Start(3);
  const std::pair<const char*, Raster> fields[] = {{"sparse", SparseClimberField()}, {"tied", TiedClimberField()}};
  for (const auto& [name, field] : fields) {
    for (const float kernel : {1.0f, 2.0f, 5.0f, 8.0f}) {
      const PeakClimber climber = MakeMergeClimber(kernel);
      const std::vector<glm::vec3> plain = PlainClimbEnds(field, int(kernel));
      ASSERT_FALSE(plain.empty()) << name << ", kernel " << kernel;
      EXPECT_EQ(climber.ClimbRaster(field, glm::vec3(0.0f), glm::vec3(1.0f)), plain) << name << ", kernel " << kernel;
      EXPECT_EQ(climber.ClimbRaster(field, glm::vec3(0.0f), glm::vec3(1.0f), &pool, 3), plain)
          << name << ", kernel " << kernel << ", 3 helpers";
    }
  }
}

TEST(PeakClimberTest, OverlapOfTwoObjectsOfRadiusFive) {
  EXPECT_NEAR(PeakClimber::SphereOverlap(6.0f, 5.0f), 0.1161f, 1e-4f);
  EXPECT_NEAR(PeakClimber::SphereOverlap(7.0f, 5.0f), 0.0647f, 1e-4f);
  EXPECT_EQ(PeakClimber::SphereOverlap(0.0f, 5.0f), 1.0f);
  EXPECT_EQ(PeakClimber::SphereOverlap(10.0f, 5.0f), 0.0f);
}

TEST(PeakClimberTest, PositionsSixApartMergeAndSevenApartStayApart) {
  PeakClimber merging = MakeMergeClimber(5.0f);
  const std::vector<glm::vec3> merged = merging.CollectPeaks({glm::vec3(0.0f), glm::vec3(6.0f, 0.0f, 0.0f)});
  ASSERT_EQ(merged.size(), 1u);
  ExpectNear(merged[0], glm::vec3(3.0f, 0.0f, 0.0f), 1e-5f);
  PeakClimber apart = MakeMergeClimber(5.0f);
  EXPECT_EQ(apart.CollectPeaks({glm::vec3(0.0f), glm::vec3(7.0f, 0.0f, 0.0f)}).size(), 2u);
}

// The same ends in projects of other voxel sizes, the kernel of 5 voxels
// being 5 voxel sizes: positions are world positions, so the objects'
// radius is the kernel's 5 voxels in world units too. It was 5 world units
// whatever the voxel: with voxels of 0.25 ends 7 voxels apart merged (and
// balls of 16 voxels apart with them), with voxels of 3 ends 6 apart did
// not.
TEST(PeakClimberTest, EndsMergeAtTheSameNumberOfVoxelsWhateverTheVoxelSize) {
  for (const float voxel : {1.0f, 0.25f, 3.0f, 0.1f}) {
    SCOPED_TRACE(voxel);
    const auto merged = [voxel](float apart) {
      PeakClimber climber(glm::vec3(voxel), glm::vec3(5.0f), 1);
      const glm::vec3 first(10.0f * voxel);
      return climber.CollectPeaks({first, first + glm::vec3(apart * voxel, 0.0f, 0.0f)});
    };
    const std::vector<glm::vec3> six = merged(6.0f);
    ASSERT_EQ(six.size(), 1u);
    ExpectNear(six[0], glm::vec3(13.0f, 10.0f, 10.0f) * voxel, 1e-5f * voxel);
    EXPECT_EQ(merged(7.0f).size(), 2u);
  }
}

TEST(PeakClimberTest, DuplicatesCountAndWeighAndIsolatedPositionsReturnThemselves) {
  PeakClimber climber = MakeMergeClimber(5.0f);
  const glm::vec3 isolated(100.0f, 0.0f, 0.0f);
  // Two ends at 0 (one of them -0) and one at 6: the pair weighs double.
  const std::vector<glm::vec3> peaks =
      climber.CollectPeaks({glm::vec3(0.0f), glm::vec3(-0.0f, 0.0f, 0.0f), glm::vec3(6.0f, 0.0f, 0.0f), isolated});
  ASSERT_EQ(peaks.size(), 2u);
  ExpectNear(peaks[0], glm::vec3(2.0f, 0.0f, 0.0f), 1e-5f);
  ExpectNear(peaks[1], isolated, 0.0f);
}

// Two heavy positions 11 apart each open a group; the light one halfway
// (5.5 from each) overlaps both and pulls both centres towards it.
TEST(PeakClimberTest, APositionWithinReachOfTwoOpenersJoinsBoth) {
  PeakClimber climber = MakeMergeClimber(5.0f);
  const glm::vec3 a(0.0f), b(11.0f, 0.0f, 0.0f), middle(5.5f, 0.0f, 0.0f);
  const std::vector<glm::vec3> peaks = climber.CollectPeaks({a, a, a, b, b, b, middle});
  ASSERT_EQ(peaks.size(), 2u);
  ExpectNear(peaks[0], glm::vec3(5.5f / 4.0f, 0.0f, 0.0f), 1e-5f);
  ExpectNear(peaks[1], glm::vec3(11.0f - 5.5f / 4.0f, 0.0f, 0.0f), 1e-5f);
}

TEST(PeakClimberTest, NoEndsGiveNothingAndFullProgress) {
  PeakClimber climber = MakeMergeClimber(5.0f);
  EXPECT_FLOAT_EQ(climber.GetProgress(), 0.0f);
  EXPECT_TRUE(climber.CollectPeaks({}).empty());
  EXPECT_FLOAT_EQ(climber.GetProgress(), 1.0f);
}

}  // namespace
