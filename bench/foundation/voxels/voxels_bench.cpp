// Throughput of the voxel operations a conversion runs per block or plane:
// sample conversion and resampling of rasters, and whole-plane reads of
// TIFF and PNG stacks.
#include <benchmark/benchmark.h>
#include <png.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"

namespace {

void BM_RasterConvertTo8Bit(benchmark::State& state) {
  const Raster source = Raster::ConstructEmpty(Raster::R16, glm::ivec3(512, 512, 64));
  for (auto _ : state) benchmark::DoNotOptimize(source.ConvertTo8Bit());
  // The rate counts the 16-bit source's length, not the 8-bit result.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.GetLength()));
}
BENCHMARK(BM_RasterConvertTo8Bit)->Unit(benchmark::kMillisecond);

void BM_RasterResizeInterpolated(benchmark::State& state) {
  const Raster source = Raster::ConstructEmpty(Raster::R8, glm::ivec3(256, 256, 64));
  for (auto _ : state) benchmark::DoNotOptimize(source.Resize(glm::ivec3(128, 128, 32), true));
  // Items are output voxels: halving each axis gives 524,288 per pass, an eighth of the voxels in
  // the source.
  state.SetItemsProcessed(int64_t(state.iterations()) * 128 * 128 * 32);
}
BENCHMARK(BM_RasterResizeInterpolated)->Unit(benchmark::kMillisecond);

void BM_TIFFPlaneRead(benchmark::State& state) {
  // Declared before the provider, so it is destroyed after it.
  voxel_fixtures::TempFolder folder;
  const voxel_fixtures::TiffFixture fixture{.width = 2048, .height = 2048, .pages = 8, .bits = 16,
                                      .compression = static_cast<int>(state.range(0))};
  voxel_fixtures::WriteTIFF(folder.Path("stack.tif"), fixture);
  DataProvider provider = OpenTIFF(folder.Path("stack.tif"));
  int page = 0;
  for (auto _ : state) {
    // The page index wraps at the fixture's eight pages (0 to 7, then 0 again), so consecutive
    // passes read different planes of one open provider.
    benchmark::DoNotOptimize(
        provider.ReadBlock(glm::ivec3(0, 0, page++ % fixture.pages), glm::ivec3(2048, 2048, 1), 0));
  }
  // Decoded bytes, 8 MiB a plane at two bytes per voxel, so the rates of both compression
  // arguments compare whatever the file sizes.
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048 * 2);
}
BENCHMARK(BM_TIFFPlaneRead)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_PNGPlaneRead(benchmark::State& state) {
  voxel_fixtures::TempFolder folder;
  std::vector<std::vector<uint8_t>> rows(2048, std::vector<uint8_t>(2048));
  // The cast keeps the low eight bits, so the pattern repeats every 256 pixels: x = 300, y = 5
  // gives 297, stored as 41.
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 2048; ++x) rows[y][x] = uint8_t(x ^ y);
  voxel_fixtures::WritePNG(folder.Path("plane.png"), 2048, 2048, PNG_COLOR_TYPE_GRAY, 8, rows);
  DataProvider provider = OpenPNGs({folder.Path("plane.png")});
  for (auto _ : state) {
    // The stack has one plane, so every pass reads the same one.
    benchmark::DoNotOptimize(provider.ReadBlock(glm::ivec3(0), glm::ivec3(2048, 2048, 1), 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048);
}
BENCHMARK(BM_PNGPlaneRead)->Unit(benchmark::kMillisecond);

}  // namespace
