/*
 * Checks how ROIManager keeps undo pairs, mask names and mask colours, and how it thresholds a
 * mask, all without a GL context. The undo and name tests need no project or database. The others
 * share a fixture that writes records into a temporary database first and then passes that
 * database to the code under test, so a record has to be in place before the call that reads it.
 * Thresholding is static and takes its window from that database, not from the fixture's manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/dbaccessor.h"
#include "projects/roimanager.h"
#include "support/freshsettings.h"
#include "support/roiboxproject.h"
#include "support/tempfolder.h"

namespace {

TEST(ROIManagerMasksTest, UndoPairsSkipNoChangesAndRepeatsAndPopNewestFirst) {
  ROIManager roi(nullptr);
  roi.PushUndoIdPair(glm::ivec2(2, 3));
  // Each pair is refused for its own reason: (0, 5) starts at id 0, (4, 4) changes nothing and (2,
  // 3) repeats the newest entry. As no pair starting at 0 is kept, a popped (0, 0) can only mean
  // an empty history.
  const glm::ivec2 ignored[] = {{0, 5}, {4, 4}, {2, 3}};
  for (const glm::ivec2& pair : ignored) {
    roi.PushUndoIdPair(pair);
    EXPECT_EQ(roi.GetUndoIdPairCount(), 1u) << pair.x << "," << pair.y;
  }
  roi.PushUndoIdPair(glm::ivec2(3, 9));
  roi.PushUndoIdPair(glm::ivec2(2, 3));  // equal to an older pair, not the newest
  EXPECT_EQ(roi.PopUndoIdPair(), glm::ivec2(2, 3));
  EXPECT_EQ(roi.PopUndoIdPair(), glm::ivec2(3, 9));
  EXPECT_EQ(roi.PopUndoIdPair(), glm::ivec2(2, 3));
  EXPECT_EQ(roi.PopUndoIdPair(), glm::ivec2(0, 0)) << "an empty history gives (0, 0)";
  roi.PushUndoIdPair(glm::ivec2(1, 2));
  roi.ClearUndoIdPairs();
  EXPECT_EQ(roi.PopUndoIdPair(), glm::ivec2(0, 0));
}

TEST(ROIManagerMasksTest, NamesDefaultToTheIdAndAreStoredPerId) {
  ROIManager roi(nullptr);
  EXPECT_EQ(roi.GetMaskNameByID(12), "12");
  roi.UpdateExistingMaskName(12, "nucleus");
  // The second name replaces the first for the same id, while id 13 still falls back to its
  // number.
  roi.UpdateExistingMaskName(12, "nucleus 2");
  EXPECT_EQ(roi.GetMaskNameByID(12), "nucleus 2");
  EXPECT_EQ(roi.GetMaskNameByID(13), "13");
  EXPECT_EQ(roi.GetMaskID(), 1) << "new strokes paint id 1 until another is chosen";
}

// A manager over a box project with a database of its own.
class ROIManagerMaskStoreTest : public testing::Test {
 protected:
  // The fixture's members are already constructed when this runs, so the setting governs only what
  // the test does afterwards.
  void SetUp() override { ConfigManager::SetBoolVariable("demoMode", false); }
  // The window is found in two steps: one record names the active render, and the other holds that
  // render's window as text. Both are needed, and a later call overwrites the earlier text.
  void PutThreshold(const std::string& text) {
    database_.PutRecord("default::activeRenderer", std::string("ren"));
    database_.PutRecord("default::renders::ren::Vect2::u_threshold", text);
  }

  // The order matters: the database lives in the folder and the manager points to the project, and
  // destruction runs in reverse, so neither outlives what it uses.
  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor database_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
  testing_support::BoxProject project_;
  ROIManager roi_{&project_};
};

TEST_F(ROIManagerMaskStoreTest, InjectionLoadsOnlyAFullSizeColourMap) {
  // One texel per id, 256 x 256 = 65536 in all, which covers every 16-bit mask id.
  Raster map = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 256, 1));
  auto* texels = reinterpret_cast<uint32_t*>(map.GetData());
  texels[0] = 0xffffffffu;
  texels[3] = 0x7f00ff00u;
  database_.PutRecord("default::maskColorMap::1", map);
  roi_.InjectDB(database_);
  // Texel 0 was filled with white, yet id 0 still reads as having no colour.
  EXPECT_EQ(roi_.GetMaskColorByID(0), 0u);
  EXPECT_EQ(roi_.GetMaskColorByID(3), 0x7f00ff00u);
  // The string lists red, green and blue from the lowest byte up, then ff: the stored alpha of 7f
  // does not appear.
  EXPECT_EQ(roi_.GetMaskColorHexStringByID(3), "00ff00ff");

  // A short map is never read past its end: no mask has a colour.
  database_.PutRecord("default::maskColorMap::1", Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 16, 1)));
  // Id 3 would fit in the 4096 texels of this map, so it is the map's size that rules it out. The
  // colours of the earlier injection must not survive either.
  roi_.InjectDB(database_);
  EXPECT_EQ(roi_.GetMaskColorByID(3), 0u);
  EXPECT_EQ(roi_.GetMaskColorHexStringByID(3), "");
}

// The two numbers are natural logarithms of fractions of the type's full scale. A target voxel
// stays when its source value lies between both ends, and becomes 0 otherwise.
TEST_F(ROIManagerMaskStoreTest, ThresholdZeroesTheVoxelsOutsideTheRendersWindow) {
  struct Case {
    const char* threshold;
    Raster::DataType type;
    std::vector<uint16_t> source;
    std::vector<uint16_t> kept;
  };
  // In the third row the ends are 93.8 and e^-0.5 x 255 = 154.7, so 94 and 154 stay while 155 is
  // cleared.
  const Case cases[] = {
      // e^0 of the full scale on both ends: only the top value stays.
      {"0 0", Raster::R16, {0, 100, 65534, 65535}, {0, 0, 0, 7}},
      // e^-1 x 255 = 93.8 to 255.
      {"-1 0", Raster::R8, {50, 93, 94, 255}, {0, 0, 7, 7}},
      {"-1 -0.5", Raster::R8, {94, 154, 155, 255}, {7, 7, 0, 0}},
      // Malformed or partial values leave the mask as it is.
      {"abc", Raster::R16, {0, 65535, 3, 4}, {7, 7, 7, 7}},
      {"0", Raster::R16, {0, 65535, 3, 4}, {7, 7, 7, 7}},
      {"0 0 1", Raster::R8, {0, 255, 3, 4}, {7, 7, 7, 7}},
      {"", Raster::R8, {0, 255, 3, 4}, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    PutThreshold(c.threshold);
    const glm::ivec3 size(2, 2, 1);
    Raster target = Raster::ConstructEmpty(c.type, size);
    Raster source = Raster::ConstructEmpty(c.type, size);
    // Voxel i sits at (i % 2, i / 2), so i = 3 is (1, 1). Going through the scan line pointer
    // avoids assuming that rows are contiguous.
    for (int i = 0; i < 4; ++i) {
      const int x = i % 2, y = i / 2;
      if (c.type == Raster::R8) {
        target.GetScanLinePtr(y)[x] = 7;
        source.GetScanLinePtr(y)[x] = static_cast<uint8_t>(c.source[i]);
      } else {
        reinterpret_cast<uint16_t*>(target.GetScanLinePtr(y))[x] = 7;
        reinterpret_cast<uint16_t*>(source.GetScanLinePtr(y))[x] = c.source[i];
      }
    }
    const Raster result = ROIManager::ThresholdMask(target, source, database_);
    for (int i = 0; i < 4; ++i) {
      const int x = i % 2, y = i / 2;
      const uint16_t value = c.type == Raster::R8 ? result.GetScanLinePtr(y)[x]
                                                  : reinterpret_cast<const uint16_t*>(result.GetScanLinePtr(y))[x];
      EXPECT_EQ(value, c.kept[i]) << "\"" << c.threshold << "\" voxel " << i;
    }
  }
}

// The source is all zeros, which a "0 0" window would clear, so a surviving 7 shows that no
// threshold was applied. The first check has to run before the record is written; in the second
// the window exists, and only the R32 type keeps the mask unchanged.
TEST_F(ROIManagerMaskStoreTest, ThresholdLeavesOtherTypesAndRendersWithoutAWindowAlone) {
  Raster target = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 1, 1));
  reinterpret_cast<uint16_t*>(target.GetData())[1] = 7;
  const Raster source = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 1, 1));
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(ROIManager::ThresholdMask(target, source, database_).GetData())[1], 7)
      << "no threshold record";
  PutThreshold("0 0");
  Raster wide = Raster::ConstructEmpty(Raster::R32, glm::ivec3(4, 1, 1));
  reinterpret_cast<uint32_t*>(wide.GetData())[1] = 7;
  const Raster wideSource = Raster::ConstructEmpty(Raster::R32, glm::ivec3(4, 1, 1));
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(ROIManager::ThresholdMask(wide, wideSource, database_).GetData())[1], 7u);
}

}  // namespace
