/*
 * Works out three metadata values from a project's stored blocks on the worker pool: a hash over
 * the blocks, a histogram and total grey levels. A public function hands a work function to
 * RunInBackground, which runs it under RunGuarded and passes its bool result to the callback. The
 * hash walks the stored blocks of all frames, while the histogram and the grey totals read just
 * node 0 of frame 0, the pyramid's root, and let it stand for the volume. Results are written to
 * the project's database after the blocks have been read, so a failed read leaves that value as it
 * was.
 */
#include "projectfileio/projectestimates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/gtc/packing.hpp>

#include "foundation/voxels/statistics/volumestatistics.h"
#include "misc/littleendian.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/blockhash.h"
#include "projectfileio/pyramidnumbering.h"
#include "taskmanager/guardedcall.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {

namespace {

// Memory for the decoded block is reserved up front from the project's type, channel count and
// block size, and the reservation goes into the read. Callers must test Valid() on the result
// before using it.
Raster ReadStoredBlock(Project& project, int frame, int64_t node) {
  const Raster::DataType type =
      DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  const uint64_t bytes = Raster::GetLengthFor(type, project.GetBlockSize());
  return project.GetBlockSynchronous(frame, node, project.GetReserver().Reserve(bytes), false);
}

// Frames and nodes are visited in ascending order and both records are written after the loop, so
// an unreadable block ends the work with neither key touched.
bool HashBlocks(Project& project) {
  if (!project.Valid()) return false;
  const uint64_t nodes = PyramidNumbering::NodesPerFrame(project.GetTreeK(), project.GetPyramidHeight());
  BlockHash hash;
  for (int frame = 0; frame < project.GetFrameCount(); ++frame) {
    for (uint64_t node = 0; node < nodes; ++node) {
      // Nodes without a stored block are skipped, so they neither enter the hash nor count as a
      // read failure.
      if (!project.DoesBlockExist(frame, static_cast<int64_t>(node))) continue;
      const Raster block = ReadStoredBlock(project, frame, static_cast<int64_t>(node));
      if (!block.Valid()) {
        LOG_ERROR("Block %llu of frame %d cannot be read; the project gets no block hash",
                  static_cast<unsigned long long>(node), frame);
        return false;
      }
      hash.Add(frame, static_cast<int64_t>(node), block);
    }
  }
  DBAccessor db = project.GetDBAccessor();
  const std::string text = hash.GetHash();
  db.PutRecord(std::string("blockHash"), text);
  // A project hash that is already there is kept; the block hash stands in for it just when it is
  // empty.
  if (project.GetProjectHash().empty()) db.PutRecord(std::string("projectHash"), text);
  return true;
}

// The root's voxels that lie inside the volume: the unpadded size scaled
// down by 2 per level along each split axis.
glm::ivec3 RootVoxelsInside(const Project& project, const Raster& root) {
  const int shift = project.GetPyramidHeight();
  const glm::ivec3 unpadded = project.GetUnpaddedImageDimensions();
  // A size of all zeros means the unpadded size is unknown, so the whole root counts as inside.
  if (unpadded == glm::ivec3(0)) return root.GetSize();
  // The division rounds up so that a root voxel partly inside the volume still counts: at height 3
  // a width of 1001 gives (1001 + 7) >> 3 = 126, not 125. A tree of 4 never halves z, so its z is
  // taken unscaled.
  const glm::ivec3 inside((unpadded.x + (1 << shift) - 1) >> shift, (unpadded.y + (1 << shift) - 1) >> shift,
                          project.GetTreeK() == 8 ? (unpadded.z + (1 << shift) - 1) >> shift : unpadded.z);
  return glm::min(inside, root.GetSize());
}

// The bin of one sample; -1 for a NaN one, which has none.
int BinOf(const uint8_t* sample, DataType type) {
  switch (type) {
    case UINT8: return *sample;
    // Samples are little-endian, so the last byte is the highest: 0x1234 lies in memory as 34 12
    // and falls in bin 0x12, which is 18.
    case UINT16: return sample[1];
    case UINT32: return sample[3];
    case FLOAT:
    case HALF_FLOAT: {
      float value;
      if (type == FLOAT) {
        std::memcpy(&value, sample, 4);
      } else {
        uint16_t bits;
        std::memcpy(&bits, sample, 2);
        value = glm::unpackHalf1x16(bits);
      }
      // This test must come before the clamp: clamp passes a NaN through, and converting a NaN to
      // int is undefined.
      if (std::isnan(value)) return -1;
      // The fraction is cut, not rounded: 0.5 gives 127.5 and so bin 127. Negative values land in
      // bin 0, and 1 or more in bin 255.
      return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    }
  }
  return 0;
}

// Counts time point 0 alone and has no check for an earlier histogram, so a repeated call counts
// again and overwrites the record. The bins are vec4, so the channel count must not exceed 4.
bool CountRoot(Project& project) {
  if (!project.Valid()) return false;
  const Raster root = ReadStoredBlock(project, 0, 0);
  if (!root.Valid()) return false;
  const glm::ivec3 inside = RootVoxelsInside(project, root);
  const DataType type = project.GetDataType();
  const int channels = project.GetChannelCount();
  const int sampleSize = Raster::GetSampleSize(root.GetDataType());
  std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
  for (int z = 0; z < inside.z; ++z)
    for (int y = 0; y < inside.y; ++y) {
      const uint8_t* row = root.GetScanLinePtr(y, z);
      for (int x = 0; x < inside.x; ++x)
        for (int c = 0; c < channels; ++c) {
          // Channels are interleaved within a voxel: with 3 channels of 2 bytes, channel 1 of
          // voxel 2 starts at byte (2 * 3 + 1) * 2 = 14 of the row.
          const int bin = BinOf(row + (x * channels + c) * sampleSize, type);
          if (bin >= 0) bins[static_cast<size_t>(bin)][c] += 1.0f;
        }
    }
  project.GetDBAccessor().PutVec4List("estimatedHistogram", bins);
  return true;
}

// One channel's sample as an integer grey value; false for half floats,
// which have no such total.
bool GreyOf(const uint8_t* sample, DataType type, uint64_t& grey) {
  switch (type) {
    case UINT8: grey = *sample; return true;
    case UINT16: {
      uint16_t value;
      std::memcpy(&value, sample, 2);
      grey = value;
      return true;
    }
    case UINT32: {
      uint32_t value;
      std::memcpy(&value, sample, 4);
      grey = value;
      return true;
    }
    case FLOAT: {
      float value;
      std::memcpy(&value, sample, 4);
      // Negative and NaN samples fail the comparison and count as 0, since converting them to an
      // unsigned integer is undefined. Fractions are cut: 2.9 adds 2 and 0.9 adds 0.
      grey = value > 0.0f ? static_cast<uint64_t>(value) : 0;
      return true;
    }
    case HALF_FLOAT: return false;
  }
  return false;
}

// The stored samples' totals, as they always were: every sample of the
// root, floats truncated.
bool StoreStoredGreyTotals(Project& project, const Raster& root, DBAccessor& db) {
  const DataType type = project.GetDataType();
  const int channels = project.GetChannelCount();
  const int sampleSize = Raster::GetSampleSize(root.GetDataType());
  const glm::ivec3 size = root.GetSize();
  uint64_t sums[4] = {0, 0, 0, 0};
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* row = root.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x)
        for (int c = 0; c < channels && c < 4; ++c) {
          uint64_t grey = 0;
          // The type is the same for all samples, so a half-float project fails on its first one
          // and leaves before any total is written.
          if (!GreyOf(row + (x * channels + c) * sampleSize, type, grey)) {
            // Once per project, not once per sample.
            Log(2, "Cannot compute average gray values for half float data.");
            return false;
          }
          sums[c] = VolumeStatistics::SaturatingAdd(sums[c], grey);
        }
    }
  // The root stands for 8^height blocks' worth of voxels; a total too large
  // for 64 bits is stored as the largest one, never wrapped.
  for (int i = 0; i < 4; ++i)
    db.PutUInt64("estimatedGrayLevelCh" + std::to_string(i + 1),
                 VolumeStatistics::ScaleByOctreeVolume(sums[i], project.GetPyramidHeight()));
  return true;
}

// The total in the source's units: each sample of the root's voxels inside
// the volume (padding would count as the source's value of a stored 0)
// mapped, NaN samples (no value) left out, times the finest voxels a root
// voxel stands for (K^height: a tree of 4 splits no z).
void StoreSourceGreyTotal(Project& project, const Raster& root, DBAccessor& db) {
  const DataType type = project.GetDataType();
  const int channels = std::min(static_cast<int>(project.GetChannelCount()), 4);
  const SampleMapping mapping = project.GetSampleMapping();
  const glm::ivec3 inside = RootVoxelsInside(project, root);
  // All channels go into this one sum, unlike the stored totals, which are kept per channel.
  double total = 0.0;
  for (int z = 0; z < inside.z; ++z)
    for (int y = 0; y < inside.y; ++y)
      for (int x = 0; x < inside.x; ++x)
        for (int c = 0; c < channels; ++c) {
          const double stored = VolumeStatistics::ReadVoxelSample(root, {x, y, z}, channels, c, type);
          if (!std::isnan(stored)) total += mapping.ToSource(stored, c);
        }
  std::string bytes(sizeof total, '\0');
  // At height 3 a root voxel stands for 4^3 = 64 finest voxels in a tree of 4 and for 8^3 = 512 in
  // a tree of 8.
  const double perRootVoxel = std::pow(static_cast<double>(project.GetTreeK()), project.GetPyramidHeight());
  LittleEndian::Store(bytes.data(), total * perRootVoxel);
  db.Put(kSourceGreyTotalKey, bytes);
}

// The stored totals and the source total are made independently, so a project that already has the
// first can still gain the second. False also means that nothing was left to do, not just that the
// work failed.
bool SumRootGreyLevels(Project& project) {
  if (!project.Valid() || project.GetBlockSize() == glm::ivec3(0)) return false;
  DBAccessor db = project.GetDBAccessor();
  uint64_t stored = 0;
  const bool storedTotals = db.GetUInt64("estimatedGrayLevelCh1", stored);
  // NaN is how StoredSourceGreyTotal reports a missing record. Projects that keep their source's
  // samples need no second total.
  const bool sourceTotal = !project.StoresSourceSamples() && std::isnan(StoredSourceGreyTotal(db));
  if (storedTotals && !sourceTotal) return false;
  const Raster root = ReadStoredBlock(project, 0, 0);
  if (!root.Valid()) return false;
  // A half-float project stops here, before the source total. Its channel 1 key stays absent, so a
  // later call goes through the same steps again.
  if (!storedTotals && !StoreStoredGreyTotals(project, root, db)) return false;
  if (sourceTotal) StoreSourceGreyTotal(project, root, db);
  return true;
}

// The task keeps the pointer `what`, not a copy of its text, so callers must pass a string that
// outlives the task, such as a literal. The project is held by value, which keeps the handle alive
// while the task runs.
void RunInBackground(const char* what, Project project, bool (*work)(Project&),
                     std::function<void(bool)> done) {
  TaskManager::GetInstance().AddTask([what, project, work, done]() mutable {
    // Starts as false so that `done` reports failure when the work ends without returning a
    // result.
    bool stored = false;
    RunGuarded(what, [&] { stored = work(project); });
    if (done) done(stored);
  });
}

}  // namespace

double StoredSourceGreyTotal(const DBAccessor& db) {
  std::string bytes;
  // The length is checked before Load, which reads eight bytes whatever the string holds.
  if (!db.Get(kSourceGreyTotalKey, bytes) || bytes.size() != sizeof(double))
    return std::numeric_limits<double>::quiet_NaN();
  return LittleEndian::Load<double>(bytes.data());
}

void CreateBlockHash(Project project, std::function<void(bool)> done) {
  RunInBackground("The block hash", std::move(project), &HashBlocks, std::move(done));
}

// `done` receives false when the totals were already present, so a caller cannot take false as
// proof of an error.
void EstimateTotalGrayLevels(Project project, std::function<void(bool)> done) {
  RunInBackground("The grey level estimate", std::move(project), &SumRootGreyLevels, std::move(done));
}

void EstimateHistogram(Project project, std::function<void(bool)> done) {
  RunInBackground("The histogram estimate", std::move(project), &CountRoot, std::move(done));
}

}  // namespace ProjectIO
