// The stored mask colour maps: the default map, recolouring ids, and maps
// of the wrong shape from a damaged or foreign database.
#include "projectfileio/maskcolormap.h"

#include <gtest/gtest.h>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::DBAccessor;

// Looks up an id in row id / 256, column id % 256 and packs the first byte lowest: id 300 is row
// 1, column 44. The fourth byte is widened before its shift because 255 << 24 does not fit a
// signed int.
uint32_t TexelOf(const Raster& map, int id) {
  const uint8_t* texel = map.GetScanLinePtr(id >> 8) + (id & 255) * 4;
  return texel[0] | texel[1] << 8 | texel[2] << 16 | static_cast<uint32_t>(texel[3]) << 24;
}

class MaskColorMapTest : public testing::Test {
 protected:
  // An absent map comes back as the invalid default raster, so a test can ask Valid() whether one
  // was stored.
  Raster Stored(int number) const { return m_db.GetRaster("default::" + ProjectIO::MaskColorMapName(number), Raster()); }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  // Initialised from m_fixture, so it must stay declared after it.
  DBAccessor m_db = m_fixture.Create();
};

TEST(MaskColorMapDefaultTest, TexelOfEachIdHoldsItsEntryOfTheTwentyFourColours) {
  const Raster map = ProjectIO::DefaultMaskColorMap();
  ASSERT_EQ(map.GetDataType(), Raster::RGBA8);
  ASSERT_EQ(map.GetSize(), glm::ivec3(256, 256, 1));
  for (int id = 0; id < 65536; ++id) ASSERT_EQ(TexelOf(map, id), ProjectIO::DefaultMaskColor(id % 24)) << id;
  EXPECT_NE(ProjectIO::DefaultMaskColor(0), ProjectIO::DefaultMaskColor(1));
  EXPECT_EQ(ProjectIO::DefaultMaskColor(23) >> 24, 255u) << "opaque";
}

TEST_F(MaskColorMapTest, UpdateStoresTheDefaultMapThenRecoloursTheListedIds) {
  ASSERT_TRUE(ProjectIO::UpdateMaskColorMap(m_db, "default", {}, {}, 1));
  // The map holds colour 300 % 24 = 12 here, so DefaultMaskColor must itself wrap ids above 23.
  EXPECT_EQ(TexelOf(Stored(1), 300), ProjectIO::DefaultMaskColor(300));
  EXPECT_FALSE(Stored(2).Valid()) << "only the map asked for";

  // Alpha is the map's own; an id without its four bytes keeps its colour.
  ASSERT_TRUE(ProjectIO::UpdateMaskColorMap(m_db, "default", {300, 65535, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, 1));
  const Raster map = Stored(1);
  // Bytes 1, 2 and 3 become red, green and blue from the low end; the 4 is dropped in favour of
  // the map's 0xFF. Id 7 would need bytes 8 to 11, and the list ends at byte 7.
  EXPECT_EQ(TexelOf(map, 300), 0xFF030201u);
  EXPECT_EQ(TexelOf(map, 65535), 0xFF070605u);
  EXPECT_EQ(TexelOf(map, 7), ProjectIO::DefaultMaskColor(7));
  EXPECT_EQ(TexelOf(map, 301), ProjectIO::DefaultMaskColor(301));
}

TEST_F(MaskColorMapTest, AnExperimentThatDoesNotExistGetsNoMap) {
  // The id has all four of its bytes, so the refusal can only come from the experiment's name.
  EXPECT_FALSE(ProjectIO::UpdateMaskColorMap(m_db, "elsewhere", {1}, {1, 2, 3, 4}, 1));
  EXPECT_FALSE(m_db.GetRaster("elsewhere::maskColorMap::1", Raster()).Valid());
}

TEST_F(MaskColorMapTest, AStoredMapOfTheWrongShapeIsConvertedOrReplaced) {
  struct Case {
    Raster::DataType type;
    glm::ivec3 size;
    bool keepsRed;  // an RGB map of the right size is taken with opaque alpha
  };
  for (const Case& c : {Case{Raster::RGB8, {256, 256, 1}, true}, Case{Raster::RGBA8, {16, 16, 1}, false},
                        Case{Raster::R16, {256, 256, 1}, false}, Case{Raster::RGBA8, {256, 256, 2}, false}}) {
    Raster odd = Raster::ConstructEmpty(c.type, c.size);
    // 99 is 0x63: the RGB map keeps it as the red of id 0, while the other shapes must lose it to
    // the default colour.
    odd.GetScanLinePtr(0)[0] = 99;
    m_db.PutValue("default::maskColorMap::3", odd);
    ASSERT_TRUE(ProjectIO::UpdateMaskColorMap(m_db, "default", {}, {}, 3));
    const Raster map = Stored(3);
    ASSERT_EQ(map.GetDataType(), Raster::RGBA8);
    ASSERT_EQ(map.GetSize(), glm::ivec3(256, 256, 1));
    EXPECT_EQ(TexelOf(map, 0), c.keepsRed ? 0xFF000063u : ProjectIO::DefaultMaskColor(0)) << c.type;
    EXPECT_EQ(TexelOf(map, 1), c.keepsRed ? 0xFF000000u : ProjectIO::DefaultMaskColor(1)) << c.type;
  }
  EXPECT_NE(m_log.Text().find("is not a 256 x 256 RGBA map"), std::string::npos);
}

}  // namespace
