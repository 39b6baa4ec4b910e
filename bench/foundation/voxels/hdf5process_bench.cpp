// What reading HDF5 through the reader's own process costs: the same
// Imaris file (512 x 512 x 256 16-bit samples, chunked, uncompressed) read
// in 128^3 blocks and opened, by the HDF5 side in this process
// (ImarisFile) and by the reader the engine uses (HDF5Reader, whose HDF5
// calls run in a child process and whose blocks come back over a socket).
// Wall-clock times: the child's work does not show in this process's CPU.
#include <benchmark/benchmark.h>

#include "foundation/voxels/readers/hdf5/hdf5reader.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/hdf5/imarisfile.h"
#include "foundation/voxels/volumefixturescripts.h"

namespace {

constexpr int kBlock = 128;
const glm::ivec3 kSize(512, 512, 256);

// Written once per run: the script takes a few seconds.
const std::string& FixturePath() {
  static voxel_fixtures::TempFolder folder;
  static const std::string path = [] {
    const std::string file = folder.Path("bench.ims");
    voxel_fixtures::WriteImarisFixture(file, R"({"size": [512, 512, 256]})");
    return file;
  }();
  return path;
}

template <typename Reader>
void ReadBlocks(benchmark::State& state, Reader& reader) {
  const glm::ivec3 blocks = kSize / kBlock;
  int index = 0;
  for (auto _ : state) {
    const glm::ivec3 block(index % blocks.x, (index / blocks.x) % blocks.y,
                           (index / (blocks.x * blocks.y)) % blocks.z);
    ++index;
    Raster raster = reader.ReadBlock(block * kBlock, glm::ivec3(kBlock), 0);
    if (!raster.Valid()) state.SkipWithError("a block could not be read");
    benchmark::DoNotOptimize(raster.GetData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock * kBlock * kBlock * 2);
}

void BM_HDF5BlockReadInProcess(benchmark::State& state) {
  ImarisFile file;
  if (!file.OpenFile(FixturePath())) return state.SkipWithError("the fixture did not open");
  ReadBlocks(state, file);
}
BENCHMARK(BM_HDF5BlockReadInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HDF5BlockReadThroughReaderProcess(benchmark::State& state) {
  HDF5Reader reader;
  if (!reader.OpenFile(FixturePath())) return state.SkipWithError("the fixture did not open");
  ReadBlocks(state, reader);
}
BENCHMARK(BM_HDF5BlockReadThroughReaderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HDF5OpenInProcess(benchmark::State& state) {
  for (auto _ : state) {
    ImarisFile file;
    benchmark::DoNotOptimize(file.OpenFile(FixturePath()));
  }
}
BENCHMARK(BM_HDF5OpenInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HDF5OpenThroughReaderProcess(benchmark::State& state) {
  for (auto _ : state) {
    HDF5Reader reader;
    benchmark::DoNotOptimize(reader.OpenFile(FixturePath()));
  }
}
BENCHMARK(BM_HDF5OpenThroughReaderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
