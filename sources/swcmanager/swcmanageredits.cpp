// The five skeleton edits of SWCManager and the component bookkeeping they
// keep current.
#include <cmath>
#include <limits>
#include <string>

#include "configsettings/configmanager.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"
#include "swcmanager/swcmanager.h"

namespace {

// A presentation setting: edits change memory only, so the stored state
// comes back on the next load.
bool SWCEditsAreStored() { return !ConfigManager::GetBoolVariable("demoMode"); }

}  // namespace

int64_t SWCManager::InsertPoint(const glm::vec3& position, float radius, int32_t type) {
  if (!IsFinitePosition(position, "A skeleton vertex")) return -1;
  if (!std::isfinite(radius)) {
    LOG_ERROR("A skeleton vertex of radius %g is refused: a radius must be finite", static_cast<double>(radius));
    return -1;
  }
  return InsertSkeletonFramePoint(ToSkeletonFrame(position), radius, type);
}

int64_t SWCManager::FreeVertexId() const {
  if (m_vertexIndex.empty()) return 0;
  const int64_t largest = m_vertexIndex.rbegin()->first;
  // -1 is the tools' mark for no vertex: ids that end at -2 go on at 0.
  if (largest != std::numeric_limits<int64_t>::max()) return largest == -2 ? 0 : largest + 1;
  // No id follows the largest (an imported file may hold it): the first
  // gap from 0 up, which the skeleton's memory bounds.
  int64_t id = 0;
  for (auto held = m_vertexIndex.lower_bound(0); held != m_vertexIndex.end() && held->first == id; ++held) ++id;
  return id;
}

int64_t SWCManager::InsertSkeletonFramePoint(const glm::vec3& local, float radius, int32_t type) {
  SWCP::Vertex vertex;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t id = FreeVertexId();
    vertex = SWCP::Vertex(id, type, local.x, local.y, local.z, radius);
    vertex.visited = true;
    m_graph.vertices.push_back(vertex);
    m_vertexIndex[id] = static_cast<int32_t>(m_graph.vertices.size() - 1);
    ++m_revision;
  }
  if (SWCEditsAreStored()) m_store.StoreVertex(vertex);
  return vertex.id;
}

bool SWCManager::InsertEdge(int64_t child, int64_t parent) {
  std::string refusal;
  {
    // The drawing task reads the components, so they change under the lock
    // like the lists.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto childIndex = m_vertexIndex.find(child);
    const auto parentIndex = m_vertexIndex.find(parent);
    if (child == parent) {
      refusal = "a vertex cannot be its own parent";
    } else if (childIndex == m_vertexIndex.end() || parentIndex == m_vertexIndex.end()) {
      const int64_t missing = childIndex == m_vertexIndex.end() ? child : parent;
      refusal = "the skeleton holds no vertex " + std::to_string(missing);
    } else if (!JoinComponents(child, parent)) {
      refusal = "loop control is on and both are in one component";
    } else {
      m_graph.edges.emplace_back(parent, child);
      m_indexEdges.emplace_back(parentIndex->second, childIndex->second);
      m_adjacency[child].push_back(parent);
      m_adjacency[parent].push_back(child);
      ++m_revision;
    }
  }
  if (!refusal.empty()) {
    LOG_ERROR("The skeleton edge from parent %lld to child %lld is refused: %s", static_cast<long long>(parent),
              static_cast<long long>(child), refusal.c_str());
    return false;
  }
  if (SWCEditsAreStored()) m_store.StoreEdge(SWCP::Edge(parent, child));
  return true;
}

bool SWCManager::JoinComponents(int64_t child, int64_t parent) {
  const int64_t childComponent = GetComponentOf(child);
  const int64_t parentComponent = GetComponentOf(parent);
  if (childComponent == 0 && parentComponent == 0) {
    ++m_componentCount;
    m_componentOf[parent] = m_componentCount;
    m_componentOf[child] = m_componentCount;
    m_componentMembers[m_componentCount].push_back(parent);
    m_componentMembers[m_componentCount].push_back(child);
  } else if (parentComponent == 0) {
    m_componentOf[parent] = childComponent;
    m_componentMembers[childComponent].push_back(parent);
  } else if (childComponent == 0) {
    m_componentOf[child] = parentComponent;
    m_componentMembers[parentComponent].push_back(child);
  } else if (childComponent != parentComponent) {
    // The larger component keeps its number; on a tie the parent's does.
    if (m_componentMembers[childComponent].size() > m_componentMembers[parentComponent].size()) {
      MoveComponent(parentComponent, childComponent);
    } else {
      MoveComponent(childComponent, parentComponent);
    }
  } else if (m_loopControl) {
    return false;
  }
  return true;
}

void SWCManager::MoveComponent(int64_t from, int64_t to) {
  std::vector<int64_t> moved = std::move(m_componentMembers[from]);
  m_componentMembers[from].clear();
  std::vector<int64_t>& target = m_componentMembers[to];
  for (int64_t id : moved) {
    m_componentOf[id] = to;
    target.push_back(id);
  }
}

void SWCManager::UpdatePosition(int64_t id, const glm::vec3& position) {
  if (!IsFinitePosition(position, "A skeleton vertex's new position")) return;
  SWCP::Vertex stored;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const glm::vec3 local = ToSkeletonFrame(position);
    const auto found = m_vertexIndex.find(id);
    if (found == m_vertexIndex.end()) return;
    SWCP::Vertex& vertex = m_graph.vertices[static_cast<size_t>(found->second)];
    vertex.x = local.x;
    vertex.y = local.y;
    vertex.z = local.z;
    stored = vertex;
    ++m_revision;
  }
  if (SWCEditsAreStored()) m_store.StoreVertex(stored);
}

void SWCManager::UpdateType(int64_t id, int32_t type) {
  SWCP::Vertex stored;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_vertexIndex.find(id);
    if (found == m_vertexIndex.end()) return;
    SWCP::Vertex& vertex = m_graph.vertices[static_cast<size_t>(found->second)];
    vertex.type = type;
    stored = vertex;
    ++m_revision;
  }
  if (SWCEditsAreStored()) m_store.StoreVertex(stored);
}

// The lock is held to the end, the record deletes included.
void SWCManager::DeletePoint(int64_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_vertexIndex.find(id);
  if (found == m_vertexIndex.end()) return;
  const bool storeChanges = SWCEditsAreStored();
  const auto adjacency = m_adjacency.find(id);
  const std::vector<int64_t> neighbours = adjacency != m_adjacency.end() ? adjacency->second : std::vector<int64_t>();
  // The last vertex fills the gap.
  const size_t position = static_cast<size_t>(found->second);
  m_graph.vertices[position] = m_graph.vertices.back();
  m_graph.vertices.pop_back();
  if (position < m_graph.vertices.size()) m_vertexIndex[m_graph.vertices[position].id] = static_cast<int32_t>(position);
  if (storeChanges) m_store.DeleteVertex(id);
  DeleteEdgesOf(id, storeChanges);
  for (int64_t neighbour : neighbours) RemoveFirst(m_adjacency[neighbour], id);
  m_adjacency.erase(id);
  m_vertexIndex.erase(id);
  LeaveComponent(id);
  m_componentOf[id] = 0;
  SplitAfterDeletion(id, neighbours);
  RebuildIndices();
  SetUpProofreading();
}

// The last edge fills each gap and is examined next.
void SWCManager::DeleteEdgesOf(int64_t id, bool storeChanges) {
  std::vector<SWCP::Edge>& edges = m_graph.edges;
  for (size_t i = 0; i < edges.size();) {
    const SWCP::Edge edge = edges[i];
    if (edge.idChild != id && edge.idParent != id) {
      ++i;
      continue;
    }
    if (storeChanges) m_store.DeleteEdge(edge.idParent, edge.idChild);
    edges[i] = edges.back();
    edges.pop_back();
  }
}

// Every neighbour but the last starts a component of its own, painted over
// what it reaches; the last keeps whatever number it has by then.
void SWCManager::SplitAfterDeletion(int64_t id, const std::vector<int64_t>& neighbours) {
  for (size_t i = 0; i + 1 < neighbours.size(); ++i) {
    const int64_t neighbour = neighbours[i];
    const SWCP::Vertex* vertex = FindVertex(neighbour);
    if (vertex == nullptr) continue;
    LeaveComponent(neighbour);
    ++m_componentCount;
    m_componentOf[neighbour] = m_componentCount;
    m_componentMembers[m_componentCount].push_back(neighbour);
    VisitedSet visited{{id, true}};
    DfsComponentPainter(*vertex, visited, m_componentCount, id);
  }
}
