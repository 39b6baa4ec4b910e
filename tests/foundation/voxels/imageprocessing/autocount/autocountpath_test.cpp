// The choice of automatic counting's path by GL_RENDERER: the CPU passes on
// the software rasterisers whatever the case or the layer they run under,
// the compute passes on graphics cards, including those whose driver names
// LLVM.
#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoCountPathTest, SoftwareRasterisersTakeTheCpuPassesAndGraphicsCardsTheComputePasses) {
  using Kind = AutoCountPath::Kind;
  const struct {
    const char* renderer;
    Kind path;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.7, 256 bits)", Kind::kCpuPasses},
      {"softpipe", Kind::kCpuPasses},
      {"Google SwiftShader", Kind::kCpuPasses},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", Kind::kCpuPasses},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))", Kind::kCpuPasses},
      {"LLVMPIPE", Kind::kCpuPasses},
      {"NVIDIA GeForce RTX 3080/PCIe/SSE2", Kind::kGpuFilters},
      {"AMD Radeon RX 6800 XT (radeonsi, navi21, LLVM 15.0.7, DRM 3.49, 6.1.0)", Kind::kGpuFilters},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Kind::kGpuFilters},
      {"D3D12 (NVIDIA GeForce RTX 4090)", Kind::kGpuFilters},
      {"", Kind::kGpuFilters},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoCountPath::ForRenderer(c.renderer), c.path) << c.renderer;
}

}  // namespace
