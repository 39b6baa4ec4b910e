// Proofreading of SWCManager: the contracted nodes (root leaves, branch
// points, leaves), visits and their undoing, and the proofreading file.
#include <algorithm>
#include <exception>

#include <glm/geometric.hpp>
#include <boost/filesystem/exception.hpp>
#include <json/reader.h>
#include <json/writer.h>

#include "datalibraries/libraryfile.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "swcmanager/swcmanager.h"

namespace {

// Static storage lets NeighboursOf return a reference even for an id without an entry; a local
// empty list would dangle.
const std::vector<int64_t> kProofreadNoNeighbours;
// Compared with s in RotationBetweenVectors, which is 2·cos(angle / 2). Near the opposite
// direction that is about the missing angle in radians, so 1e-3 is roughly 0.057 degrees.
constexpr float kProofreadOppositeBound = 1e-3f;

glm::vec3 ProofreadPosition(const SWCP::Vertex& vertex) {
  return glm::vec3(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
}

}  // namespace

// The size of this list classifies a vertex throughout: 1 is a leaf, 2 the inside of a chain, 3 or
// more a branch point. An unknown id looks like an isolated vertex, with no neighbours.
const std::vector<int64_t>& SWCManager::NeighboursOf(int64_t id) const {
  const auto found = m_adjacency.find(id);
  return found != m_adjacency.end() ? found->second : kProofreadNoNeighbours;
}

// The pointer leads into m_graph.vertices, so it must not be kept across a change to that list.
SWCP::Vertex* SWCManager::FindMutableVertex(int64_t id) {
  const auto found = m_vertexIndex.find(id);
  return found != m_vertexIndex.end() ? &m_graph.vertices[static_cast<size_t>(found->second)] : nullptr;
}

// Takes out of rootIDs only the roots that SetUpProofreading added, as remembered in
// m_proofreadRoots; other roots stay. The visited marks on the vertices are not touched.
void SWCManager::ResetProofreading() {
  m_contractedNodes.clear();
  m_visitedCount = 0;
  m_branchStack.clear();
  m_visitHistory.clear();
  std::vector<int64_t>& roots = m_graph.rootIDs;
  for (int64_t root : m_proofreadRoots) RemoveFirst(roots, root);
  m_proofreadRoots.clear();
}

// One root per component: its first member with a single neighbour.
void SWCManager::SetUpProofreading() {
  if (!m_proofreadingMode) return;
  ResetProofreading();
  for (const auto& [component, members] : m_componentMembers) {
    const auto leaf = std::find_if(members.begin(), members.end(), [this](int64_t id) {
      return FindVertex(id) != nullptr && NeighboursOf(id).size() == 1;
    });
    // A component without a leaf, such as a closed ring or a lone vertex, gets no root and so no
    // contracted nodes.
    if (leaf == members.end()) continue;
    m_graph.rootIDs.push_back(*leaf);
    m_proofreadRoots.push_back(*leaf);
    // Contraction has to come first: SetChildrenReady only finds nodes that are already in
    // m_contractedNodes.
    ContractGraph(*leaf);
    SetChildrenReady(*leaf, true);
  }
  ++m_revision;
}

// Returns the contracted node that the vertices behind this one hang from. For a chain A-b-c-D
// entered at root A, b and c create nothing and return A, while D is stored with parentVertex c
// and parentNode A and returns itself.
int64_t SWCManager::ContractVertex(int64_t id, int64_t parentVertex, int64_t parentNode) {
  // A parent of -1 stands for the root. It starts out visited and counted, and goes on the branch
  // stack so that GetNextBranchNode has a place to begin.
  if (parentNode == -1) {
    m_branchStack.push_back(id);
    ++m_visitedCount;
    m_contractedNodes[id] = ContractedNode{parentVertex, -1, true, false};
    return id;
  }
  if (NeighboursOf(id).size() == 2) return parentNode;
  const auto parent = m_contractedNodes.find(parentNode);
  const bool parentVisited = parent != m_contractedNodes.end() && parent->second.isVisited;
  m_contractedNodes[id] = ContractedNode{parentVertex, parentNode, false, parentVisited};
  return id;
}

// Depth first in adjacency order, with an explicit stack: one entry per
// vertex on the current path, so a long chain costs memory, not the
// thread's stack.
void SWCManager::ContractGraph(int64_t root) {
  struct Frame {
    int64_t id;
    int64_t parentVertex;
    int64_t childrenParentNode;
    size_t next;
  };
  VisitedSet visited{{root, true}};
  std::vector<Frame> stack{{root, root, ContractVertex(root, root, -1), 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::vector<int64_t>& neighbours = NeighboursOf(frame.id);
    if (frame.next == neighbours.size()) {
      stack.pop_back();
      continue;
    }
    const int64_t neighbour = neighbours[frame.next++];
    // In a ring the second way to a vertex is skipped here, so each vertex is contracted once and
    // has a single parent. Ids without a vertex are passed over.
    if (neighbour == frame.parentVertex || visited.count(neighbour) != 0 || FindVertex(neighbour) == nullptr) continue;
    visited[neighbour] = true;
    const int64_t parentNode = frame.childrenParentNode;
    const int64_t parentVertex = frame.id;
    // The push may move the stack's storage and leave `frame` dangling, so nothing may read it
    // after this line.
    stack.push_back({neighbour, parentVertex, ContractVertex(neighbour, parentVertex, parentNode), 0});
  }
}

void SWCManager::SetChildrenReady(int64_t id, bool ready) {
  for (auto& [nodeId, node] : m_contractedNodes) {
    if (node.parentNode != id) continue;
    // A visited child stays visited and not ready when its parent is visited later.
    // ReadProofreadFile depends on this, as its ids come in stored order, not in parent-first
    // order.
    if (ready && node.isVisited) continue;
    node.isReady = ready;
  }
}

// From the node along its chain towards the parent node, giving each
// vertex the mark: the next vertex is the first neighbour that has the
// other mark, or the parent node. Returns where the walk stopped.
int64_t SWCManager::WalkChainToParent(int64_t id, const ContractedNode& node, bool mark) {
  const int64_t end = node.parentNode;
  int64_t at = id;
  // A root has parentNode -1, so the loop is skipped and the root itself is returned.
  while (at != end && end != -1) {
    if (SWCP::Vertex* vertex = FindMutableVertex(at)) vertex->visited = mark;
    if (at == id) {
      // The first step uses the stored parentVertex because a branch point also has unmarked
      // neighbours on its children's side. Inside a chain the vertex just left already has the
      // mark, so the neighbour with the other mark is the one ahead.
      at = node.parentVertex;
      continue;
    }
    const std::vector<int64_t>& neighbours = NeighboursOf(at);
    const auto next = std::find_if(neighbours.begin(), neighbours.end(), [&](int64_t n) {
      const SWCP::Vertex* vertex = FindVertex(n);
      return n == end || (vertex != nullptr && vertex->visited != mark);
    });
    // Reached when the chain already has the mark, for instance when a node is visited twice; the
    // walk then ends short of the parent node.
    if (next == neighbours.end()) break;
    at = *next;
  }
  return at;
}

// Marks the chain up to the parent node and opens the child nodes for visiting. The mutex is not
// recursive, so callers must not hold it. Ids that are not contracted nodes are ignored.
void SWCManager::SetVisited(int64_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_contractedNodes.find(id);
  if (found == m_contractedNodes.end()) return;
  ContractedNode& node = found->second;
  // A repeated visit is counted once, yet it still adds an entry to the history below.
  if (!node.isVisited) ++m_visitedCount;
  node.isVisited = true;
  node.isReady = false;
  // The parent node's vertex is marked as well.
  if (SWCP::Vertex* last = FindMutableVertex(WalkChainToParent(id, node, true))) last->visited = true;
  SetChildrenReady(id, true);
  if (NeighboursOf(id).size() >= 3) m_branchStack.push_back(id);
  m_visitHistory.push_back(id);
  ++m_revision;
}

bool SWCManager::RevertLastVisit() {
  if (m_visitHistory.empty()) return false;
  const int64_t id = m_visitHistory.back();
  const std::vector<int64_t>& roots = m_graph.rootIDs;
  // A root's visit cannot be undone; its entry stays in the history, so further calls return false
  // too.
  if (std::find(roots.begin(), roots.end(), id) != roots.end()) return false;
  m_visitHistory.pop_back();
  // On top of the stack, the node is the first one GetNextBranchNode looks at.
  m_branchStack.push_back(id);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_contractedNodes.find(id);
  if (found == m_contractedNodes.end()) return true;
  ContractedNode& node = found->second;
  if (node.isVisited) --m_visitedCount;
  node.isReady = true;
  node.isVisited = false;
  // The parent node's vertex keeps its mark.
  WalkChainToParent(id, node, false);
  SetChildrenReady(id, false);
  ++m_revision;
  return true;
}

// Drops finished entries from the top until one still has an unvisited neighbour. That entry stays
// on the stack, so repeated calls give the same id until its surroundings are visited; -1 means
// nothing is left.
int64_t SWCManager::GetNextBranchNode() {
  while (!m_branchStack.empty()) {
    const int64_t top = m_branchStack.back();
    const std::vector<int64_t>& neighbours = NeighboursOf(top);
    const bool unexplored = std::any_of(neighbours.begin(), neighbours.end(), [this](int64_t n) {
      const SWCP::Vertex* vertex = FindVertex(n);
      return vertex != nullptr && !vertex->visited;
    });
    if (unexplored) return top;
    m_branchStack.pop_back();
  }
  return -1;
}

bool SWCManager::IsLeaf(int64_t id) const { return NeighboursOf(id).size() == 1; }

bool SWCManager::IsReady(int64_t id) const {
  const auto found = m_contractedNodes.find(id);
  return found != m_contractedNodes.end() && found->second.isReady;
}

// Reads the mark on the vertex, which WalkChainToParent also gives to the vertices inside a chain,
// whereas IsReady knows contracted nodes only.
bool SWCManager::IsVisited(int64_t id) const {
  const SWCP::Vertex* vertex = FindVertex(id);
  return vertex != nullptr && vertex->visited;
}

SWCManager::SkeletonPick SWCManager::GetNearestNode(const glm::vec3& position) const {
  // Distances are measured in the skeleton's frame, but the pick is returned in scene coordinates.
  // Without any node the pick keeps id 0, radius 0 and the transformed skeleton origin.
  const glm::vec3 local = ToSkeletonFrame(position);
  SkeletonPick pick{0, 0.0f, glm::vec3(m_transform * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f))};
  float nearest = INFINITY;
  for (const auto& [id, node] : m_contractedNodes) {
    const SWCP::Vertex* vertex = FindVertex(id);
    if (vertex == nullptr) continue;
    const float distance = glm::distance(local, ProofreadPosition(*vertex));
    if (!(distance < nearest)) continue;
    nearest = distance;
    pick = SkeletonPick{id, vertex->radius, ToScene(*vertex)};
  }
  return pick;
}

// Half-angle form: s is 2·cos(angle / 2), so s / 2 is the quaternion's w and cross / s its vector
// part. At 90 degrees s is 1.414, and both w and the vector's length become 0.707. Both inputs
// need a non-zero length.
glm::quat SWCManager::RotationBetweenVectors(glm::vec3 from, glm::vec3 to) {
  from = glm::normalize(from);
  to = glm::normalize(to);
  const float s = std::sqrt(2.0f * glm::dot(from, to) + 2.0f);
  // Within about 0.06 degrees of opposite, the cross product cancels out
  // in single precision: turn half-way round instead.
  if (!(s > kProofreadOppositeBound)) {
    glm::vec3 axis = glm::cross(from, glm::vec3(1.0f, 0.0f, 0.0f));
    // When `from` lies along X the first cross product vanishes, and Y serves instead.
    if (glm::length(axis) < 1e-6f) axis = glm::cross(from, glm::vec3(0.0f, 1.0f, 0.0f));
    axis = glm::normalize(axis);
    return glm::quat(0.0f, axis.x, axis.y, axis.z);
  }
  const glm::vec3 axis = glm::cross(from, to) / s;
  return glm::quat(s * 0.5f, axis.x, axis.y, axis.z);
}

void SWCManager::WriteProofreadFile(const std::string& projectName) const {
  // Appending turns the null into an array. If no node is visited it stays null, which
  // ReadProofreadFile accepts as nothing to restore.
  Json::Value visited(Json::nullValue);
  for (const auto& [id, node] : m_contractedNodes) {
    if (!node.isVisited) continue;
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::Int64(id);
    visited.append(entry);
  }
  Json::Value document(Json::objectValue);
  document["visitedNodes"] = visited;
  const std::string text = Json::StyledWriter().write(document);
  // Written beside the file and renamed over it once whole: a failed write
  // leaves the progress saved before.
  const boost::filesystem::path file =
      NQ::FileSystem::GetAbsolutePath(ProofreadFileName(projectName), NQ::Location::LocalAppData);
  NQ::Storage::Current().CreateFolders(file.parent_path());
  try {
    LibraryFile::WriteThroughTemporary(file, NQ::Location::WorkingDir, [&text](const NQ::FileHandle& handle) {
      NQ::FileHandle output = handle;
      output.WriteString(text);
    });
  } catch (const std::exception& error) {
    Log(1, "The proofreading file of %s was not saved: %s", projectName.c_str(), error.what());
  }
}

// Needs the contracted nodes in place, since SetVisited ignores other ids. False means the file
// could not be opened, read or parsed; a parsed file gives true even if it holds no usable entry.
bool SWCManager::ReadProofreadFile(const std::string& projectName) {
  std::string text;
  try {
    const NQ::FileHandle file =
        NQ::FileSystem::OpenFile(ProofreadFileName(projectName), NQ::IFile::FILE_READ, NQ::Location::LocalAppData);
    if (!file.Valid()) return false;
    text.resize(file.GetSize());
    if (!text.empty() && !file.Read(text.data(), text.size())) return false;
  } catch (const boost::filesystem::filesystem_error&) {
    return false;
  }
  Json::Value document;
  std::string errors;
  if (!CommentedJson::Parse(text, document, errors)) {
    Log(1, "The proofreading file of %s is not JSON: %s", projectName.c_str(), errors.c_str());
    return false;
  }
  if (!document.isObject()) return true;
  const Json::Value& visited = document["visitedNodes"];
  if (visited.isNull()) return true;
  Log(0, "loading: visitedNodes");
  if (!visited.isArray()) return true;
  for (const Json::Value& entry : visited) {
    // A malformed entry is skipped alone and the rest still load.
    if (!entry.isObject() || !entry["id"].isInt64()) continue;
    // Only node ids are stored; each call marks the chain vertices again.
    SetVisited(entry["id"].asInt64());
  }
  return true;
}
