#include "foundation/voxels/pyramid/projectblockaccess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/pyramidnumbering.h"

namespace {

// How long an asynchronous fetch lets the loader deliver before it reads
// the block itself.
constexpr auto kLoaderWait = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

Raster ReadSynchronously(ProjectIO::Project& project, int frame, int64_t node) {
  const glm::ivec3 b = project.GetBlockSize();
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  const uint64_t bytes = Raster::GetBytesPerVoxel(type) * static_cast<uint64_t>(b.x) * b.y * b.z *
                             2 + 8;
  return project.GetBlockSynchronous(frame, node, project.GetReserver().Reserve(bytes), true);
}

Raster FetchThroughLoader(ProjectIO::Project& project, int frame, int64_t node) {
  const auto always = [] { return true; };
  Raster raster = project.GetBlock(frame, node, true, always);
  const auto deadline = std::chrono::steady_clock::now() + kLoaderWait;
  while (!raster.Valid() && !project.IsBlockDamaged(frame, node) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    raster = project.GetBlock(frame, node, false, always);
  }
  return raster.Valid() ? raster : ReadSynchronously(project, frame, node);
}

}  // namespace

glm::vec3 GetBlockOffset(ProjectIO::Project project, int frame, int level, int path) {
  if (level <= 0) return glm::vec3(0.0f);
  return glm::vec3(ProjectIO::PyramidNumbering::BlockOffset(project.GetTreeK(),
                                                            project.GetBlockSize(), level, path));
}

Block GetBlockContainingPoint(ProjectIO::Project project, int frame, int level,
                              const glm::vec3& point, bool synchronous) {
  const int k = project.GetTreeK();
  // Points outside the level belong to its border blocks.
  const int64_t node =
      ProjectIO::PyramidNumbering::NodeAtPoint(k, project.GetBlockSize(), level, point);
  Block result;
  result.offset = GetBlockOffset(project, frame, level,
                                 static_cast<int>(ProjectIO::PyramidNumbering::PathWithinLevel(k, node)));
  result.timepoint = frame;
  result.raster = synchronous ? ReadSynchronously(project, frame, node)
                              : FetchThroughLoader(project, frame, node);
  if (!result.raster.Valid()) {
    LOG_ERROR("Block %lld of frame %d could not be read", static_cast<long long>(node), frame);
  }
  return result;
}

namespace ProjectIO {

bool AssembleCustomBlock(Project project, int frame, int level, const glm::vec3& offset,
                         const glm::vec3& size, bool synchronous, const PieceFunction& piece) {
  const glm::vec3 b(project.GetBlockSize());
  if (b.x <= 0 || b.y <= 0 || b.z <= 0) return true;
  const int nx = static_cast<int>(std::floor(size.x / b.x)) + 2;
  const int ny = static_cast<int>(std::floor(size.y / b.y)) + 2;
  const int nz = size.z > 1 ? static_cast<int>(std::floor(size.z / b.z)) + 2 : 1;
  const float scale = static_cast<float>(1 << level);
  const glm::vec3 extent(scale * b.x, scale * b.y, project.GetTreeK() == 8 ? scale * b.z : b.z);
  const glm::vec3 start(glm::ivec3(offset + 0.5f));
  for (int i = 0; i < nz; ++i) {
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nx; ++k) {
        const glm::vec3 sample = start + glm::vec3(k * b.x, j * b.y, i * b.z);
        if (sample.x >= extent.x || sample.y >= extent.y || sample.z >= extent.z) continue;
        const Block block = GetBlockContainingPoint(project, frame, level, sample, synchronous);
        if (!block.raster.Valid()) continue;
        const glm::vec3 pieceStart(glm::ivec3(glm::max(glm::vec3(0.0f), offset - block.offset)));
        const glm::vec3 pieceEnd(
            glm::max(glm::ivec3(glm::min(b, offset + size - block.offset)), glm::ivec3(0)));
        const glm::ivec3 rasterSize = block.raster.GetSize();
        if (glm::any(glm::lessThanEqual(pieceEnd, pieceStart)) ||
            glm::any(glm::lessThan(glm::vec3(rasterSize), pieceEnd))) {
          continue;
        }
        // A whole block is handed over as it is, without a copy.
        const bool whole = pieceStart == glm::vec3(0.0f) && glm::ivec3(pieceEnd) == rasterSize;
        const Raster cropped =
            whole ? block.raster : block.raster.Crop(glm::ivec3(pieceStart), glm::ivec3(pieceEnd - pieceStart));
        if (cropped.Valid() && !piece(block, cropped, pieceStart, pieceEnd, sample)) return false;
      }
    }
  }
  return true;
}

}  // namespace ProjectIO

Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous) {
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  Raster result = Raster::ConstructEmpty(type, glm::ivec3(size));
  if (!result.Valid()) return result;
  FillCustomBlock(result, std::move(project), frame, level, offset, size, synchronous);
  return result;
}

void FillCustomBlock(Raster& result, ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                     const glm::vec3& size, bool synchronous) {
  ProjectIO::AssembleCustomBlock(
      project, frame, level, offset, size, synchronous,
      [&](const Block& block, const Raster& piece, const glm::vec3&, const glm::vec3&,
          const glm::vec3&) {
        result.Place(piece, glm::ivec3(glm::max(block.offset - offset, glm::vec3(0.0f))));
        return true;
      });
}

uint8_t GetMaxValue(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end) {
  const glm::ivec3 size = raster.GetSize();
  const glm::ivec3 from = glm::max(start, glm::ivec3(0));
  const glm::ivec3 to = glm::min(end, glm::ivec3(static_cast<int>(raster.GetScanLineSize()),
                                                size.y, size.z));
  uint8_t maximum = 0;
  if (!raster.Valid()) return maximum;
  for (int z = from.z; z < to.z; ++z) {
    for (int y = from.y; y < to.y; ++y) {
      const uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = from.x; x < to.x; ++x) maximum = std::max(maximum, row[x]);
    }
  }
  return maximum;
}
