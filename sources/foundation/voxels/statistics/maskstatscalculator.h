#pragma once
// MaskStatsCalculator: measures every painted mask of a project, frame by
// frame, in the whole volume or in an ROI box: voxel count, volume, surface
// area, sphericity, centroid and, per image channel, minimum, maximum,
// sum, mean and sample variance of the intensities under the mask. Id 0
// gathers the region's unmasked voxels. ExportResultsToCSV writes the
// results as a spreadsheet file (refused, writing nothing, before there are
// any).
//
// Intensities are the source's: those of a project that stores other
// values (a float source mapped onto 0 to 1, signed samples shifted onto
// the unsigned range, a DICOM image before its rescaling:
// ProjectIO::SampleMapping) are mapped back.
// Volumes and areas are in the project's units (voxel size applied);
// centroids are in voxels from the region's centre until the CSV file
// scales them. The surface is the marching-cubes surface of each id with
// its vertices at edge midpoints, whole across the seams of the mask's
// blocks and closed on every face of the region, as if the voxels beyond
// were unmasked. Where the mask is stored on a coarser level only (painted
// there, its finer blocks not made yet), each voxel takes the id of the
// mask voxel it lies in, and the surface is that of the voxels.
//
// Threads: Calculate runs on the caller's thread, once per calculator.
// Stop and the progress and status getters may be called from any other
// thread meanwhile (they touch only atomics). The results are read after
// Calculate returned.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/project.h"

struct Block;
class MaskIdLookup;
namespace ProjectIO {
class MaskOctreeReader;
}

enum class MaskStatsStatus : int32_t { Idle = 0, Running = 1, Finished = 2, Stopped = 3 };

// One mask in one frame. A new one is zero but for its timepoint and id.
// Its intensities are those of the samples holding a value: a NaN sample
// (a float source's "no value") is a voxel of the mask, counted in its
// volume, surface and centroid, but in none of its channel's minimum,
// maximum, sum, mean or variance. A channel without any such sample has
// NaN as its minimum, maximum, mean and variance, and a sum of 0.
struct MaskStat {
  int32_t timepoint = 0;
  int32_t maskId = 0;
  uint64_t voxelCount = 0;
  double voxelVolumes = 0.0;
  double area = 0.0;
  double sphericity = 0.0;
  double minR = 0.0, maxR = 0.0, sumR = 0.0, meanR = 0.0, sumSqrsR = 0.0, varianceR = 0.0;
  double minG = 0.0, maxG = 0.0, sumG = 0.0, meanG = 0.0, sumSqrsG = 0.0, varianceG = 0.0;
  double minB = 0.0, maxB = 0.0, sumB = 0.0, meanB = 0.0, sumSqrsB = 0.0, varianceB = 0.0;
  double minA = 0.0, maxA = 0.0, sumA = 0.0, meanA = 0.0, sumSqrsA = 0.0, varianceA = 0.0;
  double centroidX = 0.0, centroidY = 0.0, centroidZ = 0.0;
  int32_t numChannels = 0;
  glm::dvec3 voxelPositionsFromCenterSum{0.0};
  bool exclude = false;  // stereology: touches a lower face of the region
};

// The samples holding a value of each channel of one result.
using MaskStatValueCounts = std::array<uint64_t, 4>;

class MaskStatsCalculator {
 public:
  explicit MaskStatsCalculator(ProjectIO::Project project);
  ~MaskStatsCalculator();
  MaskStatsCalculator(const MaskStatsCalculator& other);
  MaskStatsCalculator& operator=(const MaskStatsCalculator& other);

  // Measures every frame holding mask data, inside the whole project (its
  // image, without the blocks' padding past it) or inside ROI `roi` of
  // experiment `name`. False when the calculator ran
  // before (or was stopped), when it is stopped meanwhile, when the image
  // type has no statistics, or, status Stopped and the reason logged,
  // when the project is not open, its mask file is there but does not
  // read, it stores no box for `roi` or a frame's region was not wholly
  // visited. A project without a mask file measures nothing and succeeds.
  bool Calculate(const std::string& name, bool wholeProject, int roi = 0);
  // Frames begun / frames: 0 during the first, (F - 1) / F during the last.
  double GetFrameProgress() const { return m_frameProgress; }
  uint64_t GetNumVoxelsProcessed() const { return m_numVoxelsProcessed; }
  uint64_t GetTotalVoxelCount() const { return m_totalVoxelCount; }
  MaskStatsStatus GetMaskStatisticsStatus() const { return m_status; }
  void SetIsStereology(bool stereology) { m_isStereology = stereology; }
  void Stop() { m_status = MaskStatsStatus::Stopped; }
  const std::vector<MaskStat>& GetResults() const { return m_results; }

  // Writes the results (maskstatscsv.cpp) beside the path and renames the
  // file over it once whole: true when written; false (logged with the path
  // and the cause) when there are none, or when the file cannot be made or
  // written whole (a full disk), an earlier file of that name then left as
  // it was. A device or pipe named as the path is written where it is.
  bool ExportResultsToCSV(const std::string& path) const;

 private:
  // Lower and upper faces of the region a part lies on, per axis.
  using FaceFlags = std::pair<glm::bvec3, glm::bvec3>;
  struct Region {
    glm::ivec3 start{0};
    glm::ivec3 end{0};
    glm::vec3 centre{0.0f};
  };

  bool CalculateFrame(ProjectIO::MaskOctreeReader& reader, int frame, const Region& region);
  bool ProcessBlock(ProjectIO::MaskOctreeReader& reader, MaskIdLookup& neighbours, const Block& block,
                    const Raster& part, const glm::ivec3& start, const glm::ivec3& end, const glm::vec3& sample,
                    const Region& region);
  // Where a part's mask block comes from and where it lies: the cubes on
  // its last layers read their outer corners from the next blocks.
  struct MaskPlace {
    const Raster& mask;
    glm::vec3 origin;
    glm::vec3 scale;
    MaskIdLookup& neighbours;
  };
  // Samples of type T, N to a voxel.
  template <typename T, int N>
  bool AccumulateVoxels(const Raster& part, const MaskPlace& mask, int timepoint, const Region& region,
                        const glm::ivec3& partOrigin, const glm::ivec3& size, const FaceFlags& faces);
  void AddSurfaceAreaNearVoxel(const MaskPlace& mask, const glm::ivec3& voxel, int timepoint, const FaceFlags& faces);
  // Adds the surface of each id of a cube's corners (in the order of the
  // case index bits) to its result.
  void AddCubeArea(const std::array<uint16_t, 8>& corners, int timepoint);
  // The index of the result of (timepoint, id), appended when missing.
  // Timepoints are measured one after the other, so the table holds one
  // frame's ids.
  size_t ResultIndex(int timepoint, uint16_t id);
  void RefreshDerivedValues();
  // The intensities of a float project stored mapped onto 0 to 1 given in
  // its source's units, once every frame is in.
  void ToSourceUnits(const ProjectIO::SampleMapping& mapping);

  ProjectIO::Project m_project;
  std::atomic<MaskStatsStatus> m_status{MaskStatsStatus::Idle};
  std::atomic<uint64_t> m_numVoxelsProcessed{0};
  std::atomic<uint64_t> m_totalVoxelCount{0};
  std::atomic<double> m_frameProgress{0.0};
  std::vector<MaskStat> m_results;
  std::vector<MaskStatValueCounts> m_valueCounts;  // one per result
  std::vector<double> m_caseAreas;
  std::vector<int32_t> m_resultIndexById;  // of m_tableTimepoint; -1: none
  int m_tableTimepoint = -1;
  double m_voxelVolume = 1.0;
  bool m_isStereology = false;
};
