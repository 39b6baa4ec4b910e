// The drawing half of SWCManager: one frame of the skeleton as lit
// cylinders and spheres, the helper nodes and the Sholl spheres, and the
// cut planes that clip them.
#include <cmath>
#include <mutex>
#include <system_error>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/colorpalette.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "swcmanager/swcmanager.h"

namespace {

const glm::ivec3 kSkeletonHelperNodeColor(200, 200, 200);
constexpr int kSkeletonShollSphereAlpha = 25;

// The mean scale of the skeleton transform, in single precision.
float SkeletonTransformScale(const glm::mat4& m) {
  const float a = m[0][0] + m[1][0] + m[2][0];
  const float b = m[0][1] + m[1][1] + m[2][1];
  const float c = m[0][2] + m[1][2] + m[2][2];
  return std::sqrt((a * a + b * b + c * c) * 0.33333334f);
}

glm::vec3 SkeletonPoint(const SWCP::Vertex& vertex) {
  return glm::vec3(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
}

}  // namespace

void SWCManager::Update(GeometryRenderer& renderer, BaseProject& project) {
  if (!m_showSWC) return;
  std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
  // An edit holds the lock: this frame goes without the skeleton rather
  // than stall the worker (try_lock raises any other lock failure).
  if (!lock.owns_lock()) return;
  m_loopControl = ConfigManager::GetBoolVariable("loopControl");
  m_componentColoring = ConfigManager::GetBoolVariable("componentColoring");
  const ITransformation* placement = project.GetTransformation();
  const float projectScale = placement != nullptr ? placement->GetScale() : 1.0f;
  const float size =
      projectScale * SkeletonTransformScale(m_transform) * ConfigManager::GetFloatVariable("radiusMultiplier");
  if (m_graph.vertices.empty() && m_helperNodes.empty()) return;
  const SkeletonFrameLook& look = CurrentLook();
  DrawEdges(renderer, size, look);
  if (m_visualizeHelperGraph) DrawHelperGraph(renderer, size);
  DrawVertices(renderer, size, look);
  DrawShollSpheres(renderer, projectScale);
  lock.unlock();
  renderer.SaveLitGeometryCounts();
}

void SWCManager::UpdateSynchronous(GeometryRenderer& renderer, BaseProject* project) const {
  VoxelProject* volume = BaseProject::ToVoxelProject(project);
  if (ConfigManager::GetBoolVariable("cutSWC") && volume != nullptr) {
    renderer.SetClipPlanes(volume->GetPlaneList(), volume->GetPlaneCount());
  } else {
    renderer.ClearClipPlanes();
  }
}

const SWCManager::SkeletonFrameLook& SWCManager::CurrentLook() {
  const uint64_t revision = m_revision.load();
  if (m_look.revision != revision || m_look.componentColoring != m_componentColoring) {
    m_look = LookOfVertices();
    m_look.revision = revision;
    m_look.componentColoring = m_componentColoring;
  }
  return m_look;
}

// Each vertex's scene position and colour, by position in the vertex
// list, worked out once per frame. Component colours walk the id-ordered
// lookups side by side instead of searching the component map per vertex.
SWCManager::SkeletonFrameLook SWCManager::LookOfVertices() const {
  SkeletonFrameLook look;
  const std::vector<SWCP::Vertex>& vertices = m_graph.vertices;
  look.scene.reserve(vertices.size());
  for (const SWCP::Vertex& vertex : vertices) look.scene.push_back(ToScene(vertex));
  if (m_proofreadingMode) {
    look.colors.reserve(vertices.size());
    for (const SWCP::Vertex& vertex : vertices) look.colors.push_back(ProofreadColor(vertex));
    return look;
  }
  if (!m_componentColoring) {
    look.colors.reserve(vertices.size());
    for (const SWCP::Vertex& vertex : vertices) look.colors.push_back(GetiVec3Color(vertex.type));
    return look;
  }
  look.colors.resize(vertices.size());
  auto component = m_componentOf.begin();
  for (const auto& [id, position] : m_vertexIndex) {
    while (component != m_componentOf.end() && component->first < id) ++component;
    const int64_t number = component != m_componentOf.end() && component->first == id ? component->second : 0;
    look.colors[static_cast<size_t>(position)] = GetiVec3Color(static_cast<int>(number % kComponentColorSlots));
  }
  return look;
}

// Each edge is a cylinder of its own, tapered between its ends' radii.
void SWCManager::DrawEdges(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look) const {
  for (const auto& [first, second] : m_indexEdges) {
    for (const int64_t end : {second, first}) {
      const size_t at = static_cast<size_t>(end);
      renderer.AddVertex(look.scene[at], m_graph.vertices[at].radius * size, look.colors[at]);
    }
    renderer.EndLitCylinders();
  }
}

// The vertices and then the helper nodes, all ended as lit spheres.
void SWCManager::DrawVertices(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look) const {
  for (size_t at = 0; at < m_graph.vertices.size(); ++at) {
    if (m_proofreadingMode) {
      DrawProofreadVertex(renderer, size, look, at);
      continue;
    }
    renderer.AddVertex(look.scene[at], m_graph.vertices[at].radius * size, look.colors[at]);
  }
  for (const point_t& node : m_helperNodes) {
    if (node.size() < 3) continue;
    const glm::vec3 point(static_cast<float>(node[0]), static_cast<float>(node[1]), static_cast<float>(node[2]));
    renderer.AddVertex(glm::vec3(m_transform * glm::vec4(point, 1.0f)), size, kSkeletonHelperNodeColor);
  }
  renderer.EndSpheres();
}

// Translucent glow points about the centre's untransformed position, the
// largest first.
void SWCManager::DrawShollSpheres(GeometryRenderer& renderer, float projectScale) const {
  const SWCP::Vertex* origin = m_shollOrigin ? FindVertex(*m_shollOrigin) : nullptr;
  if (origin == nullptr) return;
  const glm::vec3 centre = SkeletonPoint(*origin);
  for (int32_t n = m_shollSphereCount; n >= 1; --n) {
    const glm::vec3 color = GetVec3Color(n);
    renderer.AddVertex(centre, projectScale * m_shollRadius * static_cast<float>(n),
                       glm::ivec4(static_cast<int>(color.r), static_cast<int>(color.g), static_cast<int>(color.b),
                                  kSkeletonShollSphereAlpha));
    renderer.EndPoints();
  }
}
