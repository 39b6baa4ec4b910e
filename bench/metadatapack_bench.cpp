// How long a project's metadata takes to pack (what closing a project
// costs) and to rebuild from its pack (what opening a project whose
// database folder is missing costs). The database holds many small
// annotation records plus a few large values such as masks; throughput is
// counted in entry bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatastore.h"

namespace {

namespace fs = boost::filesystem;

// A project in a fresh temporary folder holding `records` records of 64
// bytes and four 4 MiB values of mask-like bytes (long runs).
class BenchProject {
 public:
  explicit BenchProject(int64_t records)
      : m_folder(fs::temp_directory_path() / fs::unique_path("velquor-bench-%%%%-%%%%")),
        m_project(m_folder / "bench.vqg") {
    fs::create_directories(m_folder);
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(m_project);
    std::mt19937 random(7);
    for (int64_t i = 0; i < records; ++i) {
      std::string value(64, '\0');
      for (char& c : value) c = static_cast<char>(random());
      db.Put("default::countingPoints::" + std::to_string(i), value);
      m_bytes += value.size();
    }
    for (int mask = 0; mask < 4; ++mask) {
      std::string value(4 << 20, '\0');
      for (size_t at = 0; at < value.size(); at += 4096 + random() % 4096) {
        value[at] = static_cast<char>(random());
      }
      db.Put("default::roiMask::" + std::to_string(mask), value);
      m_bytes += value.size();
    }
  }
  ~BenchProject() {
    boost::system::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  const fs::path& Project() const { return m_project; }
  fs::path DatabaseFolder() const { return m_folder / "bench_metadata"; }
  int64_t Bytes() const { return static_cast<int64_t>(m_bytes); }

 private:
  fs::path m_folder;
  fs::path m_project;
  size_t m_bytes = 0;
};

void BM_PackMetadata(benchmark::State& state) {
  BenchProject project(state.range(0));
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(project.Project());
  for (auto _ : state) benchmark::DoNotOptimize(db.Pack());
  state.SetBytesProcessed(state.iterations() * project.Bytes());
}
BENCHMARK(BM_PackMetadata)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RebuildFromPack(benchmark::State& state) {
  BenchProject project(state.range(0));
  for (auto _ : state) {
    fs::remove_all(project.DatabaseFolder());
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(project.Project());
    benchmark::DoNotOptimize(db.IsOpen());
    state.PauseTiming();
    db = ProjectIO::DBAccessor();  // closing packs again: not what is measured
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * project.Bytes());
}
BENCHMARK(BM_RebuildFromPack)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
