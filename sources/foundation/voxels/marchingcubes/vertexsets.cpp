#include "foundation/voxels/marchingcubes/vertexsets.h"

#include <algorithm>

#include "foundation/voxels/marchingcubes/assemblythreads.h"

void VertexSets::Reset(uint64_t count, bool withRepresentatives, size_t threads) {
  m_parent.resize(count);
  m_size.resize(count);
  m_representative.resize(withRepresentatives ? count : 0);
  AssemblyThreads::RunStretches(count, std::max<size_t>(threads, 1), [&](size_t, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) {
      m_parent[v] = v;
      m_size[v] = 1;
    }
    if (withRepresentatives) {
      std::copy(m_parent.begin() + first, m_parent.begin() + last, m_representative.begin() + first);
    }
  });
}
