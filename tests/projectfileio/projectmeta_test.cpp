#include "projectfileio/projectmeta.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

TEST(ProjectMetaTest, ReadsTheCurrentExperimentsGreyTotalsAndStoresMaskRasters) {
  testing_support::TempFolder folder;
  {
    ProjectIO::DBAccessor created = ProjectIO::DBAccessor::Create(folder / "p.vqg");
    created.PutExperimentValue<uint64_t>("estimatedGrayLevelCh1", 1000);
    created.PutExperimentValue<uint64_t>("estimatedGrayLevelCh3", 24);
    created.PutValue<uint64_t>("estimatedGrayLevelCh2", 5);  // not an experiment key
  }
  ProjectMeta meta((folder / "p.vqg").string());
  ASSERT_TRUE(meta.IsOpen());
  EXPECT_EQ(meta.GetTotalGrayLevelEstimate(), 1024u);

  Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 3, 2));
  mask.GetScanLinePtr(1, 1)[2] = 9;
  ASSERT_TRUE(meta.SetMaskRaster(7, mask));
  const Raster stored = meta.GetDBAccessor().GetRaster("default::roiMask::7", Raster());
  ASSERT_TRUE(stored.Valid());
  EXPECT_EQ(stored.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_EQ(std::memcmp(stored.GetData(), mask.GetData(), mask.GetLength()), 0);
  EXPECT_FALSE(meta.SetMaskRaster(8, Raster()));
}

TEST(ProjectMetaTest, WithoutADatabaseEverythingIsEmpty) {
  testing_support::LogCapture log;
  ProjectMeta none;
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.GetTotalGrayLevelEstimate(), 0u);
  EXPECT_FALSE(none.SetMaskRaster(1, Raster::ConstructEmpty(Raster::R16, glm::ivec3(1))));
}

}  // namespace
