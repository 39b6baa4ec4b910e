/*
 * Sizes the node array and fills it in parallel; MakeSet writes only its own node, so the
 * stretches need no lock.
 */
#include "foundation/voxels/marchingcubes/vertexsets.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "taskmanager/assemblythreads.h"
#include "misc/hugepages.h"

void VertexSets::Reset(uint64_t count, size_t threads) {
  SizeWithoutSets(count);
  AssemblyThreads::RunStretches(count, std::max<size_t>(threads, 1), [&](size_t, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) MakeSet(v);
  });
}

void VertexSets::SizeWithoutSets(uint64_t count) {
  // 2^32 - 1 vertices still pass, their highest number being 2^32 - 2.
  if (count > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("vertex sets of " + std::to_string(count) + " vertices have more than 32-bit numbers");
  }
  // Emptied first, so that growing copies none of the old nodes.
  m_nodes.clear();
  m_nodes.resize(count);
  // Follows the resize, which may move the array.
  AdviseHugePages(m_nodes.data(), count * sizeof(Node));
}
