#include "foundation/roimanager/maskcolortable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/voxels/raster/raster.h"

namespace {

// A 256 x 256 RGBA8 map whose texel for id n packs n + 1 in its colour bytes
// and an opaque alpha, so every id has its own colour.
Raster CountingColorMap() {
  Raster map = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 256, 1));
  auto* texels = reinterpret_cast<uint32_t*>(map.GetData());
  for (uint32_t id = 0; id < MaskColorTable::kColorCount; ++id) texels[id] = 0xff000000u | (id + 1);
  return map;
}

TEST(MaskColorTableTest, AMapOfTheRightShapeGivesEveryIdItsTexelAndIdZeroNone) {
  MaskColorTable table;
  ASSERT_TRUE(table.Assign(CountingColorMap()));
  EXPECT_EQ(table.GetCount(), MaskColorTable::kColorCount);
  EXPECT_EQ(table.Get(0), 0u) << "id 0 is the unpainted background";
  EXPECT_EQ(table.Get(1), 0xff000002u);
  EXPECT_EQ(table.Get(256), 0xff000101u) << "the second row of the map";
  EXPECT_EQ(table.Get(65535), 0xff010000u);
  EXPECT_EQ(table.Get(65536), 0u);
  table.Set(0x11223344u, 65536);
  table.Set(0x7f00ff00u, 7);
  EXPECT_EQ(table.Get(7), 0x7f00ff00u);
}

TEST(MaskColorTableTest, HexStringsShowRedGreenBlueAndAnOpaqueAlpha) {
  struct Case {
    uint32_t color;
    const char* hex;
  };
  const Case cases[] = {
      {0x7f00ff00u, "00ff00ff"},  // R 0, G 255, B 0, alpha 127
      {0x00c08010u, "1080c0ff"},  // R 16, G 128, B 192, alpha 0
      {0xffffffffu, "ffffffff"},
  };
  MaskColorTable table;
  ASSERT_TRUE(table.Assign(CountingColorMap()));
  for (const Case& c : cases) {
    table.Set(c.color, 3);
    EXPECT_EQ(table.GetHexString(3), c.hex);
  }
  EXPECT_EQ(table.GetHexString(65536), "");
}

// A map of any other size or type is never read: the table is emptied and
// answers 0, so a short stored map cannot be read past its end.
TEST(MaskColorTableTest, AMapOfAnyOtherShapeEmptiesTheTable) {
  const Raster wrong[] = {
      Raster(),
      Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 128, 1)),
      Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(128, 256, 2)),
      Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(256, 256, 1)),
      Raster::ConstructEmpty(Raster::R16, glm::ivec3(256, 256, 2)),
  };
  for (const Raster& map : wrong) {
    MaskColorTable table;
    ASSERT_TRUE(table.Assign(CountingColorMap()));
    EXPECT_FALSE(table.Assign(map));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Get(1), 0u);
    EXPECT_EQ(table.GetHexString(1), "");
    table.Set(5, 1);
    EXPECT_EQ(table.Get(1), 0u);
  }
}

}  // namespace
