// The trace record and its frame lookups: interpolation, clamping at the
// ends and the strict bounds, and the stored bytes.
#include "foundation/pointtracemanager/pointtrace.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"

namespace {

// Checks the frame lookups on small point maps and the record's byte layout. One table of cases
// runs through RunTraceLookup, which sends each to one of three static lookups that all return a
// flag and a position. The two shared points at frames 10 and 20 are chosen so that their midpoint
// has whole coordinates and can be compared exactly.
const glm::vec3 kTracePoint10(1.0f, 2.0f, 3.0f);
const glm::vec3 kTracePoint20(3.0f, 6.0f, 9.0f);
const glm::vec3 kTraceMidpoint(2.0f, 4.0f, 6.0f);

struct TraceLookupCase {
  const char* lookup;
  uint32_t frame;
  // For "at", false means an interpolated position or an empty trace; for the two bounds, it means
  // that no point was found.
  bool exact;
  glm::vec3 position;
};

PointTrace::Lookup RunTraceLookup(const std::string& lookup, const PointTrace::PointMap& points, uint32_t frame) {
  if (lookup == "at") return PointTrace::PositionAtFrame(points, frame);
  if (lookup == "lower") return PointTrace::PositionLowerBoundAtFrame(points, frame);
  // Any name other than "at" and "lower" ends up here, so a misspelt one in the table would
  // silently test the upper bound.
  return PointTrace::PositionUpperBoundAtFrame(points, frame);
}

TEST(PointTraceTest, FrameLookupsInterpolateClampAndBoundStrictly) {
  const PointTrace::PointMap points{{10, kTracePoint10}, {20, kTracePoint20}};
  // At frame 15 the weight is (15 - 10) / (20 - 10) = 0.5. The bounds are strict: "lower" at 20
  // gives frame 10, and at 10 finds nothing. Yet "lower" at 5, before every point, clamps to the
  // first, and at 25 both "at" and "lower" give the last.
  const TraceLookupCase cases[] = {
      {"at", 15, false, kTraceMidpoint},  {"at", 10, true, kTracePoint10},    {"at", 5, true, kTracePoint10},
      {"at", 25, true, kTracePoint20},    {"at", 20, true, kTracePoint20},    {"lower", 15, true, kTracePoint10},
      {"lower", 20, true, kTracePoint10}, {"lower", 10, false, glm::vec3(0)}, {"lower", 5, true, kTracePoint10},
      {"lower", 25, true, kTracePoint20}, {"upper", 10, true, kTracePoint20}, {"upper", 5, true, kTracePoint10},
      {"upper", 20, false, glm::vec3(0)}, {"upper", 15, true, kTracePoint20},
  };
  for (const TraceLookupCase& c : cases) {
    const auto [exact, position] = RunTraceLookup(c.lookup, points, c.frame);
    EXPECT_EQ(exact, c.exact) << c.lookup << " " << c.frame;
    EXPECT_EQ(position, c.position) << c.lookup << " " << c.frame;
  }
}

TEST(PointTraceTest, AnEmptyTraceHasNoPositionAnywhere) {
  for (const char* lookup : {"at", "lower", "upper"}) {
    const auto [exact, position] = RunTraceLookup(lookup, {}, 3);
    EXPECT_FALSE(exact) << lookup;
    EXPECT_EQ(position, glm::vec3(0.0f)) << lookup;
  }
}

TEST(PointTraceTest, TheLastFrameInterpolatesWithUnsignedDifferences) {
  const PointTrace::PointMap points{{0, glm::vec3(0.0f)}, {4294967295u, glm::vec3(2.0f)}};
  // 2147483648 / 4294967295 is about 0.5, so x is about 1. The frame does not fit an int32, so
  // signed differences would give another weight.
  const auto [exact, position] = PointTrace::PositionAtFrame(points, 2147483648u);
  EXPECT_FALSE(exact);
  EXPECT_NEAR(position.x, 1.0f, 1e-6f);
}

TEST(PointTraceTest, TheRecordIsNameThenFramesInOrderAndRoundTrips) {
  // Frame 20 is listed first, but the map sorts by frame, so 10 is written first.
  const PointTrace trace{"Red", {{20, kTracePoint20}, {10, kTracePoint10}}};
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  Serialise(handle, trace);
  const std::string bytes(handle.GetPointerConst(), handle.GetSize());
  // Name length, the three letters, the point count, then a frame and three floats for each of the
  // two points.
  ASSERT_EQ(bytes.size(), 4u + 3u + 4u + 2u * 16u);
  int32_t nameLength = 0;
  uint32_t firstFrame = 0;
  std::memcpy(&nameLength, bytes.data(), 4);
  // The first frame follows 4 + 3 + 4 = 11 bytes and is therefore unaligned, which memcpy allows.
  std::memcpy(&firstFrame, bytes.data() + 11, 4);
  EXPECT_EQ(nameLength, 3);
  EXPECT_EQ(bytes.substr(4, 3), "Red");
  EXPECT_EQ(firstFrame, 10u);
  PointTrace read;
  Deserialise(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), read);
  EXPECT_EQ(read.name, "Red");
  EXPECT_EQ(read.pointMap, trace.pointMap);
}

TEST(PointTraceTest, ColourNamesMatchExactlyAndTheEraserIsNoTrace) {
  EXPECT_EQ(PointTrace::ColorIdByName("Red"), 0);
  EXPECT_EQ(PointTrace::ColorIdByName("Violet"), 6);
  // The eraser gives 7, not the -1 of an unknown name, so a check for -1 alone does not prove that
  // an id belongs to a trace.
  EXPECT_EQ(PointTrace::ColorIdByName("Eraser"), 7);
  EXPECT_EQ(PointTrace::ColorIdByName("red"), -1);
  EXPECT_EQ(PointTrace::ColorIdByName("Pink"), -1);
}

}  // namespace
