#include "foundation/voxels/fakestreamingproject.h"

#include "foundation/voxels/datatype.h"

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

void FakeStreamingProject::Cache(int64_t node) { m_cached[node] = Block(); }

Raster FakeStreamingProject::GetBlock(int, int64_t node, bool queue,
                                      std::function<bool()> stillWanted) {
  const auto cached = m_cached.find(node);
  if (cached != m_cached.end()) return cached->second;
  if (queue && !m_absent.count(node) && m_pendingNodes.insert(node).second) {
    m_pending.emplace_back(node, std::move(stillWanted));
    m_queuedLog.push_back(node);
  }
  return Raster();
}

std::vector<int64_t> FakeStreamingProject::Deliver() {
  std::vector<int64_t> read;
  auto pending = std::exchange(m_pending, {});
  m_pendingNodes.clear();
  for (auto& [node, wanted] : pending) {
    if (wanted && !wanted()) continue;
    if (!m_damaged.count(node)) Cache(node);
    read.push_back(node);
  }
  return read;
}

std::vector<bool> FakeStreamingProject::RunChecks() {
  std::vector<bool> answers;
  for (auto& [node, wanted] : m_pending) answers.push_back(wanted());
  return answers;
}

}  // namespace testing_support
