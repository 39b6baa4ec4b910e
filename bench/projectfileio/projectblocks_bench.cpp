// Random block reads of a 1 GiB 16-bit project with 128^3 blocks (256
// full-resolution blocks of 4 MiB, microscopy-like: smooth blobs over a dark
// background with sensor noise), through the project's loader pool with a
// cold cache (every read decodes a record; the file itself is in the page
// cache), and through a warm cache (a look-up, no copy). Next to them, the
// same records decoded by plain threads: the machine's parallel decode
// rate, which the cold path should approach. Bytes are decoded bytes.
#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "projectfileio/blockcodec.h"
#include "projectfileio/blockwriter.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/standardproject.h"
#include "support/tempfolder.h"

namespace {

using namespace ProjectIO;

constexpr int kBlock = 128;
constexpr int kHeight = 3;  // 8 x 8 x 8 blocks at full resolution; 256 of them written
constexpr int kBlocks = 256;
constexpr uint64_t kBlockBytes = uint64_t{kBlock} * kBlock * kBlock * 2;

Raster MicroscopyBlock(int index) {
  Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
  auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
  std::mt19937 random(static_cast<unsigned>(index));
  std::normal_distribution<float> noise(0.0f, 6.0f);
  const glm::vec3 blob(40 + index % 50, 30 + index % 70, 64);
  for (int z = 0; z < kBlock; ++z) {
    for (int y = 0; y < kBlock; ++y) {
      for (int x = 0; x < kBlock; ++x) {
        const float dx = x - blob.x, dy = y - blob.y, dz = z - blob.z;
        const float signal = 3000.0f * std::exp(-(dx * dx + dy * dy + dz * dz) / 800.0f);
        *voxels++ = static_cast<uint16_t>(std::clamp(110.0f + signal + noise(random), 0.0f, 65535.0f));
      }
    }
  }
  return raster;
}

struct Fixture {
  testing_support::TempFolder folder;
  boost::filesystem::path path;
  std::vector<int64_t> nodes;  // the written full-resolution nodes
  uint64_t fileBytes = 0;

  Fixture() : path(folder / "bench.vqg") {
    Format::FileHeader header;
    header.blockSize = glm::ivec3(kBlock);
    header.frames = 1;
    header.pyramidHeight = kHeight;
    header.channels = 1;
    header.dataType = UINT16;
    BlockWriter writer;
    writer.Create(path, header);
    const int64_t first = static_cast<int64_t>(PyramidNumbering::LevelStart(8, kHeight));
    for (int i = 0; i < kBlocks; ++i) nodes.push_back(first + i);
    std::vector<std::thread> threads;
    const int workers = static_cast<int>(std::thread::hardware_concurrency());
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < kBlocks; i += workers) writer.AppendBlock(0, nodes[i], MicroscopyBlock(i));
      });
    }
    for (auto& thread : threads) thread.join();
    writer.Finish();
    fileBytes = boost::filesystem::file_size(path);
  }
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

std::vector<int64_t> Shuffled(const std::vector<int64_t>& nodes, unsigned seed) {
  std::vector<int64_t> order = nodes;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

void Report(benchmark::State& state, uint64_t blocks) {
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(blocks * kBlockBytes));
  state.counters["ratio"] = static_cast<double>(kBlocks * kBlockBytes) / Shared().fileBytes;
}

// Every block once, in random order, from an empty cache: all loader
// threads busy decoding.
void BM_ColdCacheRandomReads(benchmark::State& state) {
  Fixture& fixture = Shared();
  uint64_t blocks = 0;
  unsigned seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_shared<StandardProject>();
    project->Open(fixture.path, DBAccessor());
    project->SetCacheSize(kBlocks * kBlockBytes + kBlockBytes);
    const std::vector<int64_t> order = Shuffled(fixture.nodes, seed++);
    state.ResumeTiming();
    for (int64_t node : order) project->GetBlock(0, node, true, nullptr);
    // The caller polls like a frame loop would, leaving the cores to the loaders.
    for (int64_t node : order) {
      while (!project->GetBlock(0, node, false, nullptr).Valid()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    blocks += order.size();
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
  Report(state, blocks);
}
BENCHMARK(BM_ColdCacheRandomReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Random look-ups of cached blocks: a map find and a shared-pointer copy.
void BM_WarmCacheRandomReads(benchmark::State& state) {
  Fixture& fixture = Shared();
  auto project = std::make_shared<StandardProject>();
  project->Open(fixture.path, DBAccessor());
  project->SetCacheSize(kBlocks * kBlockBytes + kBlockBytes);
  for (int64_t node : fixture.nodes) project->GetBlock(0, node, true, nullptr);
  for (int64_t node : fixture.nodes) {
    while (!project->GetBlock(0, node, false, nullptr).Valid()) std::this_thread::yield();
  }
  const std::vector<int64_t> order = Shuffled(fixture.nodes, 7);
  uint64_t blocks = 0;
  for (auto _ : state) {
    for (int64_t node : order) benchmark::DoNotOptimize(project->GetBlock(0, node, false, nullptr));
    blocks += order.size();
  }
  Report(state, blocks);
}
BENCHMARK(BM_WarmCacheRandomReads)->UseRealTime();

// The records decoded by one plain thread per core, no cache, no pool.
void BM_ParallelDecodeBaseline(benchmark::State& state) {
  Fixture& fixture = Shared();
  ProjectFileReader reader;
  reader.Open(fixture.path);
  uint64_t blocks = 0;
  const int workers = static_cast<int>(std::thread::hardware_concurrency());
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < kBlocks; i += workers) {
          benchmark::DoNotOptimize(reader.ReadBlock(0, fixture.nodes[i], {}));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    blocks += kBlocks;
  }
  Report(state, blocks);
}
BENCHMARK(BM_ParallelDecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
