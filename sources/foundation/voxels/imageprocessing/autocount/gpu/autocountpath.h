#pragma once
// AutoCountPath: which passes filter automatic counting's tiles in a GL
// context. On a software rasteriser (Mesa's llvmpipe and softpipe,
// SwiftShader) the CPU does the GPU's work, and the CPU passes
// (TileSmoothing, TileDistanceField), which leave out the background and
// the passes that change nothing, are the fast path; on a graphics card
// the compute passes (SeparableConvolutionFilter, DistanceFieldFilter)
// are. Both paths give the same field bytes, so the choice only changes
// how long a count takes.
//
// Thread: ForRenderer from any thread; ForCurrentContext on the thread
// that holds the GL context.
#include <string_view>

class AutoCountPath {
 public:
  enum class Kind { kCpuPasses, kGpuFilters };

  // kCpuPasses when `renderer` (a GL_RENDERER string) names a software
  // rasteriser, in any case; kGpuFilters otherwise.
  static Kind ForRenderer(std::string_view renderer);
  // The path of the current context's renderer; kGpuFilters when no
  // context answers.
  static Kind ForCurrentContext();
};
