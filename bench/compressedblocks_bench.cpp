// How fast FileHandle compresses and restores one block of project data,
// next to the raw LZ4 decoder on the same bytes. Reading bounds how fast
// project blocks stream, so ReadCompressed should stay close to the raw
// decoder. Throughput is counted in uncompressed bytes.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;
constexpr size_t kBlockBytes = kWidth * kHeight * sizeof(uint16_t);  // 256 KiB

// A 16-bit microscopy-like slice: dark background, a few smooth bright
// blobs and sensor noise of the given standard deviation (the benchmark
// argument) in the low bits; the noise decides how well it compresses.
std::vector<char> ImageLikeBlock(const benchmark::State& state) {
  std::mt19937 random(42);
  std::normal_distribution<double> noise(0.0, static_cast<double>(state.range(0)));
  std::vector<uint16_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double value = 100.0;
      for (const auto& [cx, cy, r] : {std::tuple{120.0, 80.0, 40.0}, std::tuple{380.0, 170.0, 60.0},
                                      std::tuple{250.0, 40.0, 25.0}}) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        value += 3000.0 * std::exp(-d2 / (2 * r * r));
      }
      pixels[y * kWidth + x] = static_cast<uint16_t>(std::max(0.0, value + noise(random)));
    }
  }
  std::vector<char> bytes(kBlockBytes);
  memcpy(bytes.data(), pixels.data(), kBlockBytes);
  return bytes;
}

// The block as WriteCompressed stores it: int32 stored size, then LZ4.
std::vector<char> CompressedRecord(const std::vector<char>& block) {
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  handle.WriteCompressed(block.data(), block.size());
  return std::vector<char>(handle.GetPointerConst(), handle.GetPointerConst() + handle.GetSize());
}

void Report(benchmark::State& state, size_t recordBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlockBytes));
  state.counters["ratio"] = static_cast<double>(kBlockBytes) / static_cast<double>(recordBytes);
}

void BM_WriteCompressed(benchmark::State& state) {
  const std::vector<char> block = ImageLikeBlock(state);
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  for (auto _ : state) {
    handle.Seek(0);
    benchmark::DoNotOptimize(handle.WriteCompressed(block.data(), block.size()));
  }
  Report(state, handle.GetSize());
}
BENCHMARK(BM_WriteCompressed)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

void BM_ReadCompressed(benchmark::State& state) {
  const std::vector<char> record = CompressedRecord(ImageLikeBlock(state));
  NQ::FileHandle handle(new NQ::MemoryFile(record.data(), record.size()));
  std::vector<char> out(kBlockBytes);
  for (auto _ : state) {
    handle.Seek(0);
    benchmark::DoNotOptimize(handle.ReadCompressed(out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  Report(state, record.size());
}
BENCHMARK(BM_ReadCompressed)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

void BM_RawLZ4DecompressSafe(benchmark::State& state) {
  const std::vector<char> record = CompressedRecord(ImageLikeBlock(state));
  int32_t storedSize;
  memcpy(&storedSize, record.data(), sizeof storedSize);
  std::vector<char> out(kBlockBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_decompress_safe(record.data() + sizeof storedSize, out.data(),
                                                 storedSize, static_cast<int>(out.size())));
    benchmark::ClobberMemory();
  }
  Report(state, record.size());
}
BENCHMARK(BM_RawLZ4DecompressSafe)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
