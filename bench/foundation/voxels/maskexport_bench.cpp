// Mask and image export against tifffile in the same run: the extractor's
// ExportTiffFile writes a converted 1024 x 1024 x 512 16-bit project and
// its mask (a ball in every 128-voxel cell) as one uncompressed TIFF file
// per z slice into Mask/ and Image/; tifffile writes the same two stacks
// from memory (maskexport_compare.py, which also checks a few of our files
// against its arrays). Reported: seconds of each side (from the start to
// the last file), the ratio ours / tifffile (the goal: at most 2), MB/s of
// ours and the peak RSS.
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rasterprojects.h"
#include "peakrss.h"
#include "projectfileio/projectcreation.h"
#include "support/pythonoutput.h"

namespace {

constexpr int kCell = 128;
constexpr int kBallRadius = 50;

// maskexport_compare.py makes the same volumes.
Raster MakeVolume(const glm::ivec3& size, bool mask) {
  Raster volume = Raster::ConstructEmpty(Raster::R16, size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(volume.GetScanLinePtr(y, z));
      for (int x = 0; x < size.x; ++x) {
        if (!mask) {
          row[x] = static_cast<uint16_t>((x * 3 + y * 5 + z * 7) % 4096);
          continue;
        }
        const int dx = x % kCell - kCell / 2, dy = y % kCell - kCell / 2, dz = z % kCell - kCell / 2;
        const bool inside = dx * dx + dy * dy + dz * dz < kBallRadius * kBallRadius;
        row[x] = inside ? static_cast<uint16_t>(1 + x / kCell + 8 * (y / kCell) + 64 * (z / kCell)) : 0;
      }
    }
  return volume;
}

std::string PeerCommand(const std::string& arguments) {
  return std::string("/usr/bin/python3 ") + VELQUOR_MASK_EXPORT_COMPARE + " " + arguments;
}

void BM_MaskExport(benchmark::State& state) {
  const glm::ivec3 size(int(state.range(0)), int(state.range(0)), int(state.range(1)));
  const boost::filesystem::path folder = FreshBenchFolder("velquor-maskexport-bench");
  if (!ConvertRaster(MakeVolume(size, false), ProjectIO::CreateProject(folder, "cells", false), false) ||
      !ConvertRaster(MakeVolume(size, true), ProjectIO::CreateProject(folder / "cells", "cells", true), true)) {
    state.SkipWithError("the conversion failed");
    return;
  }
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "cells" / "cells.vqg");
  const std::string out = (folder / "ours").string();
  const std::string dimensions =
      " cells " + std::to_string(size.x) + " " + std::to_string(size.y) + " " + std::to_string(size.z);
  // Seconds of one export into `out` (emptied first).
  const auto exportSeconds = [&](const std::vector<int>& channels, bool mask) {
    boost::filesystem::remove_all(out);
    MaskOctreeRasterExtractor extractor(nullptr);
    const auto started = std::chrono::steady_clock::now();
    extractor.ExportTiffFile(project, out, channels, mask);
    extractor.WaitForBackgroundWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  const double maskOnly = exportSeconds({}, true);
  const double imageOnly = exportSeconds({0}, false);
  double seconds = 0.0;
  for (auto _ : state) seconds = exportSeconds({0}, true);
  state.counters["ours_mask_only_s"] = maskOnly;
  state.counters["ours_image_only_s"] = imageOnly;
  bool equal = false;
  for (const std::string& line : testing_support::CommandOutputLines(PeerCommand("--check " + out + dimensions))) {
    equal = equal || line == "equal 1";
  }
  boost::filesystem::remove_all(out);
  project = ProjectIO::Project();
  double peer = 0.0;
  for (const std::string& line :
       testing_support::CommandOutputLines(PeerCommand((folder / "peer").string() + dimensions))) {
    double written = 0.0;
    int files = 0;
    if (std::sscanf(line.c_str(), "tifffile %lf %d", &written, &files) == 2) peer = written;
  }
  boost::filesystem::remove_all(folder);
  const double megabytes = 2.0 * 2.0 * double(size.x) * size.y * size.z / 1e6;
  state.counters["ours_s"] = seconds;
  state.counters["ours_MB_per_s"] = megabytes / seconds;
  state.counters["files_equal_peer"] = equal ? 1 : 0;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
  if (peer > 0.0) {
    state.counters["tifffile_s"] = peer;
    state.counters["ratio_ours_over_tifffile"] = seconds / peer;
  } else {
    state.SkipWithError("maskexport_compare.py printed nothing (python3-tifffile missing?)");
  }
}
BENCHMARK(BM_MaskExport)->Args({256, 128})->Args({1024, 512})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
