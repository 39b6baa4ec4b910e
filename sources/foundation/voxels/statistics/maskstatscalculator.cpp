#include "foundation/voxels/statistics/maskstatscalculator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/common.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/statistics/maskidlookup.h"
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
// The corners each face clears: lower x, y, z, then upper x, y, z.
constexpr std::array<uint8_t, 6> kMaskStatsFaceCorners = {0b00110011, 0b10011001, 0b00001111,
                                                          0b11001100, 0b01100110, 0b11110000};

// Samples per voxel of a raster type; 0 for half floats, which carry no
// samples the statistics read.
int MaskStatsChannels(Raster::DataType type) {
  if (type >= Raster::RHF) return 0;
  if (type >= Raster::RF) return type - Raster::RF + 1;
  return type / 3 + 1;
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

// Welford's update of one channel with sample `s`, the stat's count
// already including it.
void AddMaskStatsSample(MaskStat& stat, int channel, double s) {
  const std::array<double*, 6> f = MaskStatsChannelFields(stat, channel);
  if (stat.voxelCount == 1) {
    *f[0] = *f[1] = *f[2] = *f[3] = s;
    *f[4] = 0.0;
    return;
  }
  *f[0] = std::min(*f[0], s);
  *f[1] = std::max(*f[1], s);
  *f[2] += s;
  const double mean = *f[3] + (s - *f[3]) / static_cast<double>(stat.voxelCount);
  *f[4] += (s - mean) * (s - *f[3]);
  *f[3] = mean;
}

uint16_t MaskIdAt(const Raster& mask, const glm::ivec3& voxel) {
  const glm::ivec3 size = mask.GetSize();
  return reinterpret_cast<const uint16_t*>(mask.GetData())[voxel.x + size.x * (voxel.y + size.y * voxel.z)];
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
  const size_t dy = static_cast<size_t>(size.x);
  const size_t dz = dy * static_cast<size_t>(size.y);
  const uint16_t* p = reinterpret_cast<const uint16_t*>(mask.GetData()) + static_cast<size_t>(voxel.x) +
                      dy * static_cast<size_t>(voxel.y) + dz * static_cast<size_t>(voxel.z);
  corners = {p[0], p[dy], p[dy + 1], p[1], p[dz], p[dz + dy], p[dz + dy + 1], p[dz + 1]};
  return true;
}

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
  ProjectIO::MaskOctreeReader reader;
  reader.Init(m_project, m_project.GetDataType(), m_project.GetChannelCount(), m_project.GetBlockSize(),
              m_project.GetFrameCount(), m_project.GetPyramidHeight());
  const glm::ivec3 dimensions = m_project.GetProjectDimensionsInUnitVoxels();
  Region region;
  if (wholeProject) {
    region.end = dimensions;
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
    if (!reader.DoesBlockExist(frame, 0)) continue;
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
  return processed;
}

bool MaskStatsCalculator::ProcessBlock(ProjectIO::MaskOctreeReader& reader, MaskIdLookup& neighbours,
                                       const Block& block, const Raster& part, const glm::ivec3& start,
                                       const glm::ivec3& end, const glm::vec3& sample, const Region& region) {
  const int height = m_project.GetPyramidHeight();
  int level = height;
  const ProjectIO::MaskBlock mask = reader.GetBlockByPoint(block.timepoint, level, sample);
  const int coarser = height - level;
  const float planar = std::pow(0.5f, static_cast<float>(coarser));
  const glm::vec3 maskScale(planar, planar, m_project.GetTreeK() == 8 ? planar : 1.0f);
  const glm::ivec3 partOrigin = glm::ivec3(block.offset) + start;
  const glm::ivec3 size = glm::abs(end - start);
  // Exact, in full-resolution voxels: the part's first voxel on the
  // region's first one, its last on the region's last.
  const FaceFlags faces{glm::equal(partOrigin, region.start), glm::equal(partOrigin + size, region.end)};
  const int channels = MaskStatsChannels(part.GetDataType());
  const MaskPlace place{mask.raster, mask.offset, maskScale, neighbours};
  switch (part.GetDataType()) {
    case Raster::R8:
    case Raster::RG8:
    case Raster::RGB8:
    case Raster::RGBA8:
      return AccumulateVoxels<uint8_t>(part, channels, place, block.timepoint, region, partOrigin, size, faces);
    case Raster::R16:
    case Raster::RG16:
    case Raster::RGB16:
    case Raster::RGBA16:
      return AccumulateVoxels<uint16_t>(part, channels, place, block.timepoint, region, partOrigin, size, faces);
    case Raster::R32:
    case Raster::RG32:
    case Raster::RGB32:
    case Raster::RGBA32:
      return AccumulateVoxels<uint32_t>(part, channels, place, block.timepoint, region, partOrigin, size, faces);
    case Raster::RF:
    case Raster::RGF:
    case Raster::RGBF:
    case Raster::RGBAF:
    case Raster::RHF:
    case Raster::RGHF:
    case Raster::RGBHF:
    case Raster::RGBAHF:
      return AccumulateVoxels<float>(part, channels, place, block.timepoint, region, partOrigin, size, faces);
  }
  ErrorMessage("The data type of this project is not supported for statistics");
  return false;
}

template <typename T>
bool MaskStatsCalculator::AccumulateVoxels(const Raster& part, int channels, const MaskPlace& place, int timepoint,
                                           const Region& region, const glm::ivec3& partOrigin, const glm::ivec3& size,
                                           const FaceFlags& faces) {
  const Raster& mask = place.mask;
  const bool stereoExclude = m_isStereology && glm::any(faces.first);
  const glm::ivec3 base = partOrigin - region.start;
  const bool hasMask = mask.Valid();
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      if (m_status == MaskStatsStatus::Stopped) return false;
      const T* row = reinterpret_cast<const T*>(part.GetScanLinePtr(y, z));
      size_t current = SIZE_MAX;
      glm::ivec3 lastMaskVoxel(-1);
      for (int x = 0; x < size.x; ++x) {
        const glm::ivec3 voxel(x, y, z);
        const glm::ivec3 maskVoxel((glm::vec3(partOrigin + voxel) - place.origin) * place.scale);
        const bool inMask = hasMask && InsideMask(mask, maskVoxel);
        const uint16_t id = inMask ? MaskIdAt(mask, maskVoxel) : 0;
        if (current == SIZE_MAX || m_results[current].maskId != id) current = ResultIndex(timepoint, id);
        MaskStat* stat = &m_results[current];
        ++stat->voxelCount;
        stat->voxelVolumes += m_voxelVolume;
        if (stereoExclude && id > 0 && glm::any(glm::equal(voxel, glm::ivec3(0)) && faces.first)) stat->exclude = true;
        if (inMask && maskVoxel != lastMaskVoxel) {
          lastMaskVoxel = maskVoxel;
          const FaceFlags here{faces.first && glm::equal(voxel, glm::ivec3(0)),
                               faces.second && glm::equal(voxel, size - 1)};
          AddSurfaceAreaNearVoxel(place, maskVoxel, timepoint, here);
          stat = &m_results[current];  // the surface may have appended results
        }
        stat->voxelPositionsFromCenterSum += glm::dvec3(base + voxel) - glm::dvec3(region.centre);
        if (channels > 0) {
          stat->numChannels = channels;
          for (int c = 0; c < channels; ++c) AddMaskStatsSample(*stat, c, static_cast<double>(row[x * channels + c]));
        }
      }
      m_numVoxelsProcessed += static_cast<uint64_t>(size.x);
    }
  }
  RefreshDerivedValues();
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
  const std::array<bool, 6> flags = {faces.first.x,  faces.first.y,  faces.first.z,
                                     faces.second.x, faces.second.y, faces.second.z};
  for (size_t face = 0; face < flags.size(); ++face) {
    if (!flags[face]) continue;
    for (size_t k = 0; k < corners.size(); ++k)
      if (kMaskStatsFaceCorners[face] & (1u << k)) corners[k] = 0;
  }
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
  }
  return static_cast<size_t>(index);
}

void MaskStatsCalculator::RefreshDerivedValues() {
  for (MaskStat& stat : m_results) {
    const double count = static_cast<double>(stat.voxelCount);
    stat.centroidX = stat.voxelPositionsFromCenterSum.x / count;
    stat.centroidY = stat.voxelPositionsFromCenterSum.y / count;
    stat.centroidZ = stat.voxelPositionsFromCenterSum.z / count;
    stat.sphericity = kMaskStatsSphericityScale * std::pow(6.0 * stat.voxelVolumes, 2.0 / 3.0) / stat.area;
    for (int c = 0; c < stat.numChannels; ++c) {
      const std::array<double*, 6> f = MaskStatsChannelFields(stat, c);
      *f[5] = stat.voxelCount > 1 ? *f[4] / (count - 1.0) : 0.0;
    }
  }
}
