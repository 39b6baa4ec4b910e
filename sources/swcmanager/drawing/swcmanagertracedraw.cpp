// The drawing of assisted tracing and proofreading: the helper edges, the
// temporary trace and its preview, and the vertices by proofreading state.
#include <algorithm>

#include "geometryrenderer/geometryrenderer.h"
#include "swcmanager/swcmanager.h"

namespace {

const glm::ivec3 kHelperEdgeColor(250, 50, 50);
const glm::ivec3 kOnTheFlyTraceColor(219, 181, 86);
const glm::ivec4 kOnTheFlyPointColor(9, 200, 0, 200);
const glm::ivec3 kTempTraceColor(86, 181, 219);
const glm::ivec3 kProofreadCheckedColor(90, 90, 90);
const glm::ivec3 kProofreadUncheckedColor(160, 93, 27);
const glm::ivec4 kProofreadVisitedNodeColor(90, 90, 90, 255);
const glm::ivec4 kProofreadReadyNodeColor(90, 20, 255, 255);
// The width of helper edges when all of them are drawn: thin, within fixed
// bounds.
constexpr float kHelperEdgeWidthShare = 0.15f;
// Bounds that apply only when all helper edges are drawn; DrawHelperGraph uses the hover share
// without them.
constexpr float kHelperEdgeMaxWidth = 0.00026f;
constexpr float kHelperEdgeMinWidth = 0.0002f;
constexpr float kHelperEdgeHoverShare = 0.25f;

// Reads three coordinates without checking that they exist, so callers test the node's size first.
// Doubles are narrowed to float here so that they compare with the float positions of the hovered
// node and the trace.
glm::vec3 HelperNodePoint(const SWCManager::point_t& node) {
  return glm::vec3(static_cast<float>(node[0]), static_cast<float>(node[1]), static_cast<float>(node[2]));
}

}  // namespace

// An edge shows when either end is the hovered node or a point of the on-the-fly trace. The match
// is exact float equality with no tolerance, so it depends on those positions holding the very
// same coordinates as the helper nodes.
bool SWCManager::IsHelperEdgeShown(const point_t& first, const point_t& second) const {
  if (m_visualizeAllHelperGraphEdges) return true;
  const glm::vec3 p = HelperNodePoint(first);
  const glm::vec3 q = HelperNodePoint(second);
  if (m_isNodeHovered && (m_hoveredNode == p || m_hoveredNode == q)) return true;
  return std::any_of(m_onTheFlyTrace.begin(), m_onTheFlyTrace.end(), [&](const TracePoint& point) {
    const glm::vec3 at(point.x, point.y, point.z);
    return at == p || at == q;
  });
}

// Every segment is a cylinder of its own, ended before the next begins: four points give three
// cylinders, with the inner points added twice. Starting at 1 means an empty or one-point trace
// draws nothing.
void SWCManager::DrawTrace(GeometryRenderer& renderer, const std::vector<TracePoint>& trace, float size,
                           const glm::ivec3& color) const {
  for (size_t i = 1; i < trace.size(); ++i) {
    for (const TracePoint& point : {trace[i - 1], trace[i]})
      renderer.AddVertex(glm::vec3(m_transform * glm::vec4(point.x, point.y, point.z, 1.0f)), size * 1.1f, color);
    renderer.EndLitCylinders();
  }
}

// REQUIRES: m_mutex held.
void SWCManager::DrawHelperGraph(GeometryRenderer& renderer, float size) const {
  // With all edges shown, a size of 0.001 gives 0.00015 and is raised to 0.0002, while 0.002 gives
  // 0.0003 and is cut to 0.00026.
  const float width = m_visualizeAllHelperGraphEdges
                          ? std::max(std::min(size * kHelperEdgeWidthShare, kHelperEdgeMaxWidth), kHelperEdgeMinWidth)
                          : size * kHelperEdgeHoverShare;
  const auto nodeCount = static_cast<int32_t>(m_helperNodes.size());
  for (const auto& [i, j] : m_helperEdges) {
    // An edge naming a node outside the list is skipped; the sign test must come before the casts
    // to size_t below.
    if (i < 0 || j < 0 || i >= nodeCount || j >= nodeCount) continue;
    const point_t& first = m_helperNodes[static_cast<size_t>(i)];
    const point_t& second = m_helperNodes[static_cast<size_t>(j)];
    // The size tests stand first because IsHelperEdgeShown reads three coordinates of both nodes.
    if (first.size() < 3 || second.size() < 3 || !IsHelperEdgeShown(first, second)) continue;
    for (const point_t* node : {&first, &second})
      renderer.AddVertex(glm::vec3(m_transform * glm::vec4(HelperNodePoint(*node), 1.0f)), width, kHelperEdgeColor);
    renderer.EndLitCylinders();
  }
  if (m_onTheFlyTrace.size() > 1) {
    DrawTrace(renderer, m_onTheFlyTrace, size, kOnTheFlyTraceColor);
    // Spheres mark the points over the line and never go below 0.002, so they stay visible when a
    // small size makes the line thin.
    for (const TracePoint& point : m_onTheFlyTrace)
      renderer.AddVertex(glm::vec3(m_transform * glm::vec4(point.x, point.y, point.z, 1.0f)), std::max(size, 0.002f),
                         kOnTheFlyPointColor);
    renderer.EndSpheres();
  }
  if (m_tempTrace.size() > 1) DrawTrace(renderer, m_tempTrace, size, kTempTraceColor);
}

glm::ivec3 SWCManager::ProofreadColor(const SWCP::Vertex& vertex) {
  return vertex.visited ? kProofreadCheckedColor : kProofreadUncheckedColor;
}

// `at` must be a valid index into the graph's vertices and into the look's scene points and
// colours alike. The vertex is only added here; ending the batch is left to the caller.
void SWCManager::DrawProofreadVertex(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look,
                                     size_t at) const {
  const SWCP::Vertex& vertex = m_graph.vertices[at];
  const auto node = m_contractedNodes.find(vertex.id);
  if (node == m_contractedNodes.end()) {
    renderer.AddVertex(look.scene[at], vertex.radius * size, look.colors[at]);
    return;
  }
  // A contracted node that is neither visited nor ready is not drawn at all. When both marks are
  // set, visited decides the colour.
  if (!node->second.isVisited && !node->second.isReady) return;
  renderer.AddVertex(look.scene[at], vertex.radius * 2.0f * size,
                     node->second.isVisited ? kProofreadVisitedNodeColor : kProofreadReadyNodeColor);
}
