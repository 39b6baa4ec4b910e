// The assisted-tracing estimate over the fixtures assistedestimate_numpy.py
// times with NumPy (the same seed-free patterns): a bright disc of radius
// side / 12 at (0.6, 0.4) of the side over a ramp, for sides of 256, 512
// and 1024; and the one-channel glGetTexImage read-back of a 512 x 512
// patch under the hidden context (llvmpipe on the test machines).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <epoxy/gl.h>

#include "nqframework/nqrender/nqfbo.h"
#include "support/glcontext.h"
#include "toolchain/components/swctool/assistedestimate.h"
#include "toolchain/components/swctool/swctoollogic.h"

namespace {

std::vector<uint8_t> EstimateBenchPatch(int side) {
  std::vector<uint8_t> patch(static_cast<size_t>(side) * side);
  const int column = side * 6 / 10;
  const int row = side * 4 / 10;
  const int radius = side / 12;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int dx = x - column;
      const int dy = y - row;
      const bool inside = dx * dx + dy * dy < radius * radius;
      patch[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(inside ? 220 : (x + y) * 40 / (2 * side));
    }
  }
  return patch;
}

void BM_AssistedEstimate(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patch = EstimateBenchPatch(side);
  AssistedEstimateWorkspace workspace;
  for (auto _ : state) benchmark::DoNotOptimize(EstimateAssistedTarget(patch.data(), side, workspace));
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_AssistedEstimate)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

testing_support::HiddenGLContext& EstimateBenchContext() {
  static testing_support::HiddenGLContext context;
  return context;
}

void BM_AssistedReadBack(benchmark::State& state) {
  if (!EstimateBenchContext().Valid()) {
    state.SkipWithError("no GL context");
    return;
  }
  NQ::FBO patch;
  if (patch.Init(SWCToolLogic::kPatchPixels, SWCToolLogic::kPatchPixels, false, true, true, false) != 0) {
    state.SkipWithError("no framebuffer");
    return;
  }
  patch.Bind();
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  patch.Unbind();
  for (auto _ : state) benchmark::DoNotOptimize(SWCToolLogic::ReadPatchChannel(patch, 2));
}
BENCHMARK(BM_AssistedReadBack)->Unit(benchmark::kMicrosecond);

}  // namespace
