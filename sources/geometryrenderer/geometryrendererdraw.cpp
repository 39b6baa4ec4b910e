// GeometryRenderer's GL side: the programs, the stream buffers and the
// passes of Draw.
#include <epoxy/gl.h>

#include <cstddef>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqrender/renderstats.h"

namespace {

// One program's stage files. LoadShaders passes them to GetShader as fragment, vertex, geometry,
// which is not the field order here, so keep the two apart when adding an entry.
struct ProgramFiles {
  const char* vertex;
  const char* geometry;
  const char* fragment;
};

// Indexed by GeometryRenderer::Program.
constexpr ProgramFiles kProgramFiles[] = {
    {"GlowGeometry.vs", "GlowGeometryPoint.gs", "GlowGeometryPoint.fs"},
    {"GlowGeometry.vs", "GlowGeometryLine.gs", "GlowGeometryLine.fs"},
    {"GlowGeometry.vs", "GlowGeometryCylinder.gs", "GlowGeometryCylinder.fs"},
    {"GlowGeometry.vs", "GlowGeometryBillboard.gs", "GlowGeometryBillboard.fs"},
    {"SWCVertexCommon.vs", "SWCSphere.gs", "SWCSphere.fs"},
    {"SWCVertexCommon.vs", "SWCCylinder.gs", "SWCCylinder.fs"},
    {"GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboard.fs"},
    {"GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboardRounded.fs"},
    {"GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboardAlpha.fs"},
    {"BoxVertexCommon.vs", "Box.gs", "Box.fs"},
    {"GeometryCapture.vs", "GeometryBillboardCapture.gs", "GlowGeometryBillboard.fs"},
    {"GlowGeometry.vs", "GeometryTriangle.gs", "GlowGeometryBillboardAlpha.fs"},
};

// Uniforms go by name; a program without one simply does not receive it.
GLint Location(const NQ::Shader& shader, const char* name) { return shader.GetUniformLocation(name).location; }

// This setter and those below write to the program in use, so UseProgram must have run for the
// same shader first. glm stores matrices by column, as GL expects, hence no transpose.
void SetMat4(const NQ::Shader& shader, const char* name, const glm::mat4& value) {
  const GLint location = Location(shader, name);
  if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void SetVec3(const NQ::Shader& shader, const char* name, const glm::vec3& value) {
  const GLint location = Location(shader, name);
  if (location != -1) glUniform3fv(location, 1, glm::value_ptr(value));
}

void SetVec4(const NQ::Shader& shader, const char* name, const glm::vec4& value) {
  const GLint location = Location(shader, name);
  if (location != -1) glUniform4fv(location, 1, glm::value_ptr(value));
}

void SetFloat(const NQ::Shader& shader, const char* name, float value) {
  const GLint location = Location(shader, name);
  if (location != -1) glUniform1f(location, value);
}

void SetInt(const NQ::Shader& shader, const char* name, int value) {
  const GLint location = Location(shader, name);
  if (location != -1) glUniform1i(location, value);
}

// Points one attribute at the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the
// caller binds the right buffer first. `offset` is in bytes from the start of a record. GL_FALSE
// turns off normalising: a colour byte of 255 reaches the program as 255.0, not 1.0. A slot the
// program does not use has location -1 and is skipped.
void EnableAttribute(const NQ::Shader& shader, int slot, GLint size, GLenum type, GLsizei stride, size_t offset) {
  const GLint location = shader.m_standard[slot].location;
  if (location == -1) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
}

// Feeds the statistics only. `triangles` is the caller's reckoning, since the input of the draw is
// points, segments or corner triples that a geometry stage expands.
void CountDraw(int triangles) {
  RenderStats::GetInstance().AddDrawCall();
  RenderStats::GetInstance().AddTriangles(triangles);
}

// Mixes by the source's alpha: at alpha 0.25 three quarters of the colour already there remains.
// The result therefore depends on what was drawn before.
void EnableBlending() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The right-hand matrix acts first, so u_WVP takes a vertex through the model, then the view, then
// the projection.
void SetViewMatrices(const NQ::Shader& shader, const glm::mat4& modelView, const glm::mat4& projection) {
  SetMat4(shader, "u_WVP", projection * modelView);
  SetMat4(shader, "u_WV", modelView);
  SetMat4(shader, "u_P", projection);
}

// What a plane group sets besides its texture.
void SetGroupUniforms(const NQ::Shader&, const TexturedPrimitive&) {}
// Overload resolution on DrawPlanes' record type picks this one. DrawPlanes passes the group's
// first corner, so the flags of the other two corners are not read.
void SetGroupUniforms(const NQ::Shader& shader, const AlphaPlaneVertex& first) {
  SetInt(shader, "u_ignoreDepth", static_cast<int>(first.ignoreDepth));
}

}  // namespace

// Worked out once per Draw and handed to every pass. The separate factors are kept beside the
// product because DrawLit needs the view without the model, and boxes and capture billboards need
// the model alone.
struct GeometryRenderer::Matrices {
  glm::mat4 model;
  glm::mat4 view;
  glm::mat4 projection;
  glm::mat4 modelView;
  glm::mat4 inverseModelView;
};

// The three buffers are made and deleted together, so a zero vertex buffer means there is nothing
// to delete. GL calls need a current context; without one the names are left alone.
GeometryRenderer::~GeometryRenderer() {
  if (m_vertexBuffer == 0 || !HasCurrentGLContext()) return;
  const GLuint buffers[] = {m_vertexBuffer, m_boxBuffer, m_indexBuffer};
  glDeleteBuffers(3, buffers);
}

// Runs on the first Draw if it has not run before, so it needs a current GL context. The table
// index doubles as the Program value, so the table and the enum must keep the same order and
// length.
void GeometryRenderer::LoadShaders() {
  NQ::ShaderManager& shaders = NQ::ShaderManager::GetInstance();
  for (int program = 0; program < kProgramCount; ++program) {
    const ProgramFiles& files = kProgramFiles[program];
    m_programs[program] = shaders.GetShader(files.fragment, files.vertex, files.geometry);
  }
  // A repeated call fetches the programs again but keeps the existing buffers, whose names would
  // otherwise be overwritten and lost.
  if (m_vertexBuffer == 0) {
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    m_vertexBuffer = buffers[0];
    m_boxBuffer = buffers[1];
    m_indexBuffer = buffers[2];
  }
  m_loaded = true;
}

// Needs LoadShaders to have filled m_programs. The program becomes the current one, which the
// uniform setters and the draw calls rely on.
NQ::Shader& GeometryRenderer::UseProgram(Program program) {
  NQ::Shader& shader = *m_programs[program];
  shader.Use();
  return shader;
}

// The whole vertex and box lists go up once per Draw; every pass then
// draws from them by index.
void GeometryRenderer::UploadStreams() {
  // glBufferData replaces the whole store, so the lists may grow or shrink freely between two
  // draws.
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(GeometryVertex)),
               m_vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, m_boxBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_boxes.size() * sizeof(GeometryBox)), m_boxes.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Leaves the index buffer bound, as the glDrawElements that follows reads from it. The next call
// replaces the contents, so each upload has to be drawn before another pass uploads its own.
void GeometryRenderer::UploadIndices(const std::vector<uint32_t>& indices) const {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STREAM_DRAW);
}

// The offsets within the 20-byte record are 0 for the position, 12 for the size and 16 for the
// colour.
void GeometryRenderer::BindVertexAttributes(const NQ::Shader& shader) const {
  constexpr GLsizei stride = sizeof(GeometryVertex);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  EnableAttribute(shader, NQ::Shader::A_POS, 3, GL_FLOAT, stride, offsetof(GeometryVertex, position));
  EnableAttribute(shader, NQ::Shader::A_WEIGHT, 1, GL_FLOAT, stride, offsetof(GeometryVertex, size));
  EnableAttribute(shader, NQ::Shader::A_COLOR, 4, GL_UNSIGNED_BYTE, stride, offsetof(GeometryVertex, color));
}

// An attribute holds at most four floats, so the transform travels as four columns at bytes 0, 16,
// 32 and 48, with the colour at 64. This relies on the transform being the first member of
// GeometryBox.
void GeometryRenderer::BindBoxAttributes(const NQ::Shader& shader) const {
  constexpr GLsizei stride = sizeof(GeometryBox);
  constexpr size_t column = sizeof(glm::vec4);
  glBindBuffer(GL_ARRAY_BUFFER, m_boxBuffer);
  EnableAttribute(shader, NQ::Shader::A_TANGENT, 4, GL_FLOAT, stride, 0);
  EnableAttribute(shader, NQ::Shader::A_BINORMAL, 4, GL_FLOAT, stride, column);
  EnableAttribute(shader, NQ::Shader::A_NORMAL, 4, GL_FLOAT, stride, 2 * column);
  EnableAttribute(shader, NQ::Shader::A_POS, 4, GL_FLOAT, stride, 3 * column);
  EnableAttribute(shader, NQ::Shader::A_COLOR, 4, GL_UNSIGNED_BYTE, stride, offsetof(GeometryBox, color));
}

// Covers the slots of both Bind functions; a slot added to either must be added here too. An array
// left enabled would stay on for the next program, which may use that location for something else.
void GeometryRenderer::DisableAttributes(const NQ::Shader& shader) {
  for (int slot : {NQ::Shader::A_POS, NQ::Shader::A_WEIGHT, NQ::Shader::A_COLOR, NQ::Shader::A_TANGENT,
                   NQ::Shader::A_BINORMAL, NQ::Shader::A_NORMAL}) {
    const GLint location = shader.m_standard[slot].location;
    if (location != -1) glDisableVertexAttribArray(static_cast<GLuint>(location));
  }
}

// Counts as triangles one per point or segment, times `trianglesPerItem`.
void GeometryRenderer::DrawIndexed(const NQ::Shader& shader, const std::vector<uint32_t>& indices, uint32_t mode,
                                   int trianglesPerItem) const {
  UploadIndices(indices);
  const auto count = static_cast<GLsizei>(indices.size());
  // With an element buffer bound the last argument is a byte offset, so nullptr means from the
  // first index.
  glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
  // Eight line indices are four segments and count as 4 with a factor of 1; five boxes drawn as
  // points with a factor of 2 count as 10.
  CountDraw((mode == GL_LINES ? count / 2 : count) * trianglesPerItem);
  DisableAttributes(shader);
}

// The identity model takes the queued positions as world coordinates.
void GeometryRenderer::Draw(const NQ::Camera& camera) { Draw(camera, glm::mat4(1.0f)); }

// Reads the queued lists without emptying them, so a second call with the same lists draws the
// same geometry again, for instance for another camera.
void GeometryRenderer::Draw(const NQ::Camera& camera, const glm::mat4& model) {
  if (!m_loaded) LoadShaders();
  Matrices m;
  m.model = model;
  m.view = camera.GetViewMatrix();
  m.projection = camera.GetProjectionMatrix();
  m.modelView = m.view * model;
  m.inverseModelView = glm::inverse(m.modelView);

  // The state is set outright rather than taken as the caller left it. The lit passes use LESS, so
  // of two fragments at equal depth the first one drawn stays.
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_CULL_FACE);
  EnableBlending();
  glDepthMask(GL_TRUE);
  // Must come before the passes: their indices refer to positions in the lists uploaded here.
  UploadStreams();

  DrawLit(LitSpheres, LitSphereProgram, m);
  // Only the spheres are drawn with culling. It stays off for the remaining passes, so their faces
  // show from both sides, and is turned on again at the end.
  glDisable(GL_CULL_FACE);
  DrawLit(LitCylinders, LitCylinderProgram, m);
  EnableBlending();
  // From here a fragment at the same depth as an earlier one passes too, so glow, billboards and
  // planes can appear on a surface they coincide with. Depth writes stay on, so a blended fragment
  // that is kept also hides what is drawn behind it later.
  glDepthFunc(GL_LEQUAL);
  DrawGlow(GlowLines, GlowLineProgram, m);
  DrawGlow(GlowPoints, GlowPointProgram, m);
  DrawGlow(GlowCylinders, GlowCylinderProgram, m);
  DrawBillboards(camera, m);
  DrawPlanes(PlaneProgram, m_textured[Planes], m);
  DrawPlanes(RoundedPlaneProgram, m_textured[RoundedPlanes], m);
  DrawPlanes(AlphaPlaneProgram, m_alphaPlanes, m);
  DrawPlanes(TexturedTriangleProgram, m_texturedTriangles, m);
  DrawBoxes(m);
  // On return culling, blending, the depth test and sRGB output are on and the depth function is
  // LEQUAL; code drawing afterwards that needs something else has to set it.
  glEnable(GL_CULL_FACE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Spheres are drawn as points, cylinders as segments; both lit by a sun
// and a sky given in the room's view space and clipped by the planes.
void GeometryRenderer::DrawLit(IndexList list, Program program, const Matrices& m) {
  const std::vector<uint32_t>& indices = m_indices[list];
  const bool spheres = list == LitSpheres;
  // A sphere needs one index and a segment two; with fewer, the pass ends before touching any GL
  // state.
  if (indices.size() < (spheres ? 1u : 2u)) return;
  NQ::Shader& shader = UseProgram(program);
  SetViewMatrices(shader, m.modelView, m.projection);
  SetMat4(shader, "u_IWV", m.inverseModelView);
  SetVec3(shader, "u_sunDirection", glm::vec3(1.0f, 0.0f, 1.0f));
  SetVec3(shader, "u_sunLuminance", glm::vec3(0.7f));
  SetVec3(shader, "u_skyLuminance", glm::vec3(0.3f));
  // The view alone is applied, so the light stays fixed in the room when the model matrix turns
  // the geometry. The w of 0 keeps the view's translation out of a direction.
  SetVec4(shader, "u_sunDirectionWV", m.view * glm::vec4(1.0f, 0.0f, 1.0f, 0.0f));
  SetVec4(shader, "u_skyDirectionWV", m.view * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
  SetFloat(shader, "u_swcAlpha", m_swcAlpha);
  SetInt(shader, "u_planeCount", m_clipPlaneCount);
  const NQ::UniformInfo planes = shader.GetUniformLocation("u_planeList[0]");
  // Bounded by the array size the program reports, so no more planes are sent than it has
  // elements. A count of zero also skips the access to the first plane below.
  const GLsizei planeCount = std::min(static_cast<GLsizei>(m_clipPlanes.size()), planes.size);
  if (planes.location != -1 && planeCount > 0) {
    glUniform4fv(planes.location, planeCount, glm::value_ptr(m_clipPlanes[0]));
  }
  BindVertexAttributes(shader);
  DrawIndexed(shader, indices, spheres ? GL_POINTS : GL_LINES);
}

// Takes the same vertex stream as DrawLit but sends only matrices, without light or clip plane
// uniforms.
void GeometryRenderer::DrawGlow(IndexList list, Program program, const Matrices& m) {
  const std::vector<uint32_t>& indices = m_indices[list];
  const bool points = list == GlowPoints;
  if (indices.size() < (points ? 1u : 2u)) return;
  NQ::Shader& shader = UseProgram(program);
  SetViewMatrices(shader, m.modelView, m.projection);
  BindVertexAttributes(shader);
  DrawIndexed(shader, indices, points ? GL_POINTS : GL_LINES);
}

// Panorama renders turn each billboard towards the camera's position
// rather than into the view plane, which has no single direction there.
void GeometryRenderer::DrawBillboards(const NQ::Camera& camera, const Matrices& m) {
  const std::vector<TexturedPrimitive>& records = m_textured[Billboards];
  if (records.empty()) return;
  NQ::Shader& shader = UseProgram(camera.IsPanoramaCapture() ? CaptureBillboardProgram : BillboardProgram);
  // The uniforms the program has decide which set it gets. One with u_WV works in view space; the
  // other needs world space and the camera's position to turn each billboard by itself.
  if (Location(shader, "u_WV") != -1) {
    SetMat4(shader, "u_WV", m.modelView);
    SetMat4(shader, "u_P", m.projection);
  } else {
    SetMat4(shader, "u_W", m.model);
    SetMat4(shader, "u_VP", m.projection * m.view);
    SetVec3(shader, "u_focus", camera.GetPosition());
  }
  SetInt(shader, "u_texture", 0);
  BindVertexAttributes(shader);
  const GLint transform = Location(shader, "u_textureTransform");
  for (const TexturedPrimitive& record : records) {
    // The pixel size and offset differ per record, as may the texture, so each billboard is a draw
    // of its own. Its vertex is addressed directly in the stream, without indices.
    if (transform != -1) glUniform4fv(transform, 1, glm::value_ptr(glm::vec4(record.pixels)));
    if (record.texture) record.texture->Bind(0);
    glDrawArrays(GL_POINTS, static_cast<GLint>(record.vertex), 1);
    CountDraw(2);
  }
  DisableAttributes(shader);
}

template <class Record>
void GeometryRenderer::DrawPlanes(Program program, const std::vector<Record>& records, const Matrices& m) {
  // Three successive records form one plane or triangle, and an incomplete group at the end is
  // ignored: seven records give two groups.
  const size_t groups = records.size() / 3;
  if (groups == 0) return;
  NQ::Shader& shader = UseProgram(program);
  SetViewMatrices(shader, m.modelView, m.projection);
  SetInt(shader, "u_texture", 0);
  BindVertexAttributes(shader);
  std::vector<uint32_t> corners;
  corners.reserve(groups * 3);
  // The corners of all groups go up in one index list, so the loop below only moves its starting
  // offset.
  for (size_t i = 0; i < groups * 3; ++i) corners.push_back(records[i].vertex);
  UploadIndices(corners);
  const GLint transform = Location(shader, "u_textureTransform");
  for (size_t group = 0; group < groups; ++group) {
    // The first corner speaks for the group: its pixels, flags and texture are used for all three.
    const Record& first = records[group * 3];
    if (transform != -1) glUniform4fv(transform, 1, glm::value_ptr(glm::vec4(first.pixels)));
    SetGroupUniforms(shader, first);
    if (first.texture) first.texture->Bind(0);
    // The offset is in bytes: group 2 starts at index 6, which is byte 24.
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, reinterpret_cast<const void*>(group * 3 * sizeof(uint32_t)));
    CountDraw(2);
  }
  DisableAttributes(shader);
}

// Each box is one point whose attributes carry the full transform, read from the box buffer
// instead of the vertex buffer. Unlike DrawLit, this pass sends no clip planes.
void GeometryRenderer::DrawBoxes(const Matrices& m) {
  const std::vector<uint32_t>& indices = m_indices[Boxes];
  if (indices.empty()) return;
  NQ::Shader& shader = UseProgram(BoxProgram);
  SetMat4(shader, "u_W", m.model);
  SetMat4(shader, "u_WV", m.modelView);
  SetMat4(shader, "u_P", m.projection);
  SetMat4(shader, "u_IWV", m.inverseModelView);
  SetVec3(shader, "u_sunDirection", glm::vec3(0.7071068f, 0.0f, 0.7071068f));
  SetVec3(shader, "u_sunLuminance", glm::vec3(0.7f));
  SetVec3(shader, "u_skyLuminance", glm::vec3(0.7f));
  BindBoxAttributes(shader);
  DrawIndexed(shader, indices, GL_POINTS, 2);
}
