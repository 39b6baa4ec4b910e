#pragma once
// GLVideoMemoryQuery: the free video memory as the GL driver reports it:
// GL_NVX_gpu_memory_info's current available memory, else
// GL_ATI_meminfo's free texture memory, else (software GL and drivers with
// neither) the setting "gpuMemoryBudgetMB" less what the caller's blocks
// already take. The source is chosen once, at construction, from the
// extensions of the context current then (the setting without a context).
//
// Thread: render thread, with the context current.
#include <cstdint>

#include "foundation/voxels/octreedriver/ivideomemoryquery.h"

class GLVideoMemoryQuery : public IVideoMemoryQuery {
 public:
  enum class Source { kNvx, kAti, kSetting };

  GLVideoMemoryQuery();
  uint64_t GetFreeKiB(uint64_t residentBytes) override;
  Source GetSource() const { return m_source; }

 private:
  Source m_source;
};
