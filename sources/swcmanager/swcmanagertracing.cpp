// Assisted tracing of SWCManager: the helper nodes, the helper graph over
// them, the shortest-path traces and their turning into skeleton vertices.
#include <cmath>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"
#include "nqframework/nqbase/nqlog.h"
#include "swcmanager/swcmanager.h"

namespace {

double HelperNodeDistance(const SWCManager::point_t& from, const SWCManager::point_t& to) {
  double sum = 0.0;
  for (size_t axis = 0; axis < from.size(); ++axis) {
    const double difference = from[axis] - to[axis];
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

// Three usable coordinates: what a trace point and the search need.
bool IsTraceableNode(const SWCManager::pointVec& nodes, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(nodes.size()) && nodes[static_cast<size_t>(index)].size() >= 3;
}

}  // namespace

// Equal coordinates must hash equally, so 0 and -0 hash as one.
size_t SWCManager::HelperPointHash::operator()(const point_t& point) const {
  size_t hash = point.size();
  for (double coordinate : point) {
    const double value = coordinate == 0.0 ? 0.0 : coordinate;
    hash ^= std::hash<double>()(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  }
  return hash;
}

void SWCManager::AddHelperNodeLocked(const point_t& point) {
  m_helperNodeIndex.emplace(point, static_cast<int64_t>(m_helperNodes.size()));
  m_helperNodes.push_back(point);
}

int64_t SWCManager::InsertHelperNode(const glm::vec3& position) {
  point_t point;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const glm::vec3 local = ToSkeletonFrame(position);
    point = {local.x, local.y, local.z};
    AddHelperNodeLocked(point);
  }
  return GetHelperNodeIndex(point);
}

int64_t SWCManager::GetHelperNodeIndex(point_t point) const {
  const auto found = m_helperNodeIndex.find(point);
  return found != m_helperNodeIndex.end() ? found->second : static_cast<int64_t>(m_helperNodes.size());
}

int64_t SWCManager::RecalculateHelperGraph() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_numberOfNodesCalculated = 0;
  std::cout << "Total points in kdPoints : " << m_helperNodes.size() << std::endl;
  m_helperGraph.Reset(m_helperNodes.size());
  m_helperEdges.clear();
  try {
    const KdTree tree = KdTree::Build(m_helperNodes);
    const double radius = m_helperGraphRadius;
    // Without repeated nodes every node is its own first position, and the
    // lookups can be skipped.
    const bool distinct = m_helperNodeIndex.size() == m_helperNodes.size();
    for (size_t i = 0; i < m_helperNodes.size(); ++i) {
      const point_t& node = m_helperNodes[i];
      const int64_t own = distinct ? static_cast<int64_t>(i) : GetHelperNodeIndex(node);
      for (uint64_t found : tree.RadiusSearchIndices(node, radius)) {
        const point_t& neighbour = m_helperNodes[found];
        if (neighbour == node) continue;
        const int64_t other = distinct ? static_cast<int64_t>(found) : GetHelperNodeIndex(neighbour);
        m_helperGraph.AddEdge(other, own, HelperNodeDistance(node, neighbour));
        m_helperEdges.emplace_back(static_cast<int32_t>(other), static_cast<int32_t>(own));
      }
      ++m_numberOfNodesCalculated;
    }
  } catch (const std::out_of_range&) {
    Log(2, "The helper nodes do not all have the same number of coordinates: no helper graph was built.");
    m_helperGraph.Reset(m_helperNodes.size());
    m_helperEdges.clear();
  }
  return static_cast<int64_t>(m_helperEdges.size());
}

void SWCManager::ClearHelperGraph() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_helperEdges.clear();
    m_helperGraph.Reset(0);
    m_helperNodes.clear();
    m_helperNodeIndex.clear();
  }
  ClearTempTrace();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onTheFlyTrace.clear();
}

SWCManager::TracePoint SWCManager::MakeTracePoint(int64_t index) const {
  const point_t& node = m_helperNodes[static_cast<size_t>(index)];
  return TracePoint{index, static_cast<float>(node[0]), static_cast<float>(node[1]), static_cast<float>(node[2])};
}

bool SWCManager::ComputeShortestPath(const std::vector<int64_t>& picks, bool onTheFly) {
  if (picks.size() < 2) return false;
  const int64_t start = picks[picks.size() - 2];
  const int64_t goal = picks.back();
  if (!IsTraceableNode(m_helperNodes, start) || !IsTraceableNode(m_helperNodes, goal)) return false;
  const auto graphSize = static_cast<int64_t>(m_helperGraph.GetVertexCount());
  const bool searchable = start < graphSize && goal < graphSize;
  if (!m_isDirectLinkingEnabled && !searchable) return false;
  // The caller neither rebuilds nor replaces the nodes while this runs,
  // so the search reads them without the lock.
  const std::vector<int64_t> path =
      m_isDirectLinkingEnabled ? std::vector<int64_t>() : m_helperGraph.ShortestPath(start, goal, m_helperNodes);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<TracePoint>& target = onTheFly ? m_onTheFlyTrace : m_tempTrace;
  if (onTheFly) target.clear();
  if (path.empty()) {
    target.push_back(MakeTracePoint(start));
    target.push_back(MakeTracePoint(goal));
    if (!onTheFly) m_traceSteps.push_back(2);
    return false;
  }
  std::unordered_set<int64_t> held;
  for (const TracePoint& point : target) held.insert(point.index);
  int64_t appended = 0;
  for (int64_t index : path) {
    if (held.count(index) != 0) continue;
    target.push_back(MakeTracePoint(index));
    ++appended;
  }
  if (!onTheFly) m_traceSteps.push_back(appended);
  return true;
}

void SWCManager::ClearOnTheFlyTrace() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onTheFlyTrace.clear();
}

void SWCManager::ClearTempTrace() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tempTrace.clear();
  m_traceSteps.clear();
}

void SWCManager::UndoTempTrace() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_traceSteps.empty()) return;
  auto count = static_cast<size_t>(std::max<int64_t>(m_traceSteps.back(), 0));
  m_traceSteps.pop_back();
  if (m_tempTrace.size() < count) {
    m_traceSteps.clear();
    count = m_tempTrace.size();
  }
  m_tempTrace.resize(m_tempTrace.size() - count);
}

std::vector<SWCManager::TracePoint> SWCManager::GetTempTrace() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tempTrace;
}

std::vector<SWCManager::TracePoint> SWCManager::GetOnTheFlyTrace() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_onTheFlyTrace;
}

std::vector<int64_t> SWCManager::GetTraceSteps() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_traceSteps;
}

std::optional<int64_t> SWCManager::FindVertexAt(const TracePoint& point) const {
  for (const SWCP::Vertex& vertex : m_graph.vertices) {
    if (static_cast<float>(vertex.x) == point.x && static_cast<float>(vertex.y) == point.y &&
        static_cast<float>(vertex.z) == point.z)
      return vertex.id;
  }
  return std::nullopt;
}

// Each step is read under the lock and edited without it: the edits take
// the lock themselves.
void SWCManager::TempTracingToSWC(int32_t type) {
  const auto vertexFor = [this, type](const TracePoint& point) {
    return InsertSkeletonFramePoint(glm::vec3(point.x, point.y, point.z), 1.0f, type);
  };
  int64_t previous = 0;
  for (size_t i = 0;; ++i) {
    TracePoint from;
    TracePoint to;
    std::optional<int64_t> atFrom;
    std::optional<int64_t> atTo;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const size_t count = m_tempTrace.size();
      if (i + 1 >= count) break;
      from = m_tempTrace[i];
      to = m_tempTrace[i + 1];
      if (i == 0) atFrom = FindVertexAt(from);
      if (i == 0 || i + 2 == count) atTo = FindVertexAt(to);
    }
    const int64_t parent = i != 0 ? previous : atFrom ? *atFrom : vertexFor(from);
    previous = atTo ? *atTo : vertexFor(to);
    InsertEdge(previous, parent);
  }
  ClearTempTrace();
}

SWCManager::SkeletonPick SWCManager::GetNearestPoint(const glm::vec3& position, bool searchSkeleton) const {
  const glm::vec3 local = ToSkeletonFrame(position);
  SkeletonPick pick{0, 0.0f, glm::vec3(m_transform * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f))};
  float nearest = INFINITY;
  const auto consider = [&](int64_t id, float radius, const glm::vec3& at) {
    const float distance = glm::distance(local, at);
    if (!(distance < nearest)) return;
    nearest = distance;
    pick = SkeletonPick{id, radius, glm::vec3(m_transform * glm::vec4(at, 1.0f))};
  };
  if (searchSkeleton) {
    for (const SWCP::Vertex& vertex : m_graph.vertices)
      consider(vertex.id, vertex.radius,
               glm::vec3(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z)));
    return pick;
  }
  for (size_t i = 0; i < m_helperNodes.size(); ++i) {
    if (!IsTraceableNode(m_helperNodes, static_cast<int64_t>(i))) continue;
    const TracePoint node = MakeTracePoint(static_cast<int64_t>(i));
    consider(node.index, 1.0f, glm::vec3(node.x, node.y, node.z));
  }
  return pick;
}
