#include "foundation/voxels/marchingcubes/vertexsets.h"

#include <algorithm>

#include "taskmanager/assemblythreads.h"
#include "misc/hugepages.h"

void VertexSets::Reset(uint64_t count, size_t threads) {
  // Emptied first, so that growing copies none of the old nodes.
  m_nodes.clear();
  m_nodes.resize(count);
  AdviseHugePages(m_nodes.data(), count * sizeof(Node));
  AssemblyThreads::RunStretches(count, std::max<size_t>(threads, 1), [&](size_t, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) m_nodes[v] = Node{v, 1, v};
  });
}
