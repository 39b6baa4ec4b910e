// The classroom checksums of eight files of 512 MiB (64 MiB with
// VELQUOR_BENCH_SMALL set), read from a warm page cache, each file one task
// on a pool of 1, 2, 4 or 8 workers as the sync's checks run, beside
// Python's zlib.crc32 over the same files in 1 MiB pieces on one core, in
// the same run. The counters: "GiB_per_s" ours over all workers,
// "peer_GiB_per_s" the peer's, and "per_core_ratio" ours per worker over
// the peer's (at least 1 when ours is as fast per core).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "classroomsync/filechecksum.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kChecksumBenchFiles = 8;

size_t ChecksumBenchFileBytes() {
  return (std::getenv("VELQUOR_BENCH_SMALL") != nullptr ? size_t{64} : size_t{512}) << 20;
}

// The files, written once for every run and read once so that the cache
// holds them.
const std::vector<boost::filesystem::path>& ChecksumBenchPaths() {
  static testing_support::TempFolder folder;
  static const std::vector<boost::filesystem::path> paths = [] {
    std::vector<boost::filesystem::path> written;
    std::string bytes(ChecksumBenchFileBytes(), '\0');
    for (int i = 0; i < kChecksumBenchFiles; ++i) {
      for (size_t b = 0; b < bytes.size(); b += 4096) bytes[b] = static_cast<char>(i + b / 4096);
      written.push_back(folder.WriteFile("published" + std::to_string(i) + ".vqk", bytes));
    }
    for (const boost::filesystem::path& path : written) {
      ClassroomChecksum::OfFile(NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir));
    }
    return written;
  }();
  return paths;
}

// Seconds Python's zlib.crc32 takes over every file in 1 MiB pieces.
double PeerSeconds(const std::vector<boost::filesystem::path>& paths) {
  std::ostringstream arguments;
  for (const boost::filesystem::path& path : paths) arguments << " " << path.string();
  const std::string output = testing_support::Python3Output(
      "import sys, time, zlib\n"
      "start = time.perf_counter()\n"
      "for name in sys.argv[1:]:\n"
      "    crc = 0\n"
      "    with open(name, \"rb\") as f:\n"
      "        while True:\n"
      "            piece = f.read(1 << 20)\n"
      "            if not piece:\n"
      "                break\n"
      "            crc = zlib.crc32(piece, crc)\n"
      "print(time.perf_counter() - start)\n",
      arguments.str());
  std::istringstream in(output);
  double seconds = -1.0;
  in >> seconds;
  return seconds;
}

void BM_ClassroomChecksums(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const std::vector<boost::filesystem::path>& paths = ChecksumBenchPaths();
  TaskManager pool;
  pool.Start(workers);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> pending{kChecksumBenchFiles};
    for (const boost::filesystem::path& path : paths) {
      pool.AddTask([&pending, path] {
        const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
        benchmark::DoNotOptimize(ClassroomChecksum::OfFile(file));
        --pending;
      });
    }
    while (pending.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double totalBytes = static_cast<double>(ChecksumBenchFileBytes()) * kChecksumBenchFiles;
  const double gib = totalBytes / static_cast<double>(1 << 30);
  state.SetBytesProcessed(static_cast<int64_t>(totalBytes) * state.iterations());
  const double peer = PeerSeconds(paths);
  state.counters["GiB_per_s"] = benchmark::Counter(gib * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peer_GiB_per_s"] = peer > 0.0 ? gib / peer : -1.0;
  const double oursPerCore = gib * static_cast<double>(state.iterations()) / seconds / workers;
  state.counters["per_core_ratio"] = peer > 0.0 ? oursPerCore / (gib / peer) : -1.0;
  state.counters["workers"] = workers;
}
BENCHMARK(BM_ClassroomChecksums)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
