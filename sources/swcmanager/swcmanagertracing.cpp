// Assisted tracing of SWCManager: the helper nodes, the helper graph over
// them, the shortest-path traces and their turning into skeleton vertices.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"
#include "misc/systemqueries.h"
#include "nqframework/nqbase/nqlog.h"
#include "swcmanager/swcmanager.h"

namespace {

// Helper nodes usually lie a few neighbours apart: room for that many
// edges per node saves the regrowth of the edge lists.
constexpr size_t kHelperEdgesPerNodeGuess = 12;

double HelperNodeDistance(const SWCManager::point_t& from, const SWCManager::point_t& to) {
  double sum = 0.0;
  for (size_t axis = 0; axis < from.size(); ++axis) {
    const double difference = from[axis] - to[axis];
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

// The radius searches of the nodes held by tree nodes [first, last): the
// tree numbers its nodes in pre-order, so neighbouring searches walk the
// same part of the tree and find it in the cache. Per searched node: its
// position, its hits in search order without those equal to it, their
// distances to it, and where its hits end.
struct HelperNeighbourRun {
  std::vector<uint64_t> nodes;
  std::vector<uint64_t> hits;
  std::vector<double> distances;
  std::vector<size_t> ends;
};

HelperNeighbourRun SearchHelperNeighbours(const KdTree& tree, const SWCManager::pointVec& nodes, double radius,
                                          size_t first, size_t last, std::atomic<int64_t>& searched) {
  HelperNeighbourRun run;
  run.nodes.reserve(last - first);
  run.hits.reserve((last - first) * kHelperEdgesPerNodeGuess);
  run.distances.reserve((last - first) * kHelperEdgesPerNodeGuess);
  run.ends.reserve(last - first);
  for (size_t id = first; id < last; ++id) {
    const uint64_t i = tree.GetNode(static_cast<uint32_t>(id)).index;
    run.nodes.push_back(i);
    const SWCManager::point_t& node = nodes[i];
    for (uint64_t hit : tree.RadiusSearchIndices(node, radius)) {
      const SWCManager::point_t& neighbour = nodes[hit];
      if (neighbour == node) continue;
      run.hits.push_back(hit);
      run.distances.push_back(HelperNodeDistance(node, neighbour));
    }
    run.ends.push_back(run.hits.size());
    searched.fetch_add(1, std::memory_order_relaxed);
  }
  return run;
}

// Calls `slice(w, first, last)` for `workers` consecutive slices of
// [0, count) side by side, one thread each; the first error is raised
// here once all have ended.
void RunHelperSlices(size_t count, size_t workers, const std::function<void(size_t, size_t, size_t)>& slice) {
  std::vector<std::exception_ptr> errors(workers);
  // Joined on the way out too, should a later thread fail to start.
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        slice(w, count * w / workers, count * (w + 1) / workers);
      } catch (...) {
        errors[w] = std::current_exception();
      }
    });
  }
  for (std::jthread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// One worker per core, each with a thousand nodes at least.
size_t HelperWorkers(size_t nodeCount) {
  return std::clamp<size_t>(GetUsableProcessorCount(), 1, std::max<size_t>(1, nodeCount / 1024));
}

// The searches of every node, split over the machine's cores (a built
// tree is only read); a search's error is raised here.
// REQUIRES: the tree built over `nodes`.
std::vector<HelperNeighbourRun> SearchAllHelperNeighbours(const KdTree& tree, const SWCManager::pointVec& nodes,
                                                          double radius, std::atomic<int64_t>& searched) {
  std::vector<HelperNeighbourRun> runs(HelperWorkers(nodes.size()));
  // Tree node 0 is the shared empty node.
  RunHelperSlices(nodes.size(), runs.size(), [&](size_t w, size_t first, size_t last) {
    runs[w] = SearchHelperNeighbours(tree, nodes, radius, 1 + first, 1 + last, searched);
  });
  return runs;
}

// Edge (first position of the neighbour, first position of the node) for
// every hit, in node order and, per node, in search order, replacing the
// lists' contents. The nodes' places in the lists are counted first, so
// that slices of the nodes fill them side by side.
void FillHelperEdges(const std::vector<HelperNeighbourRun>& runs, size_t nodeCount,
                       const std::function<int64_t(size_t)>& firstIndex, std::vector<SWCHelperGraph::Edge>& edges,
                       std::vector<std::pair<int32_t, int32_t>>& pairs) {
  // Where each node's search lies (its run and its place in the run) and
  // how many hits it has, from each run side by side; then where each
  // node's edges start in the lists.
  std::vector<std::pair<uint32_t, uint32_t>> where(nodeCount);
  std::vector<size_t> starts(nodeCount + 1, 0);
  RunHelperSlices(runs.size(), runs.size(), [&](size_t w, size_t, size_t) {
    const HelperNeighbourRun& run = runs[w];
    for (size_t k = 0; k < run.nodes.size(); ++k) {
      where[run.nodes[k]] = {static_cast<uint32_t>(w), static_cast<uint32_t>(k)};
      starts[run.nodes[k] + 1] = run.ends[k] - (k == 0 ? 0 : run.ends[k - 1]);
    }
  });
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  edges.resize(starts[nodeCount]);
  pairs.resize(starts[nodeCount]);
  RunHelperSlices(nodeCount, HelperWorkers(nodeCount), [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      const HelperNeighbourRun& run = runs[where[i].first];
      const size_t k = where[i].second;
      const int64_t own = firstIndex(i);
      for (size_t h = k == 0 ? 0 : run.ends[k - 1], at = starts[i]; at < starts[i + 1]; ++h, ++at) {
        const int64_t other = firstIndex(run.hits[h]);
        edges[at] = {other, own, run.distances[h]};
        pairs[at] = {static_cast<int32_t>(other), static_cast<int32_t>(own)};
      }
    }
  });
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
  Log(0, "Total points in kdPoints : %zu", m_helperNodes.size());
  m_helperEdges.clear();
  try {
    const KdTree tree = KdTree::Build(m_helperNodes);
    const double radius = m_helperGraphRadius;
    // Without repeated nodes every node is its own first position, and the
    // lookups can be skipped.
    const bool distinct = m_helperNodeIndex.size() == m_helperNodes.size();
    const auto firstIndex = [this, distinct](size_t i) {
      return distinct ? static_cast<int64_t>(i) : GetHelperNodeIndex(m_helperNodes[i]);
    };
    // Each pair is found from both of its nodes: the graph gets both
    // directions.
    std::vector<SWCHelperGraph::Edge> edges;
    // The searches run side by side; the edges follow in node order.
    const std::vector<HelperNeighbourRun> runs =
        SearchAllHelperNeighbours(tree, m_helperNodes, radius, m_numberOfNodesCalculated);
    FillHelperEdges(runs, m_helperNodes.size(), firstIndex, edges, m_helperEdges);
    m_helperGraph.Build(m_helperNodes.size(), edges);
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

bool SWCManager::ComputeShortestPath(const std::vector<int64_t>& picks, bool onTheFly,
                                     const std::function<bool()>& stillWanted) {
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
  if (stillWanted && !stillWanted()) return !path.empty();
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
