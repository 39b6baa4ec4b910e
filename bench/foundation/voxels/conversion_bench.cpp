// Converting a 16-bit volume of 1024 x 1024 x planes (smooth noise; 512
// planes make 1 GiB) from one multi-page TIFF into a project under a RAM
// limit, and, in the same run, Debian's zarr writing the 1 GiB volume as a
// 4-level pyramid of 128^3 chunks with Blosc LZ4 (zarr_pyramid.py), the
// levels the project has. Reported for both: wall seconds, source MB/s,
// CPU seconds, output size and the process's peak RSS; for the conversion
// also the peak of its RAM budget. Run one benchmark per process
// (--benchmark_filter) for a peak RSS of its own; under `taskset` both
// sides use only the cores given.
//
// The TIFFs are written once into $TMPDIR/velquor-conversion-bench (about
// 2 MiB per plane) and kept for later runs.
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <tiffio.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "projectfileio/projectcreation.h"

namespace {

namespace fs = boost::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 1024;
constexpr int kPlanesOf1GiB = 512;

uint64_t SourceBytes(int planes) { return uint64_t{kWidth} * kHeight * planes * 2; }

fs::path BenchFolder() {
  const char* temp = std::getenv("TMPDIR");
  return fs::path(temp ? temp : "/tmp") / "velquor-conversion-bench";
}

// Smooth noise: a few slow waves plus a little per-voxel grain, like a
// microscopy volume's background and structures.
uint16_t Sample(int x, int y, int z, uint32_t& grain) {
  grain ^= grain << 13;
  grain ^= grain >> 17;
  grain ^= grain << 5;
  const double wave = std::sin(x * 0.013 + z * 0.007) * std::cos(y * 0.011 - z * 0.005) +
                      0.5 * std::sin((x + y) * 0.031 + z * 0.023);
  return static_cast<uint16_t>(20000.0 + 12000.0 * wave + (grain & 255));
}

fs::path SourceTiff(int planes) {
  const fs::path path = BenchFolder() / ("volume-" + std::to_string(planes) + ".tif");
  boost::system::error_code error;
  if (fs::exists(path, error) && fs::file_size(path, error) > SourceBytes(planes)) return path;
  fs::create_directories(BenchFolder(), error);
  TIFF* tiff = TIFFOpen(path.c_str(), "w8");
  std::vector<uint16_t> row(kWidth);
  uint32_t grain = 2463534242u;
  for (int z = 0; z < planes; ++z) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, z, planes);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) row[x] = Sample(x, y, z, grain);
      TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return path;
}

uint64_t FolderBytes(const fs::path& folder) {
  uint64_t total = 0;
  boost::system::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (fs::is_regular_file(it->path(), error)) total += fs::file_size(it->path(), error);
  }
  return total;
}

double ProcessPeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024.0;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Arguments: planes, RAM limit in MiB.
void BM_ConvertTiffIntoProject(benchmark::State& state) {
  const int planes = static_cast<int>(state.range(0));
  const uint64_t ramLimit = static_cast<uint64_t>(state.range(1)) << 20;
  const fs::path source = SourceTiff(planes);
  const fs::path output = BenchFolder() / "project";
  double seconds = 0, cpuSeconds = 0, budgetPeak = 0, outputBytes = 0;
  for (auto _ : state) {
    boost::system::error_code error;
    fs::remove_all(output, error);
    ConversionDriver driver;
    driver.SetInput(OpenTIFF(source.string()));
    ProjectIO::Project project = ProjectIO::CreateProject(output, "volume", false);
    driver.SetOutput(project);
    driver.SetRAMLimit(ramLimit);
    std::atomic<bool> done{false};
    uint64_t peak = 0;
    MemoryReserver reserver = project.GetReserver();
    std::thread watcher([&] {
      while (!done) {
        peak = std::max(peak, reserver.GetUsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    const bool converted = driver.Start();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    done = true;
    watcher.join();
    if (!converted) state.SkipWithError(driver.GetLastError().c_str());
    budgetPeak = static_cast<double>(peak);
    outputBytes = static_cast<double>(FolderBytes(output / "volume"));
  }
  state.counters["wall_s"] = seconds;
  state.counters["cpu_s"] = cpuSeconds;
  state.counters["source_MBps"] = SourceBytes(planes) / 1e6 / seconds;
  state.counters["output_MB"] = outputBytes / 1e6;
  state.counters["budget_peak_MB"] = budgetPeak / 1e6;
  state.counters["ram_limit_MB"] = ramLimit / 1e6;
  state.counters["process_peak_MB"] = ProcessPeakBytes() / 1e6;
}
// The 1 GiB volume under 2 GiB and under 256 MiB, then time and memory
// against the volume's size (0.25, 2 and 4 GiB) under 1 GiB.
BENCHMARK(BM_ConvertTiffIntoProject)
    ->Args({kPlanesOf1GiB, 2048})
    ->Args({kPlanesOf1GiB, 256})
    ->Args({128, 1024})
    ->Args({kPlanesOf1GiB, 1024})
    ->Args({1024, 1024})
    ->Args({2048, 1024})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ZarrPyramidSideBySide(benchmark::State& state) {
  const fs::path source = SourceTiff(kPlanesOf1GiB);
  const fs::path output = BenchFolder() / "volume.zarr";
  double seconds = 0, cpuSeconds = 0, bytes = 0, peak = 0;
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 " VELQUOR_ZARR_SCRIPT " " + source.string() +
                                " " + output.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr || std::fscanf(pipe, "seconds %lf cpu %lf bytes %lf peak %lf", &seconds,
                                       &cpuSeconds, &bytes, &peak) != 4) {
      state.SkipWithError("the zarr writer did not run (python3-zarr, python3-numcodecs?)");
    }
    if (pipe) pclose(pipe);
  }
  state.counters["wall_s"] = seconds;
  state.counters["cpu_s"] = cpuSeconds;
  state.counters["source_MBps"] = seconds > 0 ? SourceBytes(kPlanesOf1GiB) / 1e6 / seconds : 0;
  state.counters["output_MB"] = bytes / 1e6;
  state.counters["process_peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_ZarrPyramidSideBySide)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
