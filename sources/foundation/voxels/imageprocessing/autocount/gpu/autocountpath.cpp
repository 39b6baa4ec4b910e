#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Lower-case names that the software rasterisers put in GL_RENDERER
// ("llvmpipe (LLVM 15.0.7, 256 bits)", "Google SwiftShader", and so on,
// also as the device of a layered driver such as zink or ANGLE).
constexpr std::string_view kSoftwareRasterisers[] = {"llvmpipe", "softpipe", "swiftshader"};

}  // namespace

AutoCountPath::Kind AutoCountPath::ForRenderer(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool software = std::any_of(std::begin(kSoftwareRasterisers), std::end(kSoftwareRasterisers),
                                    [&lower](std::string_view name) { return lower.find(name) != std::string::npos; });
  return software ? Kind::kCpuPasses : Kind::kGpuFilters;
}

AutoCountPath::Kind AutoCountPath::ForCurrentContext() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return ForRenderer(renderer != nullptr ? renderer : "");
}
