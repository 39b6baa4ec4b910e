/*
 * Imitates a streaming project in memory: GetBlock answers from the cache or queues a read, and
 * Deliver later turns the queued reads into cached blocks. The cache and the pending set are keyed
 * by node alone, so one entry serves all time points.
 */
#include "foundation/voxels/fakestreamingproject.h"

#include "foundation/voxels/raster/datatype.h"

namespace testing_support {

FakeStreamingProject::FakeStreamingProject(const ProjectIO::ProjectLayout& layout)
    : m_layout(layout) {}

ProjectIO::ProjectLayout FakeStreamingProject::Layout(int k, int height, int block, int frames) {
  ProjectIO::ProjectLayout layout;
  layout.treeK = k;
  layout.pyramidHeight = height;
  layout.blockSize = glm::ivec3(block);
  layout.frames = frames;
  return layout;
}

Raster FakeStreamingProject::Block() const {
  return Raster::ConstructEmpty(
      DataTypeAndChannelToRasterType(m_layout.dataType, m_layout.channels), m_layout.blockSize);
}

uint64_t FakeStreamingProject::BlockBytes() const {
  return Raster::GetLengthFor(DataTypeAndChannelToRasterType(m_layout.dataType, m_layout.channels),
                              m_layout.blockSize);
}

void FakeStreamingProject::Cache(int64_t node) { Cache(node, Block()); }

void FakeStreamingProject::Cache(int64_t node, Raster raster) {
  // Replacing a block keeps its place in the drop order and must not list the node twice.
  if (!m_cached.insert_or_assign(node, std::move(raster)).second) return;
  m_cachedOrder.push_back(node);
  Trim();
}

void FakeStreamingProject::Trim() {
  // With 64^3 blocks of 8 bits (262144 bytes) and a limit of 600000, a third block pushes out the
  // oldest. A limit below one block drops even the newest.
  while (GetCacheSize() > m_limit && !m_cachedOrder.empty()) {
    m_cached.erase(m_cachedOrder.front());
    m_cachedOrder.pop_front();
  }
}

uint64_t FakeStreamingProject::GetCacheSize() const { return m_cached.size() * BlockBytes(); }

Raster FakeStreamingProject::GetBlock(int frame, int64_t node, bool queue,
                                      std::function<bool()> stillWanted) {
  const auto cached = m_cached.find(node);
  if (cached != m_cached.end()) return cached->second;
  if (queue && m_pendingNodes.insert(node).second) {
    m_pending.push_back(PendingRead{frame, node, std::move(stillWanted)});
    m_queuedLog.push_back(node);
  }
  return Raster();
}

std::vector<int64_t> FakeStreamingProject::Deliver() {
  std::vector<int64_t> read;
  // Taken out before the checks run, so a read queued from within a check waits for the next
  // Deliver.
  auto pending = std::exchange(m_pending, {});
  m_pendingNodes.clear();
  for (auto& [frame, node, wanted] : pending) {
    if (wanted && !wanted()) continue;
    // A damaged block counts as read but is not cached, so asking again queues it again.
    if (!IsBlockDamaged(frame, node)) Cache(node);
    read.push_back(node);
  }
  return read;
}

std::vector<bool> FakeStreamingProject::RunChecks() {
  std::vector<bool> answers;
  for (auto& read : m_pending) answers.push_back(read.stillWanted());
  return answers;
}

}  // namespace testing_support
