#include "projectfileio/projectrepair.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfilereader.h"
#include "projectfixture.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::ProjectFileReader;
using testing_support::FaultStorage;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;

using testing_support::SameBytes;

// A damaged trailer and one damaged record marker: the index is gone and
// the scan must step past node 5's record to find the ones after it.
void DamageTrailerAndAMarker(const ProjectFixture& fixture) {
  ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(fixture.Path()));
  const uint64_t record = reader.GetIndex().RecordOffset(0, 5);
  reader.Close();
  fixture.FlipByte(fixture.Size() - 2);
  fixture.FlipByte(record);
}

TEST(ProjectRepairTest, TheRebuiltIndexIsAppendedAndEveryByteStays) {
  testing_support::LogCapture log;
  ProjectFixture fixture(ProjectSpec{8, 1, 1});
  DamageTrailerAndAMarker(fixture);
  const std::string before = fixture.Bytes();
  std::string error;
  ASSERT_TRUE(ProjectIO::RepairProjectFile(fixture.Path(), error)) << error;
  const std::string after = fixture.Bytes();
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(fixture.Path()));
  EXPECT_FALSE(reader.WasRecovered());
  // The block the finished file stored and the scan could not find stays
  // lost; the empty one stays empty.
  for (int64_t node = 0; node < 9; ++node) {
    const Raster block = reader.ReadBlock(0, node, {});
    EXPECT_EQ(reader.IsBlockLost(0, node), node == 5) << node;
    if (node != 5) {
      EXPECT_TRUE(SameBytes(block, fixture.Expected(0, node))) << node;
    }
  }
  // Nothing left to repair.
  ASSERT_TRUE(ProjectIO::RepairProjectFile(fixture.Path(), error));
  EXPECT_EQ(fixture.Bytes(), after);
}

// The repair's steps learnt from one run, then each made to fail in turn
// (once, as a crash followed by a power cut, and as a short write): the
// file always holds its bytes as before, or is repaired.
TEST(ProjectRepairTest, ARepairFailingAtAnyStepLeavesTheFileIntact) {
  testing_support::LogCapture log;
  uint64_t steps = 0;
  {
    ProjectFixture fixture(ProjectSpec{8, 1, 1});
    DamageTrailerAndAMarker(fixture);
    FaultStorage counting(NQ::Storage::Disk());
    std::string error;
    ASSERT_TRUE(ProjectIO::RepairProjectFile(fixture.Path(), error, counting));
    steps = counting.GetCount(FaultStorage::Operation::kAnyStep);
  }
  ASSERT_GE(steps, 3u);
  enum Fault { kFail, kCrash, kShortWrite };
  for (Fault fault : {kFail, kCrash, kShortWrite}) {
    for (uint64_t step = 1; step <= (fault == kShortWrite ? 1 : steps); ++step) {
      SCOPED_TRACE(testing::Message() << "fault " << fault << " at step " << step);
      ProjectFixture fixture(ProjectSpec{8, 1, 1});
      DamageTrailerAndAMarker(fixture);
      const std::string before = fixture.Bytes();
      FaultStorage faults(NQ::Storage::Disk());
      if (fault == kFail) faults.FailNth(FaultStorage::Operation::kAnyStep, step);
      if (fault == kCrash) faults.CrashAtStep(step);
      if (fault == kShortWrite) faults.ShortWriteNth(1);
      std::string error;
      const bool repaired = ProjectIO::RepairProjectFile(fixture.Path(), error, faults);
      if (fault == kCrash) faults.PowerCut();
      const std::string after = fixture.Bytes();
      EXPECT_EQ(after.substr(0, before.size()), before);
      if (!repaired) {
        EXPECT_EQ(after, before);
      }
      ProjectFileReader reader;
      ASSERT_TRUE(reader.Open(fixture.Path()));
      EXPECT_TRUE(SameBytes(reader.ReadBlock(0, 6, {}), fixture.Expected(0, 6)));
    }
  }
}

}  // namespace
