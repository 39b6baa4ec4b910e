// Random block reads of a 1 GiB 16-bit project with 128^3 blocks (256
// full-resolution blocks of 4 MiB, microscopy-like: smooth blobs over a dark
// background with sensor noise), through the project's loader pool with a
// cold cache (every read decodes a record; the file itself is in the page
// cache), and through a warm cache (a look-up, no copy). The cold reads
// run as a viewer's do once its cache is full: a cache of a quarter of the
// data, blocks asked for a window at a time, each read evicting an older
// block. Next to them, the same records decoded by plain threads into
// buffers each thread reuses (LZ4 and the byte unshuffle, nothing else):
// the machine's parallel decode rate, the limit of the cold path. Bytes are
// decoded bytes.
#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>
#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "projectfileio/blockcodec.h"
#include "projectfileio/byteshuffle.h"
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

// Asks for the blocks of `order` a window at a time, each window once all
// its blocks have come.
void ReadInWindows(StandardProject& project, const std::vector<int64_t>& order) {
  constexpr size_t kWindow = 32;
  for (size_t start = 0; start < order.size(); start += kWindow) {
    const size_t end = std::min(order.size(), start + kWindow);
    for (size_t i = start; i < end; ++i) project.GetBlock(0, order[i], true, nullptr);
    // The caller polls like a frame loop would, leaving the cores to the loaders.
    for (size_t i = start; i < end; ++i) {
      while (!project.GetBlock(0, order[i], true, nullptr).Valid()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
}

// Every block once, in random order, a window at a time through a full
// cache holding a quarter of them: all loader threads busy decoding, each
// read evicting a block.
void BM_ColdCacheRandomReads(benchmark::State& state) {
  Fixture& fixture = Shared();
  uint64_t blocks = 0;
  unsigned seed = 1;
  auto project = std::make_shared<StandardProject>();
  project->Open(fixture.path, DBAccessor());
  project->SetCacheSize(kBlocks / 4 * kBlockBytes);
  ReadInWindows(*project, fixture.nodes);  // a viewer's cache is full
  for (auto _ : state) {
    const std::vector<int64_t> order = Shuffled(fixture.nodes, seed++);
    ReadInWindows(*project, order);
    blocks += order.size();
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

// The records decoded by one plain thread per core into a buffer each
// thread reuses: no cache, no pool, no reservation, no checksum. A record
// that does not decode to a whole block stops the benchmark: a baseline
// whose decoder fails early would claim a rate no decoder reaches.
void BM_ParallelDecodeBaseline(benchmark::State& state) {
  Fixture& fixture = Shared();
  ProjectFileReader reader;
  reader.Open(fixture.path);
  const uint64_t headSize = Format::RecordHeaderSize(reader.GetHeader().version);
  uint64_t blocks = 0;
  const int workers = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<std::vector<uint8_t>> buffers(workers, std::vector<uint8_t>(kBlockBytes));
  std::vector<std::vector<uint8_t>> scratches(workers, std::vector<uint8_t>(kBlockBytes));
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&, t] {
        std::vector<uint8_t>& voxels = buffers[t];
        thread_local std::vector<uint8_t> payload;
        for (int i = t; i < kBlocks; i += workers) {
          const uint64_t offset = reader.GetIndex().RecordOffset(0, fixture.nodes[i]);
          uint8_t head[Format::kRecordHeaderSize + Format::kRecordChecksumSize];
          Format::RecordFrame record;
          reader.ReadAt(offset, head, headSize);
          record.Decode(head);
          payload.resize(static_cast<size_t>(record.size));
          reader.ReadAt(offset + headSize, payload.data(), payload.size());
          if (record.kind != Format::kKindShuffledLZ4) {
            if (!BlockCodec::Decode(record.kind, payload.data(), payload.size(), 2, voxels.data(),
                                    kBlockBytes)) {
              ++failed;
            }
            continue;
          }
          const int decoded = LZ4_decompress_safe(
              reinterpret_cast<const char*>(payload.data()),
              reinterpret_cast<char*>(scratches[t].data()), record.size, static_cast<int>(kBlockBytes));
          if (decoded != static_cast<int>(kBlockBytes)) ++failed;
          ByteShuffle::Unshuffle(scratches[t].data(), voxels.data(), kBlockBytes, 2);
          benchmark::DoNotOptimize(voxels.data());
        }
      });
    }
    for (auto& thread : threads) thread.join();
    blocks += kBlocks;
  }
  if (failed != 0) state.SkipWithError("a record did not decode: the baseline measured no decode");
  Report(state, blocks);
}
BENCHMARK(BM_ParallelDecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
