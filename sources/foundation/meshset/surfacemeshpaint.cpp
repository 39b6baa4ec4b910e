// SurfaceMesh's painting: the GPU edit pass that marks vertices and the CPU
// removal of the marked ones.
#include <epoxy/gl.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqshader/nqshader.h"

namespace {

constexpr GLuint kPaintCounterBinding = 2;
constexpr GLuint kPaintVertexBinding = 3;
// A double, so that dividing the vertex count by it keeps the fraction for ceil: 65 vertices need
// 2 groups, where integer division would give 1.
constexpr double kPaintGroupSize = 64.0;
constexpr float kPaintBoxLimit = std::numeric_limits<float>::max();

// Bit 7 of byte 15 is the sign bit once the byte is read as int8, so a marked vertex of layer 3
// (0x83) reads as -125.
bool IsPaintedVertex(const float* vertex) { return reinterpret_cast<const int8_t*>(vertex)[15] < 0; }

void SetPaintUniform(const NQ::Shader& program, const char* name, GLuint value) {
  const GLint location = program.GetUniformLocation(name).location;
  if (location != -1) glUniform1ui(location, value);
}

// Keeps the triangles whose three corners survive, renumbered.
template <typename Index>
std::vector<uint32_t> KeptPaintTriangles(const Index* indices, int32_t count,
                                         const std::unordered_map<uint32_t, uint32_t>& renumbered) {
  std::vector<uint32_t> kept;
  // An incomplete triple at the end is dropped; the bound also covers an empty list.
  for (int32_t i = 0; i + 2 < count; i += 3) {
    const auto a = renumbered.find(indices[i]);
    const auto b = renumbered.find(indices[i + 1]);
    const auto c = renumbered.find(indices[i + 2]);
    if (a == renumbered.end() || b == renumbered.end() || c == renumbered.end()) continue;
    kept.insert(kept.end(), {a->second, b->second, c->second});
  }
  return kept;
}

}  // namespace

void SurfaceMesh::RunEditPass(NQ::Shader& program, const glm::vec4& stroke, uint32_t counterBuffer, bool reset) {
  // Cleared before the early return, so a request counts as handled even when there is no mark to
  // reset.
  m_editPending = false;
  if (reset && m_paintedVertexCount == 0) return;
  // The pass writes the marks into the vertex buffer alone, never into the
  // CPU arrays it may share its store with.
  m_buffers.SeparateVertexStore();
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counterBuffer);
  glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, kPaintCounterBinding, counterBuffer);
  // The counter starts from the present count, not from zero; the read at the end replaces that
  // count with the program's result.
  glBufferData(GL_ATOMIC_COUNTER_BUFFER, 4, &m_paintedVertexCount, GL_DYNAMIC_DRAW);
  // The groups form a cube with at least one group per 64 vertices: 100000 vertices need 1563
  // groups, the cube root rounds up to 12, and 1728 groups run. Some invocations thus lie past the
  // last vertex, which is why the program is given u_vertexCount.
  const auto groups = static_cast<GLuint>(std::ceil(std::cbrt(std::ceil(m_vertexCount / kPaintGroupSize))));
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kPaintVertexBinding, m_buffers.GetVertexBuffer());
  program.Use();
  SetPaintUniform(program, "u_vertexCount", GLuint(m_vertexCount));
  SetPaintUniform(program, "u_stride", GLuint(m_buffers.GetVertexSize() / 4));
  // A reset overrides the stroke: u_hide is then 0 even when w is positive.
  SetPaintUniform(program, "u_hide", stroke.w > 0.0f && !reset ? 1u : 0u);
  const GLint strokeLocation = program.GetUniformLocation("u_stroke").location;
  if (strokeLocation != -1) glUniform4f(strokeLocation, stroke.x, stroke.y, stroke.z, stroke.w);
  SetPaintUniform(program, "u_reset", reset ? 1u : 0u);
  glDispatchCompute(groups, groups, groups);
  glMemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kPaintVertexBinding, 0);
  glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &m_paintedVertexCount);
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
}

// Works on the marks in the CPU array, but RunEditPass writes them to the vertex buffer alone, so
// a full-stride DownloadFromGPU has to come first. The buffers stay as they are until the next
// upload.
void SurfaceMesh::RemovePaintedVertices() {
  if (!m_vertices) return;
  int32_t markedCount = 0;
  for (int32_t v = 0; v < m_vertexCount; ++v) markedCount += IsPaintedVertex(m_vertices.get() + size_t(v) * m_stride);
  VQASSERT(markedCount == int32_t(m_paintedVertexCount), "Raw buffer size is wrong. %d, %d", markedCount,
           int(m_paintedVertexCount));
  const int32_t keep = m_vertexCount - markedCount;
  // Keeps the old array alive as the source of the copy; survivors go into a new one because the
  // buffers may still draw from the old.
  const std::shared_ptr<float[]> old = std::move(m_vertices);
  m_vertices.reset(new float[size_t(keep) * m_stride]);
  std::unordered_map<uint32_t, uint32_t> renumbered;
  glm::vec3 boxMin(kPaintBoxLimit);
  glm::vec3 boxMax(-kPaintBoxLimit);
  uint32_t next = 0;
  for (int32_t v = 0; v < m_vertexCount; ++v) {
    const float* vertex = old.get() + size_t(v) * m_stride;
    if (IsPaintedVertex(vertex)) continue;
    std::copy_n(vertex, m_stride, m_vertices.get() + size_t(next) * m_stride);
    // Survivors keep their order and close the gaps: with 1 and 3 of five vertices marked, 0, 2
    // and 4 become 0, 1 and 2.
    renumbered.emplace(uint32_t(v), next++);
    boxMin = glm::min(boxMin, glm::vec3(vertex[0], vertex[1], vertex[2]));
    boxMax = glm::max(boxMax, glm::vec3(vertex[0], vertex[1], vertex[2]));
  }
  m_boxMin = boxMin;
  m_boxMax = boxMax;
  const std::vector<uint32_t> kept = m_indices16 ? KeptPaintTriangles(m_indices16.get(), m_indexCount, renumbered)
                                                 : KeptPaintTriangles(m_indices32.get(), m_indexCount, renumbered);
  m_indices16.reset();
  m_indices32.reset();
  // The width follows the surviving count, not the old one: a mesh cut from 70000 to 60000
  // vertices changes to 16-bit indices.
  if (keep <= kMaxShortIndexVertices) {
    m_indices16.reset(new uint16_t[kept.size()]);
    std::copy(kept.begin(), kept.end(), m_indices16.get());
  } else {
    m_indices32.reset(new uint32_t[kept.size()]);
    std::copy(kept.begin(), kept.end(), m_indices32.get());
  }
  // The counts change last, since the loops above still walk the old arrays by them.
  m_paintedVertexCount = 0;
  m_vertexCount = keep;
  m_indexCount = static_cast<int32_t>(kept.size());
}
