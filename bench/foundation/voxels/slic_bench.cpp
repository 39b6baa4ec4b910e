// SLIC on one raw 16-bit block and its 8-bit seeds (x fastest, no row
// padding), as slic_compare.py writes them: the block's folder in
// VELQUOR_SLIC_BLOCK (image.raw, seeds.raw) and its edge in
// VELQUOR_SLIC_EDGE. Compactness 10 and 200 segments, unit voxels, as the
// script gives scikit-image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/voxels/slic.h"

namespace {

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies unpadded rows into a raster's padded ones.
void Fill(Raster& raster, const std::vector<char>& bytes) {
  const glm::ivec3 size = raster.GetSize();
  const size_t row = raster.GetScanLineSize();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      std::memcpy(raster.GetScanLinePtr(y, z), bytes.data() + (static_cast<size_t>(z) * size.y + y) * row, row);
}

void BM_SlicBlock(benchmark::State& state) {
  const char* const folder = std::getenv("VELQUOR_SLIC_BLOCK");
  const char* const edgeText = std::getenv("VELQUOR_SLIC_EDGE");
  if (folder == nullptr || edgeText == nullptr) {
    state.SkipWithError("VELQUOR_SLIC_BLOCK and VELQUOR_SLIC_EDGE name the block slic_compare.py wrote");
    return;
  }
  const glm::ivec3 size(std::atoi(edgeText));
  Raster image = Raster::ConstructEmpty(Raster::R16, size);
  Raster seeds = Raster::ConstructEmpty(Raster::R8, size);
  const std::vector<char> imageBytes = ReadAll(std::string(folder) + "/image.raw");
  const std::vector<char> seedBytes = ReadAll(std::string(folder) + "/seeds.raw");
  if (imageBytes.size() != image.GetScanLineSize() * size.y * size.z ||
      seedBytes.size() != seeds.GetScanLineSize() * size.y * size.z) {
    state.SkipWithError("the raw files are not of the block's size");
    return;
  }
  Fill(image, imageBytes);
  Fill(seeds, seedBytes);
  for (auto _ : state) benchmark::DoNotOptimize(SLIC(image, seeds, glm::vec3(1.0f), 10.0f, 200));
}
BENCHMARK(BM_SlicBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
