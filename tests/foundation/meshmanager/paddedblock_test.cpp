#include "foundation/meshmanager/paddedblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "foundation/voxels/marchingcubes/marchingcubes.h"

namespace {

// A raster of random bytes, so that a voxel taken from the wrong place
// shows.
Raster RandomRaster(Raster::DataType type, const glm::ivec3& size, std::mt19937& random) {
  Raster raster = Raster::ConstructEmpty(type, size);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (uint64_t b = 0; b < raster.GetScanLineSize(); ++b) row[b] = static_cast<uint8_t>(1 + random() % 255);
    }
  }
  return raster;
}

// The padding as a zeroed raster with the block and each valid neighbour's
// slab placed in, cropped out of the neighbour first.
Raster PaddedByPlacing(const Raster& block, const glm::ivec3& blockStart, const PaddedBlock::Neighbours& neighbours) {
  const glm::ivec3 size = block.GetSize();
  Raster padded = Raster::ConstructEmpty(block.GetDataType(), size + glm::ivec3(1) + blockStart);
  padded.Place(block, blockStart);
  for (int direction = 0; direction < 7; ++direction) {
    if (!neighbours[direction].Valid()) continue;
    const NeighbourSlab slab = MarchingCubes::GetNeighbourSlab(size, direction);
    padded.Place(neighbours[direction].Crop(glm::ivec3(0), slab.size), slab.offset + blockStart);
  }
  return padded;
}

void ExpectSameVoxels(const Raster& made, const Raster& expected) {
  ASSERT_TRUE(made.Valid());
  ASSERT_EQ(made.GetSize(), expected.GetSize());
  ASSERT_EQ(made.GetDataType(), expected.GetDataType());
  for (int z = 0; z < expected.GetSize().z; ++z) {
    for (int y = 0; y < expected.GetSize().y; ++y) {
      ASSERT_EQ(0, std::memcmp(made.GetScanLinePtr(y, z), expected.GetScanLinePtr(y, z), expected.GetScanLineSize()))
          << "row y " << y << " z " << z;
    }
  }
}

// Every voxel of the padding comes from where placing the block and its
// neighbours' slabs into a zeroed raster puts it: whichever neighbours are
// there (a missing one, one of another type or one too small for its slab
// leaves a zero layer), with or without zero layers before the block's
// low faces, for one byte a voxel and several.
TEST(PaddedBlockTest, EachVoxelComesFromWherePlacingTheBlockAndItsNeighboursSlabsPutsIt) {
  struct Case {
    const char* name;
    Raster::DataType type;
    glm::ivec3 blockStart;
    // Bit d: neighbour d is there.
    unsigned present;
  };
  const Case cases[] = {
      {"every neighbour", Raster::R8, {0, 0, 0}, 0x7f},
      {"none, at the volume's high corner", Raster::R8, {0, 0, 0}, 0},
      {"zero layers before the low faces", Raster::R8, {1, 1, 1}, 0x7f},
      {"a zero layer before x only, some neighbours", Raster::R16, {1, 0, 0}, 0x15},
      {"zero layers before y and z, the others", Raster::RGB8, {0, 1, 1}, 0x6a},
  };
  const glm::ivec3 size(5, 4, 3);
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster block = RandomRaster(c.type, size, random);
    PaddedBlock::Neighbours neighbours;
    for (int direction = 0; direction < 7; ++direction) {
      if (c.present & (1u << direction)) neighbours[direction] = RandomRaster(c.type, size, random);
    }
    ExpectSameVoxels(PaddedBlock::Make(block, c.blockStart, neighbours),
                     PaddedByPlacing(block, c.blockStart, neighbours));
  }
  // Neighbours the padding cannot take are zero layers, as if not there.
  const Raster block = RandomRaster(Raster::R8, size, random);
  PaddedBlock::Neighbours unusable;
  unusable[0] = RandomRaster(Raster::R16, size, random);
  unusable[1] = RandomRaster(Raster::R8, glm::ivec3(5, 1, 2), random);
  ExpectSameVoxels(PaddedBlock::Make(block, glm::ivec3(0), unusable),
                   PaddedByPlacing(block, glm::ivec3(0), PaddedBlock::Neighbours{}));
  EXPECT_FALSE(PaddedBlock::Make(Raster(), glm::ivec3(0), PaddedBlock::Neighbours{}).Valid());
}

}  // namespace
