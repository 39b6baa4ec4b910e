/*
 * Turns a driver's memory counter or a configured budget into a KiB figure that bottoms out at 0,
 * with the constructor settling which one GetFreeKiB reads.
 */
#include "foundation/voxels/octreedriver/glvideomemoryquery.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "configsettings/configmanager.h"
#include "nqframework/nqrender/gldiagnostics.h"

namespace {

constexpr GLenum kCurrentAvailableVidmemNvx = 0x9049;
constexpr GLenum kTextureFreeMemoryAti = 0x87FC;

uint64_t QueryKiB(GLenum name) {
  // The ATI query writes four values.
  GLint values[4] = {0, 0, 0, 0};
  glGetIntegerv(name, values);
  // Only the first value counts; a query GL rejects leaves the zeros, so it reads as no free
  // memory.
  return values[0] > 0 ? static_cast<uint64_t>(values[0]) : 0;
}

}  // namespace

// The context test comes first because the extension lookups need a current context.
GLVideoMemoryQuery::GLVideoMemoryQuery()
    : m_source(!HasCurrentGLContext()                           ? Source::kSetting
               : epoxy_has_gl_extension("GL_NVX_gpu_memory_info") ? Source::kNvx
               : epoxy_has_gl_extension("GL_ATI_meminfo")         ? Source::kAti
                                                                  : Source::kSetting) {}

uint64_t GLVideoMemoryQuery::GetFreeKiB(uint64_t residentBytes) {
  switch (m_source) {
    case Source::kNvx: return QueryKiB(kCurrentAvailableVidmemNvx);
    case Source::kAti: return QueryKiB(kTextureFreeMemoryAti);
    case Source::kSetting: break;
  }
  const int megabytes = std::max(ConfigManager::GetIntVariable("gpuMemoryBudgetMB"), 0);
  const uint64_t budgetKiB = static_cast<uint64_t>(megabytes) * 1024;
  const uint64_t residentKiB = residentBytes / 1024;
  // Compared before subtracting, since the unsigned difference would wrap. A 1024 MB budget with
  // 300 MiB resident gives 1048576 - 307200 = 741376 KiB.
  return budgetKiB > residentKiB ? budgetKiB - residentKiB : 0;
}
