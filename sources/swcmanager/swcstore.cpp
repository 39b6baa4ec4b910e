/*
 * Turns skeleton records into skeleton-frame values and back, and builds the database keys they
 * live under. Load works in a fixed order: voxel size, migration of older records, then vertices,
 * so that the migrated ones are read too, then edges and sections, and last the removal of what
 * cannot be used. StoreVertex and the migration both convert to voxels and end in PutVoxelVertex,
 * so they share one key form. Nothing is cached between calls: the voxel size is read again by
 * each Load and StoreVertex.
 */
#include "swcmanager/swcstore.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectvoxelsize.h"
#include "swcmanager/swcsamplereader.h"

namespace {

constexpr const char* kSWCVertexPrefix = "swcVertices::";
constexpr const char* kSWCEdgePrefix = "edge::";
constexpr const char* kSWCSectionPrefix = "sectionMapping::";
constexpr const char* kSWCOlderVertexPrefix = "vertex::";
// The float nearest to one third, as the mean voxel size is formed.
constexpr float kSWCOneThird = 0.33333334f;
// The warning about left-out edges names at most this many.
constexpr size_t kSWCStoreEdgesNamed = 8;

float SWCMeanVoxelSize(const glm::vec3& voxelSize) { return (voxelSize.x + voxelSize.y + voxelSize.z) * kSWCOneThird; }

// With a voxel size of (2, 2, 5), a stored x of 10 becomes 20 and a radius of 2 becomes about 6,
// since the mean is 9 / 3 = 3.
SWCP::Vertex StoredToSkeletonFrame(SWCP::Vertex vertex, const glm::vec3& voxelSize) {
  vertex.x *= static_cast<double>(voxelSize.x);
  vertex.y *= static_cast<double>(voxelSize.y);
  vertex.z *= static_cast<double>(voxelSize.z);
  vertex.radius *= SWCMeanVoxelSize(voxelSize);
  return vertex;
}

// The inverse of StoredToSkeletonFrame. Each axis of the voxel size is a divisor, so none may be
// zero.
SWCP::Vertex SkeletonFrameToVoxels(SWCP::Vertex vertex, const glm::vec3& voxelSize) {
  vertex.x /= static_cast<double>(voxelSize.x);
  vertex.y /= static_cast<double>(voxelSize.y);
  vertex.z /= static_cast<double>(voxelSize.z);
  vertex.radius /= SWCMeanVoxelSize(voxelSize);
  return vertex;
}

// The decimal id after the key's last "::"; none when it is not one.
std::optional<int64_t> SWCKeyId(const std::string& key) {
  const size_t colons = key.rfind("::");
  const char* first = key.data() + (colons == std::string::npos ? 0 : colons + 2);
  const char* last = key.data() + key.size();
  int64_t id = 0;
  const auto [end, error] = std::from_chars(first, last, id);
  // from_chars stops at the first character that is no digit, so "12a" fails on `end != last`, and
  // a number too large for int64_t fails on `error`. A minus sign is accepted: "-1" passes here
  // and is left to LeaveOutUnusable.
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

std::string SWCVertexKey(int64_t id) { return kSWCVertexPrefix + std::to_string(id); }

// The order counts: parent 3 with child 7 gives "edge::3-7", a different record from "edge::7-3".
std::string SWCEdgeKey(int64_t parent, int64_t child) {
  return kSWCEdgePrefix + std::to_string(parent) + "-" + std::to_string(child);
}

}  // namespace

glm::vec3 SWCStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "the skeleton"); }

SWCStore::Skeleton SWCStore::Load() {
  const glm::vec3 voxelSize = GetVoxelSize();
  MigrateOlderVertices(voxelSize);
  Skeleton skeleton;
  skeleton.vertices = LoadVertices(voxelSize);
  for (auto& [key, edge] : m_db.GetDecodableExperimentRecords<SWCP::Edge>(kSWCEdgePrefix, "skeleton edge"))
    skeleton.edges.push_back(edge);
  for (auto& [key, section] :
       m_db.GetDecodableExperimentRecords<SWCP::SectionMapping>(kSWCSectionPrefix, "skeleton section"))
    skeleton.sections.push_back(section);
  // Runs last because edges can only be judged against the complete set of vertices.
  LeaveOutUnusable(skeleton);
  return skeleton;
}

void SWCStore::LeaveOutUnusable(Skeleton& skeleton) {
  const auto noVertex = [](const SWCP::Vertex& vertex) { return vertex.id == SWCSampleReader::kNoParent; };
  // Must come before the ids are gathered, or edges naming -1 would count as joined. It tests the
  // id inside the record, not the one in the key.
  const bool minusOne = std::erase_if(skeleton.vertices, noVertex) != 0;
  std::unordered_set<int64_t> ids;
  for (const SWCP::Vertex& vertex : skeleton.vertices) ids.insert(vertex.id);
  std::string named;
  size_t edges = 0;
  std::erase_if(skeleton.edges, [&](const SWCP::Edge& edge) {
    if (ids.count(edge.idParent) != 0 && ids.count(edge.idChild) != 0) return false;
    // Counts each dropped edge but names only the first eight: with ten dropped, the warning says
    // 10, lists eight and ends in "...".
    if (edges++ < kSWCStoreEdgesNamed)
      named += (named.empty() ? "" : ", ") + std::to_string(edge.idParent) + "-" + std::to_string(edge.idChild);
    return true;
  });
  if (!minusOne && edges == 0) return;
  std::string what = minusOne ? "the vertex -1 (the tools' mark for no vertex)" : "";
  if (edges != 0) {
    what += (minusOne ? " and " : "") + std::to_string(edges) +
            (edges == 1 ? " edge naming a vertex it lacks (" : " edges naming vertices it lacks (") + named +
            (edges > kSWCStoreEdgesNamed ? ", ...)" : ")");
  }
  const size_t leftOut = edges + (minusOne ? 1 : 0);
  LOG_WARNING("The stored skeleton: %s %s left out; the records stay as they are", what.c_str(),
              leftOut == 1 ? "is" : "are");
}

void SWCStore::MigrateOlderVertices(const glm::vec3& voxelSize) {
  const auto older = m_db.GetDecodableExperimentRecords<SWCP::Vertex>(kSWCOlderVertexPrefix, "older skeleton vertex");
  if (older.empty()) return;
  // The new key comes from the id inside the record; whatever follows "vertex::" in the old key is
  // not used.
  for (const auto& [key, vertex] : older) PutVoxelVertex(SkeletonFrameToVoxels(vertex, voxelSize));
  // Deleted only after the new records are written, so a stop in between leaves the older ones for
  // the next Load to migrate.
  m_db.DeleteExperimentKeysWithPrefix(kSWCOlderVertexPrefix);
}

std::vector<SWCP::Vertex> SWCStore::LoadVertices(const glm::vec3& voxelSize) const {
  // Pairs each vertex with the id from its key, which alone decides the order. Keys such as "7"
  // and "07" give the same id, and the stable sort keeps them as the database returned them.
  std::vector<std::pair<int64_t, SWCP::Vertex>> numbered;
  for (auto& [key, vertex] : m_db.GetDecodableExperimentRecords<SWCP::Vertex>(kSWCVertexPrefix, "skeleton vertex")) {
    const std::optional<int64_t> id = SWCKeyId(key);
    if (!id) {
      LOG_WARNING("Skipping the skeleton vertex \"%s\": its key names no id", key.c_str());
      continue;
    }
    numbered.emplace_back(*id, vertex);
  }
  // Numeric order: "10" sorts after "9", not before.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SWCP::Vertex> vertices;
  vertices.reserve(numbered.size());
  for (auto& [id, vertex] : numbered) {
    // The flag is part of the stored record, so it may come back set.
    vertex.visited = false;
    vertices.push_back(StoredToSkeletonFrame(vertex, voxelSize));
  }
  return vertices;
}

void SWCStore::StoreVertex(const SWCP::Vertex& vertex) {
  PutVoxelVertex(SkeletonFrameToVoxels(vertex, GetVoxelSize()));
}

void SWCStore::PutVoxelVertex(const SWCP::Vertex& voxelVertex) {
  m_db.PutExperimentRecord(SWCVertexKey(voxelVertex.id), voxelVertex);
}

void SWCStore::StoreEdge(const SWCP::Edge& edge) {
  m_db.PutExperimentRecord(SWCEdgeKey(edge.idParent, edge.idChild), edge);
}

// Edges naming the vertex are not touched; any that remain are left out by the next Load with a
// warning.
void SWCStore::DeleteVertex(int64_t id) { m_db.DeleteExperimentKey(SWCVertexKey(id)); }

void SWCStore::DeleteEdge(int64_t parent, int64_t child) { m_db.DeleteExperimentKey(SWCEdgeKey(parent, child)); }

void SWCStore::StoreSection(const SWCP::SectionMapping& mapping) {
  m_db.PutExperimentRecord(kSWCSectionPrefix + std::to_string(mapping.vertexId) + "-" + std::to_string(mapping.section),
                           mapping);
}

// Edges go first: if only this first removal takes effect, vertices without edges remain, not
// edges naming missing vertices.
void SWCStore::DeleteSkeleton() {
  m_db.DeleteExperimentKeysWithPrefix(kSWCEdgePrefix);
  m_db.DeleteExperimentKeysWithPrefix(kSWCVertexPrefix);
}
