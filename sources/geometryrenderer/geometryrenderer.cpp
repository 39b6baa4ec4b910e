/*
 * Collects annotation geometry in memory and sorts it into index lists and record queues. Vertices
 * go into one shared list, and m_firstPendingVertex marks where the open group begins; an End
 * method refers by index to the vertices from there to the end of the list and then moves the
 * mark. Boxes follow the same scheme with their own list and mark. Clear empties the queues and
 * resets the marks, optionally keeping the lit geometry counted by SaveLitGeometryCounts.
 */
#include "geometryrenderer/geometryrenderer.h"

#include <algorithm>

#include "nqframework/nqbase/nqlog.h"

// A negative capacity becomes 0 before the cast, which would otherwise turn it into a huge size.
GeometryRenderer::GeometryRenderer(int clipPlaneCapacity)
    : m_clipPlanes(static_cast<size_t>(std::max(clipPlaneCapacity, 0)), glm::vec4(0.0f)) {}

void GeometryRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec3& color) {
  AddVertex(position, size, glm::ivec4(color, 255));
}

void GeometryRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec4& color) {
  m_vertices.push_back({position, size, ToGeometryColor(color)});
}

void GeometryRenderer::AddBox(const glm::mat4& transform, const glm::ivec3& color) {
  AddBox(transform, glm::ivec4(color, 255));
}

void GeometryRenderer::AddBox(const glm::mat4& transform, const glm::ivec4& color) {
  m_boxes.push_back({transform, ToGeometryColor(color)});
}

void GeometryRenderer::EndEach(IndexList list) {
  for (uint32_t i = m_firstPendingVertex; i < m_vertices.size(); ++i) m_indices[list].push_back(i);
  ConsumePending();
}

// Pending vertices 4, 5 and 6 give the indices 4 5 5 6. With none or one pending the loop does not
// run, and a single vertex is consumed without a segment.
void GeometryRenderer::EndSegments(IndexList segments) {
  for (uint32_t i = m_firstPendingVertex + 1; i < m_vertices.size(); ++i) {
    m_indices[segments].push_back(i - 1);
    m_indices[segments].push_back(i);
  }
  ConsumePending();
}

void GeometryRenderer::EndJoined(IndexList points, IndexList segments) {
  // The first point is pushed before the loop, so without this test an empty group would index a
  // vertex that does not exist.
  if (PendingCount() == 0) return;
  m_indices[points].push_back(m_firstPendingVertex);
  for (uint32_t i = m_firstPendingVertex + 1; i < m_vertices.size(); ++i) {
    m_indices[segments].push_back(i - 1);
    m_indices[segments].push_back(i);
    m_indices[points].push_back(i);
  }
  ConsumePending();
}

void GeometryRenderer::EndTextured(std::vector<TexturedPrimitive>& queue) {
  const glm::ivec4 pixels(m_billboardSize, m_billboardOffset);
  // Each record carries the texture and pixel values set at this moment, so SetBillboardTexture
  // may change them for the next group.
  for (uint32_t i = m_firstPendingVertex; i < m_vertices.size(); ++i) queue.push_back({pixels, m_billboardTexture, i});
  ConsumePending();
}

void GeometryRenderer::EndPoints() { EndEach(GlowPoints); }
void GeometryRenderer::EndLines() { EndSegments(GlowLines); }
void GeometryRenderer::EndCylinders() { EndSegments(GlowCylinders); }
void GeometryRenderer::EndLinesWithPoints() { EndJoined(GlowPoints, GlowLines); }
void GeometryRenderer::EndSpheres() { EndEach(LitSpheres); }
void GeometryRenderer::EndLitCylinders() { EndSegments(LitCylinders); }
void GeometryRenderer::EndTube() { EndJoined(LitSpheres, LitCylinders); }
void GeometryRenderer::EndBillboards() { EndTextured(m_textured[Billboards]); }
void GeometryRenderer::EndPlanes() { EndTextured(m_textured[Planes]); }
void GeometryRenderer::EndRoundedBillboards() { EndTextured(m_textured[RoundedPlanes]); }

void GeometryRenderer::EndWithDepthFlag(std::vector<AlphaPlaneVertex>& queue, bool ignoreDepth) {
  const glm::ivec4 pixels(m_billboardSize, m_billboardOffset);
  for (uint32_t i = m_firstPendingVertex; i < m_vertices.size(); ++i) {
    queue.push_back({ignoreDepth ? 1u : 0u, pixels, m_billboardTexture, i});
  }
  ConsumePending();
}

void GeometryRenderer::EndAlphaPlanes(bool ignoreDepth) { EndWithDepthFlag(m_alphaPlanes, ignoreDepth); }

void GeometryRenderer::EndTexturedTriangles(bool ignoreDepth) { EndWithDepthFlag(m_texturedTriangles, ignoreDepth); }

void GeometryRenderer::EndBoxes() {
  for (uint32_t i = m_firstPendingBox; i < m_boxes.size(); ++i) m_indices[Boxes].push_back(i);
  m_firstPendingBox = static_cast<uint32_t>(m_boxes.size());
}

void GeometryRenderer::SetBillboardTexture(const NQ::TexturePtr& texture, const glm::ivec2& pixelSize,
                                           const glm::ivec2& pixelOffset) {
  m_billboardTexture = texture;
  m_billboardSize = pixelSize;
  m_billboardOffset = pixelOffset;
}

// A count above the capacity would make the programs read planes that
// were never set; one above the planes given would copy past the list.
void GeometryRenderer::SetClipPlanes(const std::vector<glm::vec4>& planes, int count) {
  const int capacity = static_cast<int>(m_clipPlanes.size());
  if (count > capacity) LOG_WARNING("%d clip planes asked for; this renderer holds %d.", count, capacity);
  // Negative counts become 0 and large ones the capacity: 12 asked of 10 gives 10.
  m_clipPlaneCount = std::clamp(count, 0, capacity);
  const size_t copied = std::min(static_cast<size_t>(m_clipPlaneCount), planes.size());
  std::copy_n(planes.begin(), copied, m_clipPlanes.begin());
}

void GeometryRenderer::SaveLitGeometryCounts() {
  // These are index counts, not shape counts: 3 spheres and 2 separate cylinders save 3 and 4.
  m_savedSphereCount = static_cast<uint32_t>(m_indices[LitSpheres].size());
  m_savedCylinderCount = static_cast<uint32_t>(m_indices[LitCylinders].size());
}

void GeometryRenderer::Clear(bool keepLitGeometry) {
  for (IndexList list : {GlowPoints, GlowLines, GlowCylinders, Boxes}) m_indices[list].clear();
  for (auto& queue : m_textured) queue.clear();
  m_alphaPlanes.clear();
  m_texturedTriangles.clear();
  m_boxes.clear();
  // The box mark goes back with the list, or EndBoxes would skip the next boxes.
  m_firstPendingBox = 0;
  if (!keepLitGeometry) {
    m_vertices.clear();
    m_indices[LitSpheres].clear();
    m_indices[LitCylinders].clear();
    m_firstPendingVertex = 0;
    return;
  }
  // Shrinks only: the saved counts came from an earlier, larger state.
  const uint32_t kept = m_savedSphereCount + m_savedCylinderCount;
  m_indices[LitSpheres].resize(std::min<size_t>(m_savedSphereCount, m_indices[LitSpheres].size()));
  m_indices[LitCylinders].resize(std::min<size_t>(m_savedCylinderCount, m_indices[LitCylinders].size()));
  // Saved counts of 3 and 4 cut a list of 20 vertices to 7, which fits only while each kept vertex
  // has exactly one index.
  m_vertices.resize(std::min<size_t>(kept, m_vertices.size()));
  // The kept vertices are already ended; starting after them stops the next End from using them
  // again.
  m_firstPendingVertex = static_cast<uint32_t>(m_vertices.size());
}
