#include "swcmanager/swcstore.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectvoxelsize.h"

namespace {

constexpr const char* kSWCVertexPrefix = "swcVertices::";
constexpr const char* kSWCEdgePrefix = "edge::";
constexpr const char* kSWCSectionPrefix = "sectionMapping::";
constexpr const char* kSWCOlderVertexPrefix = "vertex::";
// The float nearest to one third, as the mean voxel size is formed.
constexpr float kSWCOneThird = 0.33333334f;

float SWCMeanVoxelSize(const glm::vec3& voxelSize) { return (voxelSize.x + voxelSize.y + voxelSize.z) * kSWCOneThird; }

SWCP::Vertex StoredToSkeletonFrame(SWCP::Vertex vertex, const glm::vec3& voxelSize) {
  vertex.x *= static_cast<double>(voxelSize.x);
  vertex.y *= static_cast<double>(voxelSize.y);
  vertex.z *= static_cast<double>(voxelSize.z);
  vertex.radius *= SWCMeanVoxelSize(voxelSize);
  return vertex;
}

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
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

std::string SWCVertexKey(int64_t id) { return kSWCVertexPrefix + std::to_string(id); }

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
  return skeleton;
}

void SWCStore::MigrateOlderVertices(const glm::vec3& voxelSize) {
  const auto older = m_db.GetDecodableExperimentRecords<SWCP::Vertex>(kSWCOlderVertexPrefix, "older skeleton vertex");
  if (older.empty()) return;
  for (const auto& [key, vertex] : older) PutVoxelVertex(SkeletonFrameToVoxels(vertex, voxelSize));
  m_db.DeleteExperimentKeysWithPrefix(kSWCOlderVertexPrefix);
}

std::vector<SWCP::Vertex> SWCStore::LoadVertices(const glm::vec3& voxelSize) const {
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
    vertex.visited = false;
    vertices.push_back(StoredToSkeletonFrame(vertex, voxelSize));
  }
  return vertices;
}

void SWCStore::StoreVertex(const SWCP::Vertex& vertex) { PutVoxelVertex(SkeletonFrameToVoxels(vertex, GetVoxelSize())); }

void SWCStore::PutVoxelVertex(const SWCP::Vertex& voxelVertex) {
  m_db.PutExperimentRecord(SWCVertexKey(voxelVertex.id), voxelVertex);
}

void SWCStore::StoreEdge(const SWCP::Edge& edge) {
  m_db.PutExperimentRecord(SWCEdgeKey(edge.idParent, edge.idChild), edge);
}

void SWCStore::DeleteVertex(int64_t id) { m_db.DeleteExperimentKey(SWCVertexKey(id)); }

void SWCStore::DeleteEdge(int64_t parent, int64_t child) { m_db.DeleteExperimentKey(SWCEdgeKey(parent, child)); }

void SWCStore::StoreSection(const SWCP::SectionMapping& mapping) {
  m_db.PutExperimentRecord(kSWCSectionPrefix + std::to_string(mapping.vertexId) + "-" + std::to_string(mapping.section),
                           mapping);
}

void SWCStore::DeleteSkeleton() {
  m_db.DeleteExperimentKeysWithPrefix(kSWCEdgePrefix);
  m_db.DeleteExperimentKeysWithPrefix(kSWCVertexPrefix);
}
