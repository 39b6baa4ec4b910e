// Mask statistics against ITK in the same run: MaskStatsCalculator measures
// every mask of a converted N^3 16-bit two-channel project (voxel size
// (1, 1, 2)) whose mask holds M balls, one per cell of a grid; ITK measures
// the same arrays from memory with LabelStatisticsImageFilter (once per
// channel: count, minimum, maximum, sum, mean, variance) and
// LabelImageToShapeLabelMapFilter (with the perimeter, the surface area's
// peer). Both run on one thread: the calculator runs on its caller's, and
// ITK's default thread count is set to 1. Ours reads the project's blocks
// and the mask file (warm in the page cache after an untimed pass).
// Reported: seconds of each side, the ratio ITK / ours (at least 1: ours is
// as fast), nanoseconds per voxel, whether the voxel counts agree and the
// peak RSS.
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <glm/common.hpp>
#include <itkImage.h>
#include <itkLabelImageToShapeLabelMapFilter.h>
#include <itkLabelStatisticsImageFilter.h>
#include <itkMultiThreaderBase.h>

#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rasterprojects.h"
#include "foundation/voxels/statistics/maskstatscalculator.h"
#include "peakrss.h"
#include "projectfileio/projectcreation.h"

namespace {

using ItkVolume = itk::Image<uint16_t, 3>;
constexpr double kVoxelSize[3] = {1.0, 1.0, 2.0};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The two samples of a voxel: a ramp and a bit pattern, 12 bits each.
uint16_t Sample(int x, int y, int z, int channel) {
  return static_cast<uint16_t>(channel == 0 ? (x * 3 + y * 5 + z * 7) % 4096 : ((x ^ y ^ z) * 37) & 0xfff);
}

// The grid of cells holding `masks` balls: 1, 100 (5 x 5 x 4) or 10,000
// (25 x 20 x 20).
glm::ivec3 MaskGrid(int masks) {
  if (masks >= 10000) return {25, 20, 20};
  if (masks >= 100) return {5, 5, 4};
  return {1, 1, 1};
}

// Id 1 + the cell's index inside each cell's inscribed ball (radius 0.45 of
// the cell's shortest side), 0 elsewhere.
Raster MakeLabels(int n, int masks) {
  const glm::ivec3 grid = MaskGrid(masks);
  const glm::dvec3 cell = glm::dvec3(n) / glm::dvec3(grid);
  const double radius = 0.45 * std::min(cell.x, std::min(cell.y, cell.z));
  Raster labels = Raster::ConstructEmpty(Raster::R16, glm::ivec3(n));
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(labels.GetScanLinePtr(y, z));
      for (int x = 0; x < n; ++x) {
        const glm::ivec3 c = glm::min(glm::ivec3(glm::dvec3(x, y, z) / cell), grid - 1);
        const glm::dvec3 d = glm::dvec3(x, y, z) + 0.5 - (glm::dvec3(c) + 0.5) * cell;
        const bool inside = d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius;
        row[x] = inside ? static_cast<uint16_t>(1 + c.x + grid.x * (c.y + grid.y * c.z)) : 0;
      }
    }
  return labels;
}

Raster MakeImage(int n) {
  Raster image = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(n));
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(image.GetScanLinePtr(y, z));
      for (int x = 0; x < n; ++x) {
        row[2 * x] = Sample(x, y, z, 0);
        row[2 * x + 1] = Sample(x, y, z, 1);
      }
    }
  return image;
}

// Sample `channel` of every voxel of a raster of `channels` 16-bit samples.
ItkVolume::Pointer ItkVolumeOf(const Raster& raster, int channels, int channel) {
  const glm::ivec3 size = raster.GetSize();
  ItkVolume::Pointer volume = ItkVolume::New();
  ItkVolume::RegionType region;
  region.SetSize({{static_cast<itk::SizeValueType>(size.x), static_cast<itk::SizeValueType>(size.y),
                   static_cast<itk::SizeValueType>(size.z)}});
  volume->SetRegions(region);
  volume->SetSpacing(kVoxelSize);
  volume->Allocate();
  uint16_t* to = volume->GetBufferPointer();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z));
      for (int x = 0; x < size.x; ++x) *to++ = row[channels * x + channel];
    }
  return volume;
}

struct ItkRun {
  double seconds = 0.0;
  std::vector<uint64_t> counts;  // by label, 0 included
};

ItkRun RunItk(const ItkVolume::Pointer& labels, const std::vector<ItkVolume::Pointer>& channels, int masks) {
  using Statistics = itk::LabelStatisticsImageFilter<ItkVolume, ItkVolume>;
  using Shapes = itk::LabelImageToShapeLabelMapFilter<ItkVolume>;
  ItkRun run;
  const auto started = std::chrono::steady_clock::now();
  Statistics::Pointer first;
  for (const ItkVolume::Pointer& channel : channels) {
    Statistics::Pointer statistics = Statistics::New();
    statistics->SetInput(channel);
    statistics->SetLabelInput(labels);
    statistics->SetNumberOfWorkUnits(1);
    statistics->Update();
    if (!first) first = statistics;
  }
  Shapes::Pointer shapes = Shapes::New();
  shapes->SetInput(labels);
  shapes->SetComputePerimeter(true);
  shapes->SetNumberOfWorkUnits(1);
  shapes->Update();
  run.seconds = Seconds(started);
  for (int id = 0; id <= masks; ++id) run.counts.push_back(first->HasLabel(id) ? first->GetCount(id) : 0);
  return run;
}

// Our voxel count of every id of frame 0, 0 included.
std::vector<uint64_t> OurCounts(const MaskStatsCalculator& calculator, int masks) {
  std::vector<uint64_t> counts(size_t(masks) + 1, 0);
  for (const MaskStat& stat : calculator.GetResults()) {
    if (stat.timepoint == 0 && stat.maskId <= masks) counts[size_t(stat.maskId)] = stat.voxelCount;
  }
  return counts;
}

void BM_MaskStatistics(benchmark::State& state) {
  const int n = int(state.range(0));
  const int masks = int(state.range(1));
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  const boost::filesystem::path folder = FreshBenchFolder("velquor-maskstats-bench");

  ItkVolume::Pointer itkLabels;
  std::vector<ItkVolume::Pointer> itkChannels;
  {
    const Raster labels = MakeLabels(n, masks);
    const Raster image = MakeImage(n);
    itkLabels = ItkVolumeOf(labels, 1, 0);
    itkChannels = {ItkVolumeOf(image, 2, 0), ItkVolumeOf(image, 2, 1)};
    if (!ConvertRaster(image, ProjectIO::CreateProject(folder, "cells", false), false) ||
        !ConvertRaster(labels, ProjectIO::CreateProject(folder / "cells", "cells", true), true)) {
      state.SkipWithError("the conversion failed");
      return;
    }
  }
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "cells" / "cells.vqg");
  project.SetVoxelSize(glm::vec3(kVoxelSize[0], kVoxelSize[1], kVoxelSize[2]));
  MaskStatsCalculator(project).Calculate("default", true);  // warms the caches

  const ItkRun itk = RunItk(itkLabels, itkChannels, masks);
  double seconds = 0.0;
  std::vector<uint64_t> ours;
  for (auto _ : state) {
    MaskStatsCalculator calculator(project);
    const auto started = std::chrono::steady_clock::now();
    if (!calculator.Calculate("default", true)) state.SkipWithError("Calculate failed");
    seconds = Seconds(started);
    ours = OurCounts(calculator, masks);
  }
  const double voxels = double(n) * n * n;
  state.counters["ours_s"] = seconds;
  state.counters["itk_s"] = itk.seconds;
  state.counters["ratio_itk_over_ours"] = itk.seconds / seconds;
  state.counters["ours_ns_per_voxel"] = seconds * 1e9 / voxels;
  state.counters["counts_agree"] = ours == itk.counts ? 1 : 0;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
  project = ProjectIO::Project();
  boost::filesystem::remove_all(folder);
}
BENCHMARK(BM_MaskStatistics)
    ->Args({256, 100})
    ->Args({512, 1})
    ->Args({512, 100})
    ->Args({512, 10000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
