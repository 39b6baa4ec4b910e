/*
 * Queues slice corners and draws them as textured planes. AddVertex fills the vertex list,
 * EndSlices turns the vertices past m_firstPending into records holding the current slice texture,
 * and Draw uploads both lists and issues one draw call per three records. Draw leaves the queues
 * as they are, so it can run again for another eye until Reset empties them. LoadShaders has to
 * come first, since Draw skips the slices while m_program is null.
 */
#include "geometryrenderer/dataslicerenderer.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqrender/renderstats.h"

using ShaderUniforms::Set;

namespace {

// Where RenderSchemes::ApplyCurrentPalette binds the palette.
constexpr int kPaletteUnit = 5;

// The offset counts from the start of the buffer bound to GL_ARRAY_BUFFER, so the vertex buffer
// must be bound before this call. A location of -1 means the program has no such attribute, and
// nothing is enabled. GL_FALSE passes colour bytes on as 0 to 255, not as 0 to 1.
void EnableAttribute(const NQ::Shader& program, int slot, GLint size, GLenum type, size_t offset) {
  const GLint location = program.m_standard[slot].location;
  if (location == -1) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, sizeof(GeometryVertex),
                        reinterpret_cast<const void*>(offset));
}

void DisableAttribute(const NQ::Shader& program, int slot) {
  const GLint location = program.m_standard[slot].location;
  if (location != -1) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

}  // namespace

// The names stay 0 until a draw makes the buffers, so a renderer that never drew makes no GL call
// here.
DataSliceRenderer::~DataSliceRenderer() {
  if (m_vertexBuffer != 0) glDeleteBuffers(1, &m_vertexBuffer);
  if (m_indexBuffer != 0) glDeleteBuffers(1, &m_indexBuffer);
}

void DataSliceRenderer::LoadShaders() {
  m_program = NQ::ShaderManager::GetInstance().GetShader("Slice.fs", "GlowGeometry.vs", "GeometryPlane.gs");
}

void DataSliceRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec4& color) {
  m_vertices.push_back(GeometryVertex{position, size, ToGeometryColor(color)});
}

void DataSliceRenderer::EndSlices() {
  const auto count = static_cast<uint32_t>(m_vertices.size());
  // With 3 vertices already closed and 6 in the list, this adds records for vertices 3, 4 and 5; a
  // second call with nothing new adds none.
  for (uint32_t vertex = m_firstPending; vertex < count; ++vertex) m_records.push_back({vertex, m_sliceTexture});
  m_firstPending = count;
}

void DataSliceRenderer::Reset() {
  m_vertices.clear();
  m_records.clear();
  // Left at its old value, this would make the next EndSlices pass over the first new vertices.
  m_firstPending = 0;
}

void DataSliceRenderer::SetColouring(const NQ::Shader& program, RenderSchemes* schemes,
                                     const glm::mat4& colorMatrix) const {
  Set(program, "u_texture", 0);
  Set(program, "u_colormap", kPaletteUnit);
  // Slices without a render (or one lacking the slider) show unscaled.
  Set(program, "u_intensity", 1.0f);
  int mapMode = 0;
  int gradMode = 0;
  int rgbaMode = 0;
  glm::mat4 matrix(1.0f);
  RenderSchemes::Render* render = schemes != nullptr ? schemes->GetRender(schemes->GetCurrentRenderID()) : nullptr;
  if (render != nullptr) {
    // Palette and depth colouring exclude the colour matrix, which then stays the identity;
    // COLORMAP wins when both options are on.
    if (render->IsOptionEnabled("COLORMAP")) {
      mapMode = 1;
    } else if (render->IsOptionEnabled("ZMAP")) {
      mapMode = 2;
    } else {
      matrix = colorMatrix;
    }
    if (render->IsOptionEnabled("GRAD")) gradMode = 1;
    if (render->IsOptionEnabled("COLORRGB")) {
      rgbaMode = 1;
      glm::vec4 intensity(0.0f);
      if (const Vec3Slider* brightness = render->GetVec3Slider("Brightness"))
        intensity = glm::vec4(brightness->GetValue(), 0.0f);
      for (const FloatSlider& slider : render->GetFloatVect())
        if (slider.uniform == "u_intensity_alpha") intensity.w = slider.GetValue();
      Set(program, "u_intensity_rgba", intensity);
    }
    if (const FloatSlider* brightness = render->FindFloatSlider("Brightness"))
      Set(program, "u_intensity", brightness->GetValue());
  }
  Set(program, "u_mapMode", mapMode);
  Set(program, "u_gradMode", gradMode);
  Set(program, "u_rgbaMode", rgbaMode);
  Set(program, "u_colorMatrix", matrix);
}

void DataSliceRenderer::Draw(const NQ::Camera& camera, RenderSchemes* schemes, const glm::mat4& colorMatrix) {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_CULL_FACE);
  // Integer division leaves out an incomplete group: 7 records give 2 groups, and the seventh is
  // not drawn.
  const size_t groups = m_records.size() / 3;
  if (groups > 0 && m_program != nullptr) {
    NQ::Shader& program = *m_program;
    program.Use();
    Set(program, "u_WV", camera.GetViewMatrix());
    Set(program, "u_P", camera.GetProjectionMatrix());
    // Without u_texture the program cannot show a slice; nothing else of the
    // colouring matters then.
    if (program.GetUniformLocation("u_texture").location != -1) SetColouring(program, schemes, colorMatrix);
    if (m_vertexBuffer == 0) glGenBuffers(1, &m_vertexBuffer);
    if (m_indexBuffer == 0) glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(GeometryVertex)),
                 m_vertices.data(), GL_STREAM_DRAW);
    std::vector<uint32_t> corners;
    corners.reserve(groups * 3);
    for (size_t i = 0; i < groups * 3; ++i) corners.push_back(m_records[i].vertex);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(uint32_t)),
                 corners.data(), GL_STREAM_DRAW);
    EnableAttribute(program, NQ::Shader::A_POS, 3, GL_FLOAT, offsetof(GeometryVertex, position));
    EnableAttribute(program, NQ::Shader::A_WEIGHT, 1, GL_FLOAT, offsetof(GeometryVertex, size));
    EnableAttribute(program, NQ::Shader::A_COLOR, 4, GL_UNSIGNED_BYTE, offsetof(GeometryVertex, color));
    for (size_t group = 0; group < groups; ++group) {
      const NQ::TexturePtr& texture = m_records[group * 3].texture;
      if (texture != nullptr) texture->Bind(0);
      // The last argument is a byte offset into the bound element buffer: group 2 starts at 2 * 3
      // * 4 = 24.
      glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, reinterpret_cast<const void*>(group * 3 * sizeof(uint32_t)));
      RenderStats::GetInstance().AddDrawCall();
      // The three corners span a plane, which counts as two triangles.
      RenderStats::GetInstance().AddTriangles(2);
    }
    for (int slot : {NQ::Shader::A_POS, NQ::Shader::A_WEIGHT, NQ::Shader::A_COLOR}) DisableAttribute(program, slot);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  // Culling comes back on even when nothing was drawn, while depth test, blending and sRGB writes
  // stay on for the caller.
  glEnable(GL_CULL_FACE);
}
