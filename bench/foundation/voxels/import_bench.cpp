// Reading a 1 GiB uint16 volume (1024 x 1024 x 512) whole, in blocks of
// 128^3 taken by 8 threads, from an OME-Zarr image (128^3 chunks, Blosc
// LZ4) and from an Imaris file (128^3 HDF5 chunks); and, in the same run,
// zarr-python and h5py reading the same files (import_reference.py).
// Reported: wall seconds and source MB/s. The files are written once into
// $TMPDIR/velquor-import-bench and kept for later runs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "foundation/voxels/readers/openers.h"

namespace {

namespace fs = boost::filesystem;

// 2^30 bytes, 1073.7 in the decimal MB of the rate. The rate rests on this constant, not on the
// size of the volume opened, so it has to agree with what the script writes.
constexpr uint64_t kBytes = uint64_t{1024} * 1024 * 512 * 2;
constexpr int kBlock = 128;
constexpr int kThreads = 8;

fs::path BenchFolder() {
  const char* temp = std::getenv("TMPDIR");
  return fs::path(temp ? temp : "/tmp") / "velquor-import-bench";
}

// The Imaris file stands for the whole set: once it exists the script is not run again, so a
// change to the written volume takes effect only after the folder is emptied.
bool EnsureFiles() {
  boost::system::error_code error;
  if (fs::exists(BenchFolder() / "volume.ims", error)) return true;
  const std::string command =
      std::string("/usr/bin/python3 ") + VELQUOR_IMPORT_SCRIPT + " write " + BenchFolder().string();
  return std::system(command.c_str()) == 0;
}

// Seconds for 8 threads to read the whole volume in 128^3 blocks.
double ReadWhole(DataProvider provider) {
  const glm::ivec3 size = provider.GetSize();
  // Rounded up so that a partial block at the far edge is still read: 1024 x 1024 x 512 gives 8 x
  // 8 x 4, 256 blocks.
  const glm::ivec3 blocks = (size + kBlock - 1) / kBlock;
  const int count = blocks.x * blocks.y * blocks.z;
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // The shared counter hands each index to one thread, so a slow block holds up only its own
      // thread. A thread that draws an index of count or more stops.
      for (int i = next++; i < count; i = next++) {
        // x runs fastest: with 8 x 8 x 4 blocks, index 77 is block (5, 1, 1), whose first voxel is
        // (640, 128, 128).
        const glm::ivec3 block(i % blocks.x, (i / blocks.x) % blocks.y, i / (blocks.x * blocks.y));
        if (!provider.ReadBlock(block * kBlock, glm::ivec3(kBlock), 0).Valid()) ++failed;
      }
    });
  }
  // Joined before the clock is read, so the time runs to the end of the slowest thread and the
  // failure count is final.
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // One unreadable block voids the whole time; Report turns the negative value into an error.
  return failed == 0 ? seconds : -1.0;
}

// The time is the one the script prints, not one taken around the process here. It stays -1 if the
// pipe does not open or the output does not parse.
double ReferenceSeconds(const char* action) {
  const std::string command = std::string("/usr/bin/python3 ") + VELQUOR_IMPORT_SCRIPT + " " +
                              action + " " + BenchFolder().string();
  FILE* pipe = popen(command.c_str(), "r");
  double seconds = -1.0;
  if (pipe != nullptr) {
    if (std::fscanf(pipe, "seconds %lf", &seconds) != 1) seconds = -1.0;
    pclose(pipe);
  }
  return seconds;
}

void Report(benchmark::State& state, double seconds) {
  // Zero is refused too, as the rate below divides by it.
  if (seconds <= 0) {
    state.SkipWithError("the read failed");
    return;
  }
  state.counters["wall_s"] = seconds;
  state.counters["source_MBps"] = kBytes / 1e6 / seconds;
}

void BM_ReadOmeZarr(benchmark::State& state) {
  if (!EnsureFiles()) return state.SkipWithError("the benchmark files could not be written");
  // The provider is opened before ReadWhole starts its clock, so wall_s leaves the opening out
  // while the benchmark's own real time includes it.
  for (auto _ : state)
    Report(state, ReadWhole(OpenZarr((BenchFolder() / "volume.zarr" / ".zattrs").string())));
}
BENCHMARK(BM_ReadOmeZarr)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReadOmeZarrWithZarrPython(benchmark::State& state) {
  if (!EnsureFiles()) return state.SkipWithError("the benchmark files could not be written");
  for (auto _ : state) Report(state, ReferenceSeconds("read-zarr"));
}
BENCHMARK(BM_ReadOmeZarrWithZarrPython)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReadImaris(benchmark::State& state) {
  if (!EnsureFiles()) return state.SkipWithError("the benchmark files could not be written");
  for (auto _ : state) Report(state, ReadWhole(OpenHDF5((BenchFolder() / "volume.ims").string())));
}
BENCHMARK(BM_ReadImaris)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReadImarisWithH5py(benchmark::State& state) {
  if (!EnsureFiles()) return state.SkipWithError("the benchmark files could not be written");
  for (auto _ : state) Report(state, ReferenceSeconds("read-ims"));
}
BENCHMARK(BM_ReadImarisWithH5py)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
