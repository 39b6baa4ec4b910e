// DrawingManager's GL side: the brush program and textures and the
// drawing of the batch.
#include <epoxy/gl.h>

#include <cstddef>

#include "foundation/drawings/manager/drawingmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/renderstats.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "foundation/voxels/rendering/shaderuniforms.h"

namespace {

// In colour-index order; the drawing tool erases with the last.
constexpr glm::ivec3 kBrushColorTable[DrawingManager::kBrushColorCount] = {
    {255, 0, 15}, {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
    {0, 255, 255}, {0, 0, 255}, {139, 0, 139}, {255, 255, 255},
};
// Not of unit length (about 1.41); the shader receives it as it stands.
const glm::vec3 kBrushSunDirection(1.0f, 0.0f, 1.0f);
const glm::vec3 kBrushSunLuminance(0.5f);
const glm::vec3 kBrushSkyLuminance(0.8f);
constexpr int kBrushSmoothing = 8;
// The strip's first and last vertices are neighbours only; the geometry
// stage reads this to close the brush before the second-to-last segment.
constexpr int kBrushLastPointOffset = 4;

// The attribute pointers below depend on this layout without padding: 12 bytes position, 4 width,
// 12 normal and 4 colour make 32.
static_assert(sizeof(DrawingManager::BrushVertex) == 32);
static_assert(offsetof(DrawingManager::BrushVertex, width) == 12);
static_assert(offsetof(DrawingManager::BrushVertex, normal) == 16);
static_assert(offsetof(DrawingManager::BrushVertex, color) == 28);

// SetBrushColorIndexUnchecked can store any number, so the range is checked again on reading.
int BrushTableIndex(int32_t index) { return index >= 0 && index < DrawingManager::kBrushColorCount ? index : 0; }

// The attribute's location when the program has it, else -1.
GLint EnableBrushAttribute(const NQ::Shader& shader, int slot, GLint size, GLenum type, const void* pointer) {
  const GLint location = shader.m_standard[slot].location;
  // The cast to GLuint below would turn -1 into a huge attribute index.
  if (location == -1) return -1;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  // GL_FALSE leaves the colour bytes unnormalised: the shader sees 0 to 255, not 0 to 1.
  glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, sizeof(DrawingManager::BrushVertex),
                        pointer);
  return location;
}

void SetBrushBlending() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A single opaque texel, so the whole texture has one colour.
NQ::TexturePtr MakeBrushTexture(const glm::ivec3& color) {
  NQ::TexturePtr texture = NQ::Texture::Create();
  const GLubyte pixel[4] = {static_cast<GLubyte>(color.r), static_cast<GLubyte>(color.g),
                            static_cast<GLubyte>(color.b), 255};
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  texture->Unbind();
  return texture;
}

}  // namespace

DrawingManager::~DrawingManager() = default;

void DrawingManager::MakeBrushResources() {
  m_brushShader = NQ::ShaderManager::GetInstance().GetShader("FlatLitBrush.fs", "FlatLitBrush.vs", "FlatLitBrush.gs");
  // Emptied first and filled in table order, so that a colour index picks the same entry in both.
  m_brushTextures.clear();
  for (const glm::ivec3& color : kBrushColorTable) m_brushTextures.push_back(MakeBrushTexture(color));
}

glm::ivec3 DrawingManager::GetBrushColor(bool hand) const {
  return kBrushColorTable[BrushTableIndex(m_brushColorIndex[HandIndex(hand)])];
}

NQ::TexturePtr DrawingManager::GetBrushTexture(bool hand) const {
  if (m_brushTextures.empty()) return nullptr;
  return m_brushTextures[BrushTableIndex(m_brushColorIndex[HandIndex(hand)])];
}

void DrawingManager::Draw(const NQ::Camera& camera) {
  // An empty batch leaves the GL state as the scene's other passes set it.
  if (m_batchIndices.empty()) return;
  if (m_brushShader == nullptr) MakeBrushResources();
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FRAMEBUFFER_SRGB);
  // A flat ribbon can be seen from either side, so back faces must be drawn too.
  glDisable(GL_CULL_FACE);
  SetBrushBlending();
  glDepthMask(GL_TRUE);
  // Vertices and indices come from client memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // With a buffer still bound, GL would take the pointers for offsets into it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Equal depth passes, so where two strokes coincide the later one shows.
  glDepthFunc(GL_LEQUAL);
  // A stroke not yet finished has vertices but no index list and is left out by the first bound.
  for (size_t stroke = 0; stroke < m_batchIndices.size() && stroke < m_batchVertices.size(); ++stroke) {
    if (m_batchIndices[stroke].size() >= 2) DrawBatchStroke(stroke, camera);
  }
  glEnable(GL_CULL_FACE);
}

// Draw has already made the program and checked `stroke` against both lists.
void DrawingManager::DrawBatchStroke(size_t stroke, const NQ::Camera& camera) {
  NQ::Shader& shader = *m_brushShader;
  shader.Use();
  const glm::mat4& view = camera.GetViewMatrix();
  const glm::mat4& projection = camera.GetProjectionMatrix();
  ShaderUniforms::Set(shader, "u_WVP", projection * view);
  ShaderUniforms::Set(shader, "u_WV", view);
  // Equal to u_WVP because the vertices are already in world coordinates and the model matrix is
  // the identity.
  ShaderUniforms::Set(shader, "u_VP", projection * view);
  ShaderUniforms::Set(shader, "u_P", projection);
  ShaderUniforms::Set(shader, "u_sunDirection", kBrushSunDirection);
  ShaderUniforms::Set(shader, "u_sunLuminance", kBrushSunLuminance);
  ShaderUniforms::Set(shader, "u_skyLuminance", kBrushSkyLuminance);
  // The last column of the inverse view matrix is the eye's position in the world.
  ShaderUniforms::Set(shader, "u_eyePosition", camera.GetInverseViewMatrix()[3]);
  // Callers add the brush type separately from the points; a stroke still without one is drawn as
  // brush 0.
  ShaderUniforms::Set(shader, "u_brushMode", stroke < m_batchBrushTypes.size() ? m_batchBrushTypes[stroke] : 0);
  ShaderUniforms::Set(shader, "u_smoothing", kBrushSmoothing);
  const std::vector<BrushVertex>& vertices = m_batchVertices[stroke];
  // Ten vertices give 6, the number of the last of the strip's seven segments counted from 0. The
  // size is cast before subtracting, so two vertices give -2 and not a huge unsigned number.
  ShaderUniforms::Set(shader, "u_lastPoint", static_cast<int>(vertices.size()) - kBrushLastPointOffset);
  // A char pointer, so that offsetof adds bytes. The vertex list must not change before the draw
  // call has read it.
  const auto* base = reinterpret_cast<const char*>(vertices.data());
  const GLint attributes[] = {
      EnableBrushAttribute(shader, NQ::Shader::A_POS, 3, GL_FLOAT, base + offsetof(BrushVertex, position)),
      EnableBrushAttribute(shader, NQ::Shader::A_WEIGHT, 1, GL_FLOAT, base + offsetof(BrushVertex, width)),
      EnableBrushAttribute(shader, NQ::Shader::A_NORMAL, 3, GL_FLOAT, base + offsetof(BrushVertex, normal)),
      EnableBrushAttribute(shader, NQ::Shader::A_COLOR, 4, GL_UNSIGNED_BYTE, base + offsetof(BrushVertex, color)),
  };
  const std::vector<uint32_t>& indices = m_batchIndices[stroke];
  glDrawElements(GL_LINE_STRIP_ADJACENCY, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
  // Left enabled, an attribute would keep pointing into memory that ResetBatch frees, and a later
  // draw could read it.
  for (GLint location : attributes) {
    if (location != -1) glDisableVertexAttribArray(static_cast<GLuint>(location));
  }
  RenderStats::GetInstance().AddDrawCall();
  // An estimate from the index count (ten indices count as five), not what the geometry stage puts
  // out.
  RenderStats::GetInstance().AddTriangles(static_cast<int>(indices.size() / 2));
}
