/*
 * Copies a voxel block into a larger raster that adds leading zero layers and one trailing layer
 * on each axis. Make first settles, for the four mixes of upper y and upper z, which rasters feed
 * a row, then writes the rows one by one. SourcesOf turns a mix into forward directions, and
 * Usable decides whether the raster found there can serve or its voxels become zero.
 */
#include "foundation/meshmanager/paddedblock.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "misc/hugepages.h"

namespace {

// The forward direction of an upper side on each axis set (x = 1, y = 2,
// z = 4), as MarchingCubes numbers them; -1 for no upper side.
constexpr int kDirectionOfAxes[8] = {-1, 0, 1, 3, 2, 4, 5, 6};

}  // namespace

// A negative direction means the voxels lie in the block, which is returned untested. Null tells
// the caller to write zeros.
const Raster* PaddedBlock::Usable(const Raster& neighbour, const Raster& block, int direction) {
  if (direction < 0) return &block;
  const NeighbourSlab slab = MarchingCubes::GetNeighbourSlab(block.GetSize(), direction);
  const glm::ivec3 size = neighbour.GetSize();
  const bool holds = slab.size.x <= size.x && slab.size.y <= size.y && slab.size.z <= size.z;
  return neighbour.Valid() && neighbour.GetDataType() == block.GetDataType() && holds ? &neighbour : nullptr;
}

PaddedBlock::RowSources PaddedBlock::SourcesOf(const Raster& block, const Neighbours& neighbours, bool upperY,
                                               bool upperZ) {
  const int axes = (upperY ? 2 : 0) | (upperZ ? 4 : 0);
  // With upperY alone, axes is 2: the inside voxels look up entry 2, direction 1, and the last
  // voxel entry 3, direction 3.
  auto sourceOf = [&](int withX) {
    const int direction = kDirectionOfAxes[axes | withX];
    return Usable(direction < 0 ? block : neighbours[static_cast<size_t>(direction)], block, direction);
  };
  return {sourceOf(0), sourceOf(1)};
}

Raster PaddedBlock::Make(const Raster& block, const glm::ivec3& blockStart, const Neighbours& neighbours) {
  if (!block.Valid()) return Raster();
  const glm::ivec3 size = block.GetSize();
  const glm::ivec3 paddedSize = size + glm::ivec3(1) + blockStart;
  const uint64_t length = Raster::GetLengthFor(block.GetDataType(), paddedSize);
  // Rows are written straight into this room, so each one must be filled to its aligned end.
  std::shared_ptr<uint8_t[]> data(AllocateOnHugePages(length), [](uint8_t* room) { std::free(room); });
  if (!data) return Raster();
  Raster padded = Raster::ConstructFromData(block.GetDataType(), paddedSize, std::move(data));
  const uint64_t voxel = block.GetBytesPerVoxel();
  const uint64_t inside = voxel * static_cast<uint64_t>(size.x);
  const uint64_t start = voxel * static_cast<uint64_t>(blockStart.x);
  // With 4 voxels of 2 bytes and blockStart.x 1, start is 2, inside 8 and end 12; bytes from 12 to
  // row are alignment.
  const uint64_t end = start + inside + voxel;
  const uint64_t row = padded.GetScanLineSizeAligned();
  // Copies `bytes` of row (y, z) of `source` to `out`, or zeroes them
  // without a source.
  auto fill = [](uint8_t* out, const Raster* source, int y, int z, uint64_t bytes) {
    if (source != nullptr) {
      std::memcpy(out, source->GetScanLinePtr(y, z), bytes);
    } else {
      std::memset(out, 0, bytes);
    }
  };
  // Where the rows come from, by whether they lie in the upper y and z
  // layers, found once and not for each row.
  RowSources sources[2][2];
  for (int upperY = 0; upperY < 2; ++upperY) {
    for (int upperZ = 0; upperZ < 2; ++upperZ) sources[upperY][upperZ] = SourcesOf(block, neighbours, upperY, upperZ);
  }
  for (int z = 0; z < paddedSize.z; ++z) {
    for (int y = 0; y < paddedSize.y; ++y) {
      uint8_t* out = padded.GetScanLinePtr(y, z);
      const int sourceY = y - blockStart.y;
      const int sourceZ = z - blockStart.z;
      // Must come before the source lookup, since a negative row exists in no source.
      if (sourceY < 0 || sourceZ < 0) {
        std::memset(out, 0, row);
        continue;
      }
      const bool upperY = sourceY == size.y;
      const bool upperZ = sourceZ == size.z;
      const RowSources& from = sources[upperY][upperZ];
      // A neighbour touches the block with its layer 0. With size.y 128 and blockStart.y 1, y 129
      // gives sourceY 128, read from row 0.
      const int fromY = upperY ? 0 : sourceY;
      const int fromZ = upperZ ? 0 : sourceZ;
      std::memset(out, 0, start);
      fill(out + start, from.inside, fromY, fromZ, inside);
      fill(out + start + inside, from.upper, fromY, fromZ, voxel);
      std::memset(out + end, 0, row - end);
    }
  }
  return padded;
}
