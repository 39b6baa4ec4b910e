#include "foundation/voxels/statistics/maskstatscalculator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include <glm/common.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/statistics/maskidlookup.h"
#include "foundation/roimanager/roirecordstore.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/maskoctreereader.h"

namespace {

// pi^(1/3): with it, a ball's sphericity is 1.
constexpr double kMaskStatsSphericityScale = 1.4645918875615231;
constexpr size_t kMaskIdCount = 65536;

// The cube corners around a voxel, in the order of the case index bits.
constexpr std::array<glm::ivec3, 8> kMaskStatsCorners = {glm::ivec3(0, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(1, 1, 0),
                                                         glm::ivec3(1, 0, 0), glm::ivec3(0, 0, 1), glm::ivec3(0, 1, 1),
                                                         glm::ivec3(1, 1, 1), glm::ivec3(1, 0, 1)};
// The corners beyond the region's upper x, y and z face of a cube there.
constexpr std::array<uint8_t, 3> kMaskStatsUpperFaceCorners = {0b11001100, 0b01100110, 0b11110000};

// The corner of kMaskStatsCorners at an offset of 0 or 1 per axis.
size_t MaskStatsCornerAt(const glm::ivec3& offset) {
  constexpr std::array<uint8_t, 8> kByOffset = {0, 3, 1, 2, 4, 7, 5, 6};  // x + 2y + 4z
  return kByOffset[static_cast<size_t>(offset.x + 2 * offset.y + 4 * offset.z)];
}

// The corners of the cube one voxel lower by `shift` (0 or 1 per axis)
// than the cube of `corners`: those it shares with it, 0 for the others,
// which lie before the region's lower faces.
std::array<uint16_t, 8> MaskStatsShiftedCube(const std::array<uint16_t, 8>& corners, const glm::ivec3& shift) {
  std::array<uint16_t, 8> shifted{};
  for (size_t k = 0; k < shifted.size(); ++k) {
    const glm::ivec3 offset = kMaskStatsCorners[k] - shift;
    if (glm::all(glm::greaterThanEqual(offset, glm::ivec3(0)))) shifted[k] = corners[MaskStatsCornerAt(offset)];
  }
  return shifted;
}

// The min, max, sum, mean, sum of squares and variance of channel k.
std::array<double*, 6> MaskStatsChannelFields(MaskStat& stat, int channel) {
  switch (channel) {
    case 0:
      return {&stat.minR, &stat.maxR, &stat.sumR, &stat.meanR, &stat.sumSqrsR, &stat.varianceR};
    case 1:
      return {&stat.minG, &stat.maxG, &stat.sumG, &stat.meanG, &stat.sumSqrsG, &stat.varianceG};
    case 2:
      return {&stat.minB, &stat.maxB, &stat.sumB, &stat.meanB, &stat.sumSqrsB, &stat.varianceB};
    default:
      return {&stat.minA, &stat.maxA, &stat.sumA, &stat.meanA, &stat.sumSqrsA, &stat.varianceA};
  }
}

// Rows of a raster are padded to 4 bytes: a block of odd width has one
// unused id at the end of each row.
uint16_t MaskIdAt(const Raster& mask, const glm::ivec3& voxel) {
  return reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(voxel.y, voxel.z))[voxel.x];
}

bool InsideMask(const Raster& mask, const glm::ivec3& voxel) {
  return glm::all(glm::greaterThanEqual(voxel, glm::ivec3(0))) && glm::all(glm::lessThan(voxel, mask.GetSize()));
}

// The ids at the eight corners of the cube from `voxel` (in the order of
// kMaskStatsCorners) when the whole cube lies inside the mask block (a
// valid raster), read straight from its rows; false, with nothing read,
// otherwise.
bool InteriorCorners(const Raster& mask, const glm::ivec3& voxel, std::array<uint16_t, 8>& corners) {
  const glm::ivec3 size = mask.GetSize();
  if (glm::any(glm::lessThan(voxel, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(voxel + 1, size))) {
    return false;
  }
  const size_t dy = mask.GetScanLineSizeAligned() / sizeof(uint16_t);
  const size_t dz = dy * static_cast<size_t>(size.y);
  const uint16_t* p = reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(voxel.y, voxel.z)) + voxel.x;
  corners = {p[0], p[dy], p[dy + 1], p[1], p[dz], p[dz + dy], p[dz + dy + 1], p[dz + 1]};
  return true;
}


// The mask voxel coordinate of a full-resolution coordinate along one axis,
// for a mask block starting at `origin` with `scale` mask voxels per voxel.
int MaskCoordinate(int voxel, float origin, float scale) {
  return static_cast<int>((static_cast<float>(voxel) - origin) * scale);
}

// The ids of a part of `size` full-resolution voxels from `partOrigin`, read
// from a coarser mask block at `origin` with `scale` mask voxels per voxel;
// 0 where the block does not reach.
Raster FullResolutionIds(const Raster& mask, const glm::vec3& origin, const glm::vec3& scale,
                         const glm::ivec3& partOrigin, const glm::ivec3& size) {
  Raster ids = Raster::ConstructEmpty(Raster::R16, size);
  if (!ids.Valid()) return ids;
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(ids.GetScanLinePtr(y, z));
      for (int x = 0; x < size.x; ++x) {
        const glm::ivec3 voxel = partOrigin + glm::ivec3(x, y, z);
        const glm::ivec3 at(MaskCoordinate(voxel.x, origin.x, scale.x), MaskCoordinate(voxel.y, origin.y, scale.y),
                            MaskCoordinate(voxel.z, origin.z, scale.z));
        if (InsideMask(mask, at)) row[x] = MaskIdAt(mask, at);
      }
    }
  return ids;
}

// The rows of a mask block a cube from row (y, z) reads: its own, the next
// in y, the next in z and the next in both; `here` is null when row (y, z)
// lies outside the block, the other three when the cube does.
struct MaskRows {
  const uint16_t* here = nullptr;
  const uint16_t* nextY = nullptr;
  const uint16_t* nextZ = nullptr;
  const uint16_t* nextYZ = nullptr;

  // The mask column under part column `x`, from `columns` (the mask column
  // of each part column, -1 outside the block); -1 when this row is outside.
  int ColumnAt(const std::vector<int>& columns, int x) const {
    return here != nullptr ? columns[static_cast<size_t>(x)] : -1;
  }
  // The id under part column `x`; 0 outside the block.
  uint16_t IdAt(const std::vector<int>& columns, int x) const {
    const int column = ColumnAt(columns, x);
    return column >= 0 ? here[column] : uint16_t{0};
  }

  // True when the cube from `column` (whose next column is inside the
  // block) has one id at all eight corners.
  bool UniformCube(int column) const {
    if (nextYZ == nullptr) return false;
    const uint16_t id = here[column];
    return here[column + 1] == id && nextY[column] == id && nextY[column + 1] == id && nextZ[column] == id &&
           nextZ[column + 1] == id && nextYZ[column] == id && nextYZ[column + 1] == id;
  }
};

MaskRows MaskRowsAt(const Raster& mask, int y, int z) {
  MaskRows rows;
  if (!mask.Valid()) return rows;
  const glm::ivec3 size = mask.GetSize();
  if (y < 0 || z < 0 || y >= size.y || z >= size.z) return rows;
  const auto row = [&](int ry, int rz) { return reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(ry, rz)); };
  rows.here = row(y, z);
  if (y + 1 < size.y && z + 1 < size.z) {
    rows.nextY = row(y + 1, z);
    rows.nextZ = row(y, z + 1);
    rows.nextYZ = row(y + 1, z + 1);
  }
  return rows;
}

// Exact sums for 8- and 16-bit samples, doubles for the others.
template <typename T>
using MaskStatsSum = std::conditional_t<std::is_integral_v<T> && sizeof(T) <= 2, int64_t, double>;

// The sums of one id's voxels over one block part, gathered without a
// division per voxel and folded into its result when the part ends.
// Samples are summed less the id's first sample in the part, so the sum
// of squares keeps its precision.
template <typename T>
class PartSums {
 public:
  using Sum = MaskStatsSum<T>;

  explicit PartSums(int channels) : m_channels(channels) {}

  // The slot of result `result`, made (from the voxel's `samples`) when
  // the part meets the result first.
  int Slot(size_t result, const T* samples) {
    if (m_slotByResult.size() <= result) m_slotByResult.resize(result + 1, -1);
    int32_t& slot = m_slotByResult[result];
    if (slot < 0) {
      slot = static_cast<int32_t>(m_slots.size());
      IdSums made;
      made.result = result;
      for (int c = 0; c < m_channels; ++c) {
        Channel& channel = made.channels[c];
        if constexpr (std::is_floating_point_v<T>) {
          // A NaN or infinite shift would spoil every finite sample's sum.
          channel.shift = std::isfinite(samples[c]) ? static_cast<Sum>(samples[c]) : Sum{0};
          channel.min = std::numeric_limits<T>::infinity();
          channel.max = -std::numeric_limits<T>::infinity();
        } else {
          channel.shift = static_cast<Sum>(samples[c]);
          channel.min = channel.max = samples[c];
        }
      }
      m_slots.push_back(made);
    }
    return slot;
  }

  size_t ResultOf(int slot) const { return m_slots[static_cast<size_t>(slot)].result; }

  // Adds the voxels [x0, x1) of row (y, z), all of the slot's id, whose
  // samples (N to a voxel) start at `samples`.
  template <int N>
  void AddRun(int slot, const T* samples, int x0, int x1, int y, int z) {
    IdSums& s = m_slots[static_cast<size_t>(slot)];
    const int64_t length = x1 - x0;
    s.count += static_cast<uint64_t>(length);
    s.x += length * (x0 + x1 - 1) / 2;
    s.y += length * y;
    s.z += length * z;
    if constexpr (N > 0) {
      std::array<Sum, N> sum{}, squares{}, shift{};
      std::array<T, N> low{}, high{};
      std::array<uint64_t, N> valued{};
      for (int c = 0; c < N; ++c) {
        shift[c] = s.channels[c].shift;
        low[c] = s.channels[c].min;
        high[c] = s.channels[c].max;
        valued[c] = static_cast<uint64_t>(length);
      }
      for (int64_t i = 0; i < length; ++i) {
        for (int c = 0; c < N; ++c) {
          const T v = samples[i * N + c];
          if constexpr (std::is_floating_point_v<T>) {
            // A NaN sample holds no value: the voxel is the mask's, its
            // intensity none of the channel's statistics.
            if (std::isnan(v)) {
              --valued[c];
              continue;
            }
          }
          const Sum d = static_cast<Sum>(v) - shift[c];
          sum[c] += d;
          squares[c] += d * d;
          low[c] = std::min(low[c], v);
          high[c] = std::max(high[c], v);
        }
      }
      for (int c = 0; c < N; ++c) {
        s.channels[c].count += valued[c];
        s.channels[c].sum += sum[c];
        s.channels[c].squares += squares[c];
        s.channels[c].min = low[c];
        s.channels[c].max = high[c];
      }
    }
  }

  // Adds every slot to its result: counts, volumes, positions (part voxel
  // (x, y, z) lies at base + (x, y, z) in the region) and Chan's merge of
  // the channels' means and sums of squared deviations.
  void FoldInto(std::vector<MaskStat>& results, std::vector<MaskStatValueCounts>& valueCounts, int channels,
                const glm::ivec3& base, const glm::dvec3& centre, double voxelVolume) const {
    for (const IdSums& s : m_slots) {
      MaskStat& stat = results[s.result];
      const double n = static_cast<double>(s.count);
      stat.voxelCount += s.count;
      stat.voxelVolumes += n * voxelVolume;
      const auto count = static_cast<int64_t>(s.count);
      stat.voxelPositionsFromCenterSum +=
          glm::dvec3(static_cast<double>(s.x + count * base.x), static_cast<double>(s.y + count * base.y),
                     static_cast<double>(s.z + count * base.z)) -
          n * centre;
      if (channels == 0) continue;
      stat.numChannels = channels;
      MaskStatValueCounts& values = valueCounts[s.result];
      for (int c = 0; c < channels; ++c) {
        MergeChannel(stat, c, values[c], s.channels[c]);
        values[c] += s.channels[c].count;
      }
    }
  }

 private:
  struct Channel {
    uint64_t count = 0;  // samples holding a value
    Sum shift = 0;
    Sum sum = 0;
    Sum squares = 0;
    T min{};
    T max{};
  };
  struct IdSums {
    size_t result = 0;
    uint64_t count = 0;
    int64_t x = 0, y = 0, z = 0;
    std::array<Channel, 4> channels{};
  };

  // The sum of squared deviations from the part's mean: squares - sum^2 / n,
  // exact but for the last division when the sums are integers.
  static double Deviations(const Channel& channel, uint64_t count) {
    if constexpr (std::is_integral_v<Sum>) {
      const auto n = static_cast<int64_t>(count);
      const int64_t q = channel.sum / n;
      const int64_t r = channel.sum % n;
      const int64_t whole = channel.squares - q * q * n - 2 * q * r;
      return static_cast<double>(static_cast<long double>(whole) -
                                 static_cast<long double>(r) * static_cast<long double>(r) / n);
    } else {
      // An infinite sample leaves no finite deviation: NaN, not 0.
      const double deviations = channel.squares - channel.sum * channel.sum / static_cast<double>(count);
      return std::isnan(deviations) ? deviations : std::max(0.0, deviations);
    }
  }

  // Merges the part's samples holding a value into the channel's `before`
  // such samples so far.
  static void MergeChannel(MaskStat& stat, int c, uint64_t before, const Channel& channel) {
    if (channel.count == 0) return;
    const std::array<double*, 6> f = MaskStatsChannelFields(stat, c);
    const double n = static_cast<double>(channel.count);
    const double sum = static_cast<double>(channel.shift * static_cast<Sum>(channel.count) + channel.sum);
    const double deviations = Deviations(channel, channel.count);
    if (before == 0) {
      *f[0] = static_cast<double>(channel.min);
      *f[1] = static_cast<double>(channel.max);
      *f[2] = sum;
      *f[3] = sum / n;
      *f[4] = deviations;
      return;
    }
    const double m = static_cast<double>(before);
    const double delta = sum / n - *f[3];
    *f[0] = std::min(*f[0], static_cast<double>(channel.min));
    *f[1] = std::max(*f[1], static_cast<double>(channel.max));
    *f[2] += sum;
    *f[3] = *f[2] / (m + n);
    *f[4] += deviations + delta * delta * (m * n / (m + n));
  }

  int m_channels;
  std::vector<int32_t> m_slotByResult;
  std::vector<IdSums> m_slots;
};

}  // namespace

MaskStatsCalculator::MaskStatsCalculator(ProjectIO::Project project) : m_project(std::move(project)) {}

MaskStatsCalculator::~MaskStatsCalculator() = default;

MaskStatsCalculator::MaskStatsCalculator(const MaskStatsCalculator& other) { *this = other; }

MaskStatsCalculator& MaskStatsCalculator::operator=(const MaskStatsCalculator& other) {
  if (this == &other) return *this;
  m_project = other.m_project;
  m_status = other.m_status.load();
  m_numVoxelsProcessed = other.m_numVoxelsProcessed.load();
  m_totalVoxelCount = other.m_totalVoxelCount.load();
  m_frameProgress = other.m_frameProgress.load();
  m_results = other.m_results;
  m_valueCounts = other.m_valueCounts;
  m_caseAreas = other.m_caseAreas;
  m_resultIndexById = other.m_resultIndexById;
  m_tableTimepoint = other.m_tableTimepoint;
  m_voxelVolume = other.m_voxelVolume;
  m_isStereology = other.m_isStereology;
  return *this;
}

bool MaskStatsCalculator::Calculate(const std::string& name, bool wholeProject, int roi) {
  MaskStatsStatus idle = MaskStatsStatus::Idle;
  if (!m_status.compare_exchange_strong(idle, MaskStatsStatus::Running)) return false;
  if (!m_project.Valid()) {
    LOG_ERROR("Mask statistics refused: the project is not open");
    m_status = MaskStatsStatus::Stopped;
    return false;
  }
  ProjectIO::MaskOctreeReader reader;
  // A missing file is a project without a painted mask; one that does not
  // read would pass for an empty mask.
  if (!reader.Init(m_project, m_project.GetDataType(), m_project.GetChannelCount(), m_project.GetBlockSize(),
                   m_project.GetFrameCount(), m_project.GetPyramidHeight()) &&
      !reader.IsEditable()) {
    LOG_ERROR("Mask statistics refused: the mask file %s is broken", m_project.GetPathToVqkFile().string().c_str());
    m_status = MaskStatsStatus::Stopped;
    return false;
  }
  const glm::ivec3 dimensions = m_project.GetProjectDimensionsInUnitVoxels();
  Region region;
  if (wholeProject) {
    // The image, not the blocks' padding past it.
    const glm::ivec3 image = m_project.GetUnpaddedImageDimensions();
    region.end = image != glm::ivec3(0) ? image : dimensions;
  } else if (!RoiRecordStore(m_project.GetDBAccessor()).HasBox(roi)) {
    LOG_ERROR("Mask statistics of ROI %d refused: the project has no box stored for it", roi);
    m_status = MaskStatsStatus::Stopped;
    return false;
  } else {
    // The ROI corners are voxels from the volume's centre.
    const glm::vec3 a = glm::trunc(m_project.GetMinROIPoint(name, roi));
    const glm::vec3 b = glm::trunc(m_project.GetMaxROIPoint(name, roi));
    region.start = glm::ivec3(glm::min(a, b) + glm::vec3(dimensions) / 2.0f);
    region.end = region.start + glm::ivec3(glm::abs(a - b));
  }
  const glm::ivec3 size = region.end - region.start;
  region.centre = glm::vec3((glm::dvec3(size) - 1.0) / 2.0);
  m_totalVoxelCount = static_cast<uint64_t>(std::max(size.x, 0)) * static_cast<uint64_t>(std::max(size.y, 0)) *
                      static_cast<uint64_t>(std::max(size.z, 0));
  const glm::vec3 voxelSize = m_project.GetVoxelSize();
  m_voxelVolume = static_cast<double>(voxelSize.x) * voxelSize.y * voxelSize.z;
  const std::unique_ptr<CaseAreaTable> areas = MarchingCubes::BuildCaseAreaTable(voxelSize);
  m_caseAreas.assign(areas->begin(), areas->end());

  const int frames = m_project.GetFrameCount();
  bool result = true;
  for (int frame = 0; frame < frames; ++frame) {
    m_frameProgress = static_cast<double>(frame) * (1.0 / frames);
    // Any stored block makes a frame masked: a mask built from labels
    // stores only the blocks that hold an id, and a small region may leave
    // no id in the root block.
    if (!reader.HasBlocksInFrame(frame)) continue;
    result = CalculateFrame(reader, frame, region) && result;
    if (m_numVoxelsProcessed != m_totalVoxelCount) {
      if (m_status.exchange(MaskStatsStatus::Stopped) != MaskStatsStatus::Stopped) {
        LOG_WARNING("Mask statistics visited %llu of the %llu voxels of frame %d; the calculation stops.",
                    static_cast<unsigned long long>(m_numVoxelsProcessed.load()),
                    static_cast<unsigned long long>(m_totalVoxelCount.load()), frame);
      }
      return false;
    }
    m_numVoxelsProcessed = 0;
  }
  ToSourceUnits(m_project.GetSampleMapping());
  MaskStatsStatus running = MaskStatsStatus::Running;
  m_status.compare_exchange_strong(running, MaskStatsStatus::Finished);
  return result;
}

bool MaskStatsCalculator::CalculateFrame(ProjectIO::MaskOctreeReader& reader, int frame, const Region& region) {
  bool processed = true;
  MaskIdLookup neighbours(reader, frame, m_project.GetPyramidHeight(), m_project.GetProjectDimensionsInUnitVoxels(),
                          m_project.GetTreeK(), m_project.GetPyramidHeight());
  ProjectIO::AssembleCustomBlock(
      m_project, frame, m_project.GetPyramidHeight(), glm::vec3(region.start), glm::vec3(region.end - region.start),
      true,
      [&](const Block& block, const Raster& piece, const glm::vec3& start, const glm::vec3& end, const glm::vec3& sample) {
        processed =
            ProcessBlock(reader, neighbours, block, piece, glm::ivec3(start), glm::ivec3(end), sample, region);
        return processed;
      });
  RefreshDerivedValues();
  return processed;
}

bool MaskStatsCalculator::ProcessBlock(ProjectIO::MaskOctreeReader& reader, MaskIdLookup& neighbours,
                                       const Block& block, const Raster& part, const glm::ivec3& start,
                                       const glm::ivec3& end, const glm::vec3& sample, const Region& region) {
  const int height = m_project.GetPyramidHeight();
  int level = height;
  const ProjectIO::MaskBlock mask = reader.GetBlockByPoint(block.timepoint, level, sample);
  if (mask.damaged) {
    // Its voxels are not known: counted as unmasked they would pass for
    // measures of the mask.
    LOG_ERROR("Mask statistics stop: the record of mask block %d of frame %d is damaged", mask.path,
              block.timepoint);
    m_status = MaskStatsStatus::Stopped;
    return false;
  }
  const int coarser = height - level;
  const float planar = std::pow(0.5f, static_cast<float>(coarser));
  const glm::vec3 maskScale(planar, planar, m_project.GetTreeK() == 8 ? planar : 1.0f);
  const glm::ivec3 partOrigin = glm::ivec3(block.offset) + start;
  const glm::ivec3 size = glm::abs(end - start);
  // Exact, in full-resolution voxels: the part's first voxel on the
  // region's first one, its last on the region's last.
  const FaceFlags faces{glm::equal(partOrigin, region.start), glm::equal(partOrigin + size, region.end)};
  // A mask painted on a coarser level is measured as the image's voxels
  // see it: its surface is that of their ids, not the coarse voxels' one.
  const Raster fine = coarser > 0 && mask.raster.Valid()
                          ? FullResolutionIds(mask.raster, mask.offset, maskScale, partOrigin, size)
                          : Raster();
  const MaskPlace place = fine.Valid() ? MaskPlace{fine, glm::vec3(partOrigin), glm::vec3(1.0f), neighbours}
                                       : MaskPlace{mask.raster, mask.offset, maskScale, neighbours};
  const auto accumulate = [&](auto sample, auto channels) {
    return AccumulateVoxels<decltype(sample), decltype(channels)::value>(part, place, block.timepoint, region,
                                                                         partOrigin, size, faces);
  };
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  using Three = std::integral_constant<int, 3>;
  using Four = std::integral_constant<int, 4>;
  // Half floats carry no samples the statistics read.
  using None = std::integral_constant<int, 0>;
  switch (part.GetDataType()) {
    case Raster::R8: return accumulate(uint8_t{}, One{});
    case Raster::RG8: return accumulate(uint8_t{}, Two{});
    case Raster::RGB8: return accumulate(uint8_t{}, Three{});
    case Raster::RGBA8: return accumulate(uint8_t{}, Four{});
    case Raster::R16: return accumulate(uint16_t{}, One{});
    case Raster::RG16: return accumulate(uint16_t{}, Two{});
    case Raster::RGB16: return accumulate(uint16_t{}, Three{});
    case Raster::RGBA16: return accumulate(uint16_t{}, Four{});
    case Raster::R32: return accumulate(uint32_t{}, One{});
    case Raster::RG32: return accumulate(uint32_t{}, Two{});
    case Raster::RGB32: return accumulate(uint32_t{}, Three{});
    case Raster::RGBA32: return accumulate(uint32_t{}, Four{});
    case Raster::RF: return accumulate(float{}, One{});
    case Raster::RGF: return accumulate(float{}, Two{});
    case Raster::RGBF: return accumulate(float{}, Three{});
    case Raster::RGBAF: return accumulate(float{}, Four{});
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF: return accumulate(float{}, None{});
  }
  ErrorMessage("The data type of this project is not supported for statistics");
  return false;
}

template <typename T, int N>
bool MaskStatsCalculator::AccumulateVoxels(const Raster& part, const MaskPlace& place, int timepoint,
                                           const Region& region, const glm::ivec3& partOrigin, const glm::ivec3& size,
                                           const FaceFlags& faces) {
  const Raster& mask = place.mask;
  const glm::ivec3 maskSize = mask.Valid() ? mask.GetSize() : glm::ivec3(0);
  const bool stereoExclude = m_isStereology && glm::any(faces.first);
  // The mask column of each part column, as the mask voxel of a part voxel
  // is found (per axis), and -1 where it falls outside the mask block.
  std::vector<int> maskColumns(static_cast<size_t>(size.x));
  for (int x = 0; x < size.x; ++x) {
    const int column = MaskCoordinate(partOrigin.x + x, place.origin.x, place.scale.x);
    maskColumns[static_cast<size_t>(x)] = column >= 0 && column < maskSize.x ? column : -1;
  }
  PartSums<T> sums(N);
  for (int z = 0; z < size.z; ++z) {
    const int maskZ = MaskCoordinate(partOrigin.z + z, place.origin.z, place.scale.z);
    for (int y = 0; y < size.y; ++y) {
      if (m_status == MaskStatsStatus::Stopped) return false;
      const T* row = reinterpret_cast<const T*>(part.GetScanLinePtr(y, z));
      const int maskY = MaskCoordinate(partOrigin.y + y, place.origin.y, place.scale.y);
      const MaskRows rows = MaskRowsAt(mask, maskY, maskZ);
      const bool lowerRow = (faces.first.y && y == 0) || (faces.first.z && z == 0);
      const bool faceRow =
          lowerRow || (faces.second.y && y == size.y - 1) || (faces.second.z && z == size.z - 1);
      int current = -1;
      uint16_t currentId = 0;
      int lastColumn = -1;
      // Runs of one id: their samples are summed in one go, then the cubes
      // of their voxels are looked at one by one.
      for (int x = 0; x < size.x;) {
        const uint16_t id = rows.IdAt(maskColumns, x);
        int end = x + 1;
        while (end < size.x && rows.IdAt(maskColumns, end) == id) ++end;
        const T* samples = row + static_cast<ptrdiff_t>(x) * N;
        if (current < 0 || id != currentId) {
          current = sums.Slot(ResultIndex(timepoint, id), samples);
          currentId = id;
        }
        sums.template AddRun<N>(current, samples, x, end, y, z);
        if (stereoExclude && id > 0 && (lowerRow || (faces.first.x && x == 0))) {
          m_results[sums.ResultOf(current)].exclude = true;
        }
        for (; x < end; ++x) {
          const int column = rows.ColumnAt(maskColumns, x);
          if (column < 0 || column == lastColumn) continue;
          lastColumn = column;
          const bool face = faceRow || (faces.first.x && x == 0) || (faces.second.x && x == size.x - 1);
          // Most cubes lie inside one id (or none), where no surface passes.
          if (!face && column + 1 < maskSize.x && rows.UniformCube(column)) continue;
          const FaceFlags here{faces.first && glm::equal(glm::ivec3(x, y, z), glm::ivec3(0)),
                               faces.second && glm::equal(glm::ivec3(x, y, z), size - 1)};
          AddSurfaceAreaNearVoxel(place, glm::ivec3(column, maskY, maskZ), timepoint, here);
        }
      }
      m_numVoxelsProcessed += static_cast<uint64_t>(size.x);
    }
  }
  sums.FoldInto(m_results, m_valueCounts, N, partOrigin - region.start, glm::dvec3(region.centre), m_voxelVolume);
  return true;
}

void MaskStatsCalculator::AddSurfaceAreaNearVoxel(const MaskPlace& place, const glm::ivec3& voxel, int timepoint,
                                                  const FaceFlags& faces) {
  // A cube on the block's last layers takes its outer corners from the
  // next blocks, so the surface is whole across the seams; where the
  // region ends, the face flags clear those corners below.
  std::array<uint16_t, 8> corners{};
  if (!InteriorCorners(place.mask, voxel, corners)) {
    for (size_t k = 0; k < corners.size(); ++k) {
      const glm::ivec3 corner = voxel + kMaskStatsCorners[k];
      corners[k] = InsideMask(place.mask, corner)
                       ? MaskIdAt(place.mask, corner)
                       : place.neighbours.IdAt(place.origin + (glm::vec3(corner) + 0.5f) / place.scale);
    }
  }
  // Most cubes lie inside one id (or none), where no surface passes.
  const bool uniform = std::all_of(corners.begin(), corners.end(), [&](uint16_t id) { return id == corners[0]; });
  if (uniform && !glm::any(faces.first) && !glm::any(faces.second)) return;
  for (int axis = 0; axis < 3; ++axis) {
    if (!faces.second[axis]) continue;
    for (size_t k = 0; k < corners.size(); ++k)
      if (kMaskStatsUpperFaceCorners[static_cast<size_t>(axis)] & (1u << k)) corners[k] = 0;
  }
  // A voxel on lower faces also closes the surface before them: the cubes
  // reaching one voxel out of the region, whose outer corners are 0, as
  // the cubes on the upper faces do.
  const glm::ivec3 lower(faces.first);
  for (int z = 0; z <= lower.z; ++z)
    for (int y = 0; y <= lower.y; ++y)
      for (int x = 0; x <= lower.x; ++x) AddCubeArea(MaskStatsShiftedCube(corners, {x, y, z}), timepoint);
}

void MaskStatsCalculator::AddCubeArea(const std::array<uint16_t, 8>& corners, int timepoint) {
  std::array<uint16_t, 8> ids = corners;
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0 || (i > 0 && ids[i] == ids[i - 1])) continue;
    int cubeCase = 0;
    for (size_t k = 0; k < corners.size(); ++k)
      if (corners[k] == ids[i]) cubeCase |= 1 << k;
    m_results[ResultIndex(timepoint, ids[i])].area += m_caseAreas[static_cast<size_t>(cubeCase)];
  }
}

size_t MaskStatsCalculator::ResultIndex(int timepoint, uint16_t id) {
  if (timepoint != m_tableTimepoint) {
    m_resultIndexById.assign(kMaskIdCount, -1);
    m_tableTimepoint = timepoint;
  }
  int32_t& index = m_resultIndexById[id];
  if (index < 0) {
    index = static_cast<int32_t>(m_results.size());
    MaskStat stat;
    stat.timepoint = timepoint;
    stat.maskId = id;
    m_results.push_back(stat);
    m_valueCounts.emplace_back();
  }
  return static_cast<size_t>(index);
}

void MaskStatsCalculator::ToSourceUnits(const ProjectIO::SampleMapping& mapping) {
  if (mapping.IsIdentity()) return;
  for (size_t r = 0; r < m_results.size(); ++r) {
    MaskStat& stat = m_results[r];
    const MaskStatValueCounts& values = m_valueCounts[r];
    for (int c = 0; c < stat.numChannels; ++c) {
      const std::array<double*, 6> f = MaskStatsChannelFields(stat, c);
      const double scale = mapping.Scale(c);
      for (int moved : {0, 1, 3}) *f[moved] = mapping.ToSource(*f[moved], c);
      // A negative Rescale Slope turns the least stored sample into the
      // greatest source value.
      if (scale < 0.0) std::swap(*f[0], *f[1]);
      *f[2] = *f[2] * scale + mapping.Offset(c) * static_cast<double>(values[c]);
      *f[4] *= scale * scale;
      *f[5] *= scale * scale;
    }
  }
}

void MaskStatsCalculator::RefreshDerivedValues() {
  for (size_t r = 0; r < m_results.size(); ++r) {
    MaskStat& stat = m_results[r];
    const double count = static_cast<double>(stat.voxelCount);
    stat.centroidX = stat.voxelPositionsFromCenterSum.x / count;
    stat.centroidY = stat.voxelPositionsFromCenterSum.y / count;
    stat.centroidZ = stat.voxelPositionsFromCenterSum.z / count;
    stat.sphericity = kMaskStatsSphericityScale * std::pow(6.0 * stat.voxelVolumes, 2.0 / 3.0) / stat.area;
    for (int c = 0; c < stat.numChannels; ++c) {
      const std::array<double*, 6> f = MaskStatsChannelFields(stat, c);
      const uint64_t values = m_valueCounts[r][c];
      // A channel none of whose samples holds a value has no intensity.
      if (values == 0) {
        for (int none : {0, 1, 3, 5}) *f[none] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      *f[5] = values > 1 ? *f[4] / (static_cast<double>(values) - 1.0) : 0.0;
    }
  }
}
