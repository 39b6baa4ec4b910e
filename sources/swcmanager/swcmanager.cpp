/*
 * Loads the stored skeleton into memory, derives the lookups from it, numbers its connected
 * components and sizes the Sholl spheres. InjectDB sets the order: vertices and edges first, then
 * RebuildIndices, then ComputeComponents, which walks the adjacency just built, and the
 * proofreading set-up last. WalkComponent is the one traversal beneath painting, marking and
 * collecting; its callers differ in what they do with each vertex reached. The mutex is not
 * recursive, so a method that locks it must not be called by a thread already holding it.
 */
#include "swcmanager/swcmanager.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "misc/colorpalette.h"
#include "misc/constants.h"

namespace {

// What GetVertex answers for an id or position it does not hold.
const glm::vec4 kSWCNoVertex(0.000001f, 0.0f, 0.0f, 0.0f);
// More Sholl spheres than this switch them off.
constexpr int32_t kSWCMaxShollSpheres = 125;

}  // namespace

SWCManager::SWCManager(bool proofreadingMode)
    : m_loopControl(ConfigManager::GetBoolVariable("loopControl")),
      m_componentColoring(ConfigManager::GetBoolVariable("componentColoring")),
      m_proofreadingMode(proofreadingMode) {}

SWCManager::SWCManager() : SWCManager(Constants::swc_proofread_tool) {}

void SWCManager::InjectDB(ProjectIO::DBAccessor db) {
  m_store = SWCStore(db);
  // The database is read before the lock is taken, so drawing is not held up by the load.
  SWCStore::Skeleton skeleton = m_store.Load();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.vertices = std::move(skeleton.vertices);
    m_graph.edges = std::move(skeleton.edges);
    for (const SWCP::SectionMapping& section : skeleton.sections) m_sectionMapping[section.vertexId] = section.section;
    RebuildIndices();
  }
  // ComputeComponents takes the lock itself, which is why the block above ends first; the lock is
  // taken again because SetUpProofreading requires it.
  ComputeComponents();
  std::lock_guard<std::mutex> lock(m_mutex);
  SetUpProofreading();
}

// The index maps ids to positions in the vertex list, so it holds only while no vertex changes
// place. Everything is derived anew from m_graph; if an id occurred twice, the later position
// would win.
void SWCManager::RebuildIndices() {
  ++m_revision;
  m_vertexIndex.clear();
  for (size_t i = 0; i < m_graph.vertices.size(); ++i) m_vertexIndex[m_graph.vertices[i].id] = static_cast<int32_t>(i);
  m_indexEdges.clear();
  m_adjacency.clear();
  for (const SWCP::Edge& edge : m_graph.edges) {
    const auto child = m_vertexIndex.find(edge.idChild);
    const auto parent = m_vertexIndex.find(edge.idParent);
    // An edge with an unknown end stays in m_graph.edges but is neither drawn nor walked.
    // Positions in m_indexEdges therefore need not match those in m_graph.edges.
    if (child == m_vertexIndex.end() || parent == m_vertexIndex.end()) continue;
    m_indexEdges.emplace_back(child->second, parent->second);
    // Entered from both ends, so walks ignore the direction of an edge. A vertex without edges
    // gets no entry at all.
    m_adjacency[edge.idChild].push_back(edge.idParent);
    m_adjacency[edge.idParent].push_back(edge.idChild);
  }
}

// The fourth component of 1 lets the translation apply. The transform must be invertible.
glm::vec3 SWCManager::ToSkeletonFrame(const glm::vec3& scenePosition) const {
  return glm::vec3(glm::inverse(m_transform) * glm::vec4(scenePosition, 1.0f));
}

glm::vec3 SWCManager::ToScene(const SWCP::Vertex& vertex) const {
  const glm::vec3 position(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
  return glm::vec3(m_transform * glm::vec4(position, 1.0f));
}

// The pointer leads into the vertex list and is void once that list grows, shrinks or is replaced.
const SWCP::Vertex* SWCManager::FindVertex(int64_t id) const {
  const auto found = m_vertexIndex.find(id);
  return found != m_vertexIndex.end() ? &m_graph.vertices[static_cast<size_t>(found->second)] : nullptr;
}

glm::vec4 SWCManager::GetVertex(int64_t idOrIndex, bool isVertexId) const {
  if (!isVertexId) {
    if (idOrIndex < 0 || idOrIndex >= static_cast<int64_t>(m_helperNodes.size())) return kSWCNoVertex;
    const point_t& node = m_helperNodes[static_cast<size_t>(idOrIndex)];
    if (node.size() < 3) return kSWCNoVertex;
    return glm::vec4(1.0f, static_cast<float>(node[0]), static_cast<float>(node[1]), static_cast<float>(node[2]));
  }
  const SWCP::Vertex* vertex = FindVertex(idOrIndex);
  return vertex != nullptr ? glm::vec4(vertex->radius, ToScene(*vertex)) : kSWCNoVertex;
}

SWCP::Graph SWCManager::GetGraph() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_graph;
}

void SWCManager::ComputeComponents() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_revision;
  m_componentCount = 0;
  m_componentOf.clear();
  m_componentMembers.clear();
  VisitedSet visited;
  // Each vertex not yet visited opens a new component. Vertices 5, 6 and 9 with an edge between 5
  // and 6 give component 1 with 5 and 6, and component 2 with 9.
  for (const SWCP::Vertex& vertex : m_graph.vertices) {
    if (visited.count(vertex.id) != 0) continue;
    visited[vertex.id] = true;
    ++m_componentCount;
    // The walk does not report its start, so the first vertex is numbered and listed here.
    m_componentOf[vertex.id] = m_componentCount;
    m_componentMembers[m_componentCount].push_back(vertex.id);
    DfsComponentPainter(vertex, visited, m_componentCount, vertex.id);
  }
}

// One stack entry per vertex on the current path, so a chain of a million
// samples costs memory, not the thread's stack.
template <typename Reached>
void SWCManager::WalkComponent(const SWCP::Vertex& start, VisitedSet& visited, int64_t excluded,
                                Reached reached) const {
  struct Frame {
    int64_t id;
    const std::vector<int64_t>* neighbours;
    size_t next;
  };
  static const std::vector<int64_t> kNoNeighbours;
  const auto neighboursOf = [this](int64_t id) {
    const auto found = m_adjacency.find(id);
    return found != m_adjacency.end() ? &found->second : &kNoNeighbours;
  };
  std::vector<Frame> stack{{start.id, neighboursOf(start.id), 0}};
  while (!stack.empty()) {
    // This reference dies when the push below reallocates the stack, so it is used only before
    // that.
    Frame& frame = stack.back();
    if (frame.next == frame.neighbours->size()) {
      stack.pop_back();
      continue;
    }
    const int64_t neighbour = (*frame.neighbours)[frame.next++];
    // The excluded vertex is never entered, so parts connected only through it stay unreached.
    if (neighbour == excluded) continue;
    const SWCP::Vertex* next = FindVertex(neighbour);
    // Presence in the map counts as visited, whatever the value, so looking an id up with the
    // index operator would hide it from the walk. The start is not marked here; a caller that does
    // not want it reported marks it or excludes it.
    if (next == nullptr || visited.count(next->id) != 0) continue;
    visited[next->id] = true;
    reached(next->id, frame.id);
    stack.push_back({next->id, neighboursOf(next->id), 0});
  }
}

// The repainted ids leave their old member lists in one pass per list
// afterwards: taking each off on its own would cost a scan of a long list
// per vertex.
void SWCManager::DfsComponentPainter(SWCP::Vertex vertex, VisitedSet& visited, int64_t component, int64_t excluded) {
  // Changed component numbers can change colours, so the drawing must work out its look again.
  ++m_revision;
  std::map<int64_t, std::unordered_set<int64_t>> leaving;
  std::vector<int64_t>& members = m_componentMembers[component];
  WalkComponent(vertex, visited, excluded, [&](int64_t id, int64_t /*from*/) {
    const int64_t old = GetComponentOf(id);
    // An id already in this component is taken out before it is appended again, so it is not
    // listed twice.
    if (old == component) {
      RemoveFirst(members, id);
    } else {
      leaving[old].insert(id);
    }
    members.push_back(id);
    m_componentOf[id] = component;
  });
  // Ids without a component are gathered under 0; where no such list exists, the group is passed
  // over.
  for (auto& [old, ids] : leaving) {
    const auto list = m_componentMembers.find(old);
    if (list == m_componentMembers.end()) continue;
    // Only the first occurrence of each id goes.
    std::erase_if(list->second, [&ids = ids](int64_t id) { return ids.erase(id) != 0; });
  }
}

void SWCManager::Dfs(SWCP::Vertex vertex, VisitedSet& visited, int64_t excluded) {
  WalkComponent(vertex, visited, excluded, [](int64_t, int64_t) {});
}

void SWCManager::RemoveFirst(std::vector<int64_t>& ids, int64_t id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found != ids.end()) ids.erase(found);
}

void SWCManager::LeaveComponent(int64_t id) {
  const auto members = m_componentMembers.find(GetComponentOf(id));
  if (members != m_componentMembers.end()) RemoveFirst(members->second, id);
}

int64_t SWCManager::GetComponentOf(int64_t id) const {
  const auto found = m_componentOf.find(id);
  return found != m_componentOf.end() ? found->second : 0;
}

// Component 256 shares slot 1 with component 1, and component 255 falls on slot 0, the slot of ids
// without a component.
glm::ivec3 SWCManager::GetColorByComponent(int64_t id) const {
  return GetiVec3Color(static_cast<int>(GetComponentOf(id) % kComponentColorSlots));
}

int32_t SWCManager::GetSectionOf(int64_t id) const {
  const auto found = m_sectionMapping.find(id);
  return found != m_sectionMapping.end() ? found->second : -1;
}

std::vector<int64_t> SWCManager::GetComponentMembers(int64_t component) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_componentMembers.find(component);
  return found != m_componentMembers.end() ? found->second : std::vector<int64_t>();
}

void SWCManager::SetHelperNodes(const pointVec& nodes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Given its own list, the clearing below would empty the source before it was copied.
  if (&nodes == &m_helperNodes) return;
  m_helperNodes.clear();
  m_helperNodeIndex.clear();
  for (const point_t& node : nodes) AddHelperNodeLocked(node);
}

SWCP::Vertex SWCManager::GetShollOrigin() const {
  const SWCP::Vertex* origin = m_shollOrigin ? FindVertex(*m_shollOrigin) : nullptr;
  return origin != nullptr ? *origin : SWCP::Vertex();
}

void SWCManager::SetShollRadius(float radius) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shollRadius = radius;
  // Cleared first, so each early return leaves no spheres.
  m_shollSphereCount = 0;
  const SWCP::Vertex* origin = m_shollOrigin ? FindVertex(*m_shollOrigin) : nullptr;
  const glm::vec3 centre = origin != nullptr ? glm::vec3(static_cast<float>(origin->x), static_cast<float>(origin->y),
                                                         static_cast<float>(origin->z))
                                             : glm::vec3(0.0f);
  const auto component = m_shollOrigin ? m_componentOf.find(*m_shollOrigin) : m_componentOf.end();
  if (component == m_componentOf.end()) return;
  float farthest = 0.0f;
  // Distances are straight lines in the skeleton frame, not lengths along the branches.
  for (int64_t id : m_componentMembers[component->second]) {
    if (const SWCP::Vertex* member = FindVertex(id)) {
      const glm::vec3 position(static_cast<float>(member->x), static_cast<float>(member->y),
                               static_cast<float>(member->z));
      farthest = std::max(farthest, glm::distance(centre, position));
    }
  }
  // A farthest member at 95 with a spacing of 10 gives 9.5, rounded up to 10 spheres. A spacing of
  // 0.5 gives 190, which is over the limit and sets both radius and count to 0.
  const float count = std::ceil(farthest / radius);
  if (count > static_cast<float>(kSWCMaxShollSpheres)) {
    m_shollRadius = 0.0f;
    return;
  }
  // A zero radius around a lone vertex divides 0 by 0; the NaN fails both comparisons and ends as
  // 0 spheres.
  m_shollSphereCount = count > 0.0f ? static_cast<int32_t>(count) : 0;
}

// The exports' renumbering (swcmanagerexport.cpp) shares the component walk.
void SWCManager::DfsCollect(SWCP::Vertex vertex, VisitedSet& visited, int64_t excluded, std::vector<SWCP::Vertex>& out,
                            int64_t number, std::map<int64_t, int64_t>& parents) const {
  // Seeded with the start's number, so its direct neighbours find their parent.
  std::map<int64_t, int64_t> numbers{{vertex.id, number}};
  WalkComponent(vertex, visited, excluded, [&](int64_t id, int64_t from) {
    // The walk reports only ids that FindVertex has just found, so the result can be dereferenced.
    // With the start alone in the output as number 1, the first vertex reached gets parent 1 and
    // number 2.
    out.push_back(*FindVertex(id));
    parents[id] = numbers[from];
    numbers[id] = static_cast<int64_t>(out.size());
  });
}
