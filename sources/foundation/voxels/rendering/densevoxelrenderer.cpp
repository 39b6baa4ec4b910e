#include "foundation/voxels/rendering/densevoxelrenderer.h"

#include <epoxy/gl.h>

#include <algorithm>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/screengrid.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqrender/nqfloatfbo.h"
#include "nqframework/nqrender/scissorscope.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"

using ShaderUniforms::Set;

namespace {

constexpr int kInitialTargetSide = 512;
// The menu's foveated sides are 512 to 1080; a side from a hand-edited
// setting is held where its float targets can still be made (a 100000 one
// made none, and the volume vanished).
constexpr int kMinFoveatedSide = 64;
constexpr int kMaxFoveatedSide = 4096;
constexpr int kColorTargetUnit = 3;
constexpr int kDepthUnit = 4;
constexpr int kMaskColorUnit = 7;
// The float nearest 1e-11: masked voxels below the threshold stay visible.
constexpr float kMaskBlank = 1e-11f;
constexpr int kNoiseSteps = 1024;

enum GridBuffer { kWarpedVertices = 0, kIndices = 1, kPlainVertices = 2 };

const glm::vec4& kWholeView = DenseVoxelRenderer::kWholeView;
const glm::vec4 kNoRect(1.0f, 1.0f, -1.0f, -1.0f);
// A box's outline has at most six corners; the buffer takes eight.
constexpr size_t kMaxOutlineCorners = ViewOutline::kMaxCorners;

bool IsEmpty(const glm::vec4& rect) { return rect.x >= rect.z || rect.y >= rect.w; }

glm::vec4 Union(const glm::vec4& a, const glm::vec4& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return glm::vec4(glm::min(glm::vec2(a), glm::vec2(b)), glm::max(glm::vec2(a.z, a.w), glm::vec2(b.z, b.w)));
}

// The pixels of `rect` (normalised device coordinates) in a target of
// `size`, widened to whole pixels: x, y, width, height.
glm::ivec4 PixelRect(const glm::vec4& rect, glm::ivec2 size) {
  const glm::vec2 low = glm::floor((glm::vec2(rect.x, rect.y) * 0.5f + 0.5f) * glm::vec2(size));
  const glm::vec2 high = glm::ceil((glm::vec2(rect.z, rect.w) * 0.5f + 0.5f) * glm::vec2(size));
  const glm::ivec2 from = glm::clamp(glm::ivec2(low), glm::ivec2(0), size);
  const glm::ivec2 to = glm::clamp(glm::ivec2(high), glm::ivec2(0), size);
  return glm::ivec4(from, glm::max(to - from, glm::ivec2(0)));
}

ViewOutline RectOutline(const glm::vec4& rect) {
  if (IsEmpty(rect)) return ViewOutline();
  const std::array<glm::vec2, 4> corners = {glm::vec2(rect.x, rect.y), glm::vec2(rect.z, rect.y),
                                            glm::vec2(rect.z, rect.w), glm::vec2(rect.x, rect.w)};
  return ViewOutline::FromCorners(corners.data(), corners.size());
}

void EnableGridAttribute(const NQ::Shader& program, const char* name, int offsetFloats) {
  const GLint location = glGetAttribLocation(program.GetProgramId(), name);
  if (location < 0) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribDivisor(static_cast<GLuint>(location), 0);
  glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE,
                        kScreenGridFloatsPerVertex * sizeof(float),
                        reinterpret_cast<const void*>(offsetFloats * sizeof(float)));
}

void DisableGridAttribute(const NQ::Shader& program, const char* name) {
  const GLint location = glGetAttribLocation(program.GetProgramId(), name);
  if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

void UploadBuffer(GLuint buffer, GLenum target, const void* data, size_t bytes) {
  glBindBuffer(target, buffer);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  glBindBuffer(target, 0);
}

}  // namespace

DenseVoxelRenderer::DenseVoxelRenderer() { m_cutPlanes[0] = kNeutralCutPlane; }

DenseVoxelRenderer::~DenseVoxelRenderer() {
  if (m_gridBuffers[0] != 0) glDeleteBuffers(static_cast<GLsizei>(m_gridBuffers.size()), m_gridBuffers.data());
  if (m_outlineBuffer != 0) glDeleteBuffers(1, &m_outlineBuffer);
}

const char* DenseVoxelRenderer::ComputeProgramName(ComputeProgram program) {
  switch (program) {
    case ComputeProgram::kMask: return "Mask";
    case ComputeProgram::kCount: return "Count";
    case ComputeProgram::kHistogram: return "Histogram";
    case ComputeProgram::kColocal: return "Colocal";
    case ComputeProgram::kIntenVsDis: return "IntenVsDis";
    case ComputeProgram::kDilate: return "Dilate";
    case ComputeProgram::kMeshMask: return "Mask";
  }
  return "";
}

NQ::Shader* DenseVoxelRenderer::GetComputeProgram(ComputeProgram program) const {
  return m_computePrograms[static_cast<size_t>(program)].get();
}

void DenseVoxelRenderer::BuildComputePrograms() {
  for (size_t i = 0; i < kComputeProgramCount; ++i) {
    if (m_computePrograms[i] != nullptr) continue;
    const std::string name = ComputeProgramName(static_cast<ComputeProgram>(i));
    auto program = std::make_unique<NQ::Shader>();
    const char* defines = i == static_cast<size_t>(ComputeProgram::kMeshMask) ? "MESH_PREPARATION" : "";
    program->CompileCompute(defines, name, NQ::FileSystem::OpenFile("shaders/" + name + ".cs"));
    m_computePrograms[i] = std::move(program);
  }
}

void DenseVoxelRenderer::InitShaders(int columns, int rows) {
  NQ::ShaderManager& shaders = NQ::ShaderManager::GetInstance();
  m_voxelBlit = shaders.GetShader("DVR/voxelBlit.fs", "DVR/voxelBlit.vs", "");
  BuildComputePrograms();
  m_volumeBlendMode = 0;
  m_blitBlendMode = 4;
  m_columns = columns;
  m_rows = rows;
  m_canFetchColorTarget = epoxy_has_gl_extension("GL_EXT_shader_framebuffer_fetch");
  m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");

  m_colorTarget = std::make_unique<NQ::FBO>();
  // Its depth holds the opaque marks of BeginFetchingDraws.
  m_colorTarget->Init(kInitialTargetSide, kInitialTargetSide, true, true, true, false);
  m_waveSnapshot = std::make_unique<NQ::FBO>();
  m_waveSnapshot->Init(kInitialTargetSide, kInitialTargetSide, false, true, true, false);

  const std::vector<float> warped = BuildScreenGridVertices(columns, rows, kFoveatedWarp);
  const std::vector<float> plain = BuildScreenGridVertices(columns, rows, 1.0f);
  const std::vector<uint16_t> indices = BuildScreenGridIndices(columns, rows);
  if (m_gridBuffers[0] == 0) glGenBuffers(static_cast<GLsizei>(m_gridBuffers.size()), m_gridBuffers.data());
  UploadBuffer(m_gridBuffers[kWarpedVertices], GL_ARRAY_BUFFER, warped.data(), warped.size() * sizeof(float));
  UploadBuffer(m_gridBuffers[kIndices], GL_ELEMENT_ARRAY_BUFFER, indices.data(),
               indices.size() * sizeof(uint16_t));
  UploadBuffer(m_gridBuffers[kPlainVertices], GL_ARRAY_BUFFER, plain.data(), plain.size() * sizeof(float));
  m_gridIndexCount = static_cast<int>(indices.size());
  if (m_outlineBuffer == 0) glGenBuffers(1, &m_outlineBuffer);

  m_depthTarget = std::make_unique<NQ::FloatFBO>();
  if (m_depthTarget->Init(kInitialTargetSide, kInitialTargetSide) != 0)
    LOG_ERROR("FAILED to init float point buffer (%s:%d)", __FILE__, __LINE__);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_depthBlit = shaders.GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs", "");
  m_depthBlitMS = shaders.GetShader("DVR/depthBlitMS.fs", "DVR/depthBlit.vs", "");
  if (m_canFetchColorTarget) m_opaqueMark = shaders.GetShader("DVR/opaqueMark.fs", "DVR/opaqueMark.vs", "");
}

glm::ivec2 DenseVoxelRenderer::ComputeRenderSize(bool foveated, int foveatedSide, glm::ivec2 sizeOverride,
                                                 glm::ivec2 viewport) {
  if (foveated) return glm::ivec2(std::clamp(foveatedSide, kMinFoveatedSide, kMaxFoveatedSide));
  if (sizeOverride.x != 0 || sizeOverride.y != 0) return sizeOverride;
  return viewport;
}

void DenseVoxelRenderer::SetBlendMode(int mode) {
  switch (mode) {
    case 0:
      glDisable(GL_BLEND);
      break;
    case 1:
      glEnable(GL_BLEND);
      glBlendEquation(GL_MAX);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case 2:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case 3:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 4:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      break;
  }
}

DenseVoxelRenderer::SavedState DenseVoxelRenderer::SaveState() const {
  SavedState saved;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved.framebuffer);
  glGetIntegerv(GL_VIEWPORT, saved.viewport.data());
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  saved.depthMask = depthMask;
  glGetIntegerv(GL_DEPTH_FUNC, &saved.depthFunc);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &saved.depthClear);
  saved.sRGB = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  return saved;
}

void DenseVoxelRenderer::RestoreTarget(const SavedState& saved) const {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved.framebuffer));
  glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

void DenseVoxelRenderer::RestoreDepthState(const SavedState& saved) const {
  glDepthMask(saved.depthMask != 0 ? GL_TRUE : GL_FALSE);
  glDepthFunc(static_cast<GLenum>(saved.depthFunc));
  glClearDepth(saved.depthClear);
  glEnable(GL_DEPTH_TEST);
}

std::string DenseVoxelRenderer::GetTargetFailure() const {
  if (m_unmadeTargetSize == glm::ivec2(0)) return std::string();
  return "the volume's render targets of " + std::to_string(m_unmadeTargetSize.x) + " x " +
         std::to_string(m_unmadeTargetSize.y) + " pixels could not be made";
}

glm::ivec2 DenseVoxelRenderer::RenderSize() const {
  return glm::ivec2(m_saved.viewport[2], m_saved.viewport[3]);
}

void DenseVoxelRenderer::ClearCovered(uint32_t buffers) const {
  const ScissorScope scissor(m_coveredPixels);
  glClear(buffers);
}

void DenseVoxelRenderer::PrepareColorTarget(glm::ivec2 size) {
  m_colorTarget->Bind();
  glViewport(0, 0, size.x, size.y);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Farther than every draw: nothing is marked opaque yet. A clear writes
  // depth only where the depth mask lets it.
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  ClearCovered(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void DenseVoxelRenderer::BeginRender(const NQ::Camera& camera, bool multisampledDepth, glm::ivec2 sizeOverride,
                                     const glm::vec4& covered) {
  m_saved = SaveState();
  const uint32_t previousProgram = NQ::Shader::GetCurrentProgram();
  const glm::ivec2 size = ComputeRenderSize(m_foveated, ConfigManager::GetIntVariable("voxel_render_target_size"),
                                            sizeOverride, RenderSize());
  m_coveredPixels = IsEmpty(covered) ? glm::ivec4(0) : PixelRect(covered, size);
  m_depthTarget->Resize(size.x, size.y);
  m_colorTarget->Resize(size.x, size.y);
  m_unmadeTargetSize = m_depthTarget->IsComplete() && m_colorTarget->IsComplete() ? glm::ivec2(0) : size;
  glDisable(GL_FRAMEBUFFER_SRGB);
  WriteDepthTarget(camera, multisampledDepth, size);
  // The caller's program is current again for its own uniforms.
  if (previousProgram != NQ::Shader::kNoProgram) glUseProgram(previousProgram);
  NQ::Shader::ResetCurrentProgram();
  PrepareColorTarget(size);
  m_drawnRect = kNoRect;
  m_waveSnapshotCleared = false;
  m_inDrawWave = false;
  m_waveDrawn.clear();
  m_depthTarget->BindTexture(kDepthUnit);
  glActiveTexture(GL_TEXTURE0);
  SetBlendMode(m_volumeBlendMode);
  if (m_maskPreview && m_maskColors != nullptr) {
    m_maskColors->Bind(kMaskColorUnit);
    glActiveTexture(GL_TEXTURE0);
  }
}

void DenseVoxelRenderer::WriteDepthTarget(const NQ::Camera& camera, bool multisampledDepth, glm::ivec2 size) {
  NQ::Shader* program = multisampledDepth ? m_depthBlitMS : m_depthBlit;
  if (program == nullptr) return;
  program->Use();
  Set(*program, "u_texture", kDepthUnit);
  Set(*program, "u_size", glm::vec2(m_saved.viewport[2], m_saved.viewport[3]));
  Set(*program, "u_IWV", glm::inverse(camera.GetViewMatrix() * m_world));
  Set(*program, "u_IP", glm::inverse(camera.GetProjectionMatrix()));
  m_depthTarget->Bind();
  glViewport(0, 0, size.x, size.y);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  const ScissorScope scissor(m_coveredPixels);
  // Unwarped, the rect drawn writes every pixel a clear would: a scissored
  // clear is a draw of its own on a software rasteriser.
  if (m_foveated) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  DrawView(*program, RectOutline(kWholeView));
}

void DenseVoxelRenderer::DrawGrid(const NQ::Shader& program) const {
  glBindBuffer(GL_ARRAY_BUFFER, m_gridBuffers[m_foveated ? kWarpedVertices : kPlainVertices]);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridBuffers[kIndices]);
  EnableGridAttribute(program, "a_pos", 0);
  EnableGridAttribute(program, "a_uv", 2);
  glDrawElements(GL_TRIANGLES, m_gridIndexCount, GL_UNSIGNED_SHORT, nullptr);
  DisableGridAttribute(program, "a_pos");
  DisableGridAttribute(program, "a_uv");
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Without a warp every grid vertex stands at the point of the view whose ray
// it marches (a_pos == a_uv), so a polygon gives the pixels inside it the
// same rays as the grid's 19,602 triangles do; a software rasteriser would
// set up every one of those again for each block, and shade the whole view.
void DenseVoxelRenderer::DrawView(const NQ::Shader& program, const ViewOutline& outline) const {
  if (m_foveated) {
    DrawGrid(program);
    return;
  }
  DrawPolygon(program, outline);
}

// `outline`: a convex polygon in normalised device coordinates, drawn as a
// fan; fewer than three corners draw nothing.
void DenseVoxelRenderer::DrawPolygon(const NQ::Shader& program, const ViewOutline& outline) const {
  if (!outline.Covers()) return;
  std::array<float, kMaxOutlineCorners * kScreenGridFloatsPerVertex> vertices{};
  for (size_t i = 0; i < outline.count; ++i) {
    const glm::vec2& corner = outline.corners[i];
    const size_t at = i * kScreenGridFloatsPerVertex;
    vertices[at] = vertices[at + 2] = corner.x;
    vertices[at + 1] = vertices[at + 3] = corner.y;
  }
  glBindBuffer(GL_ARRAY_BUFFER, m_outlineBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices.data(), GL_STREAM_DRAW);
  EnableGridAttribute(program, "a_pos", 0);
  EnableGridAttribute(program, "a_uv", 2);
  glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(outline.count));
  DisableGridAttribute(program, "a_pos");
  DisableGridAttribute(program, "a_uv");
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DenseVoxelRenderer::BindColorTarget() {
  (m_inDrawWave ? m_waveSnapshot : m_colorTarget)->BindTexture(kColorTargetUnit);
  glActiveTexture(GL_TEXTURE0);
}

void DenseVoxelRenderer::SetMarchingUniforms(const NQ::Camera& camera, const NQ::Shader& program,
                                             const glm::vec3& headPosition) {
  m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");
  Set(program, "u_cameraTransform", m_inverseWorld * camera.GetInverseViewMatrix());
  Set(program, "u_View", camera.GetViewMatrix());
  const char* samplers[] = {"u_voxels", "u_voxelsG", "u_noise", "u_texture",
                            "u_depth",  "u_colormap", "u_mask", "u_maskColors"};
  for (int unit = 0; unit < 8; ++unit) Set(program, samplers[unit], unit);
  Set(program, "u_transferTable", TransferTable::kUnit);
  Set(program, "u_map", m_mapSize * 0.5f);
  Set(program, "u_colorMatrix", m_colorMatrix);
  Set(program, "u_roiITransform", m_roiInverse);
  Set(program, "u_maskSampleTransform", m_maskSampleTransform);
  Set(program, "u_maskBlank", ConfigManager::GetBoolVariable("showThresholdedMasks") ? kMaskBlank : 0.0f);
  ShaderUniforms::SetUnsigned(program, "u_showMaskedVoxels", m_showMaskedVoxels ? 1u : 0u);
  ShaderUniforms::SetUnsigned(program, "u_showInvisiblyMaskedVoxels", m_showInvisiblyMaskedVoxels ? 1u : 0u);
  ShaderUniforms::SetUnsigned(program, "u_showUnmaskedVoxels", m_showUnmaskedVoxels ? 1u : 0u);
  ShaderUniforms::SetUnsigned(program, "u_showMaskLayer", m_showMaskLayer ? 1u : 0u);
  Set(program, "u_distanceFade", m_distanceFade ? 1 : 0);
  Set(program, "u_planeSize", m_cutPlaneCount);
  ShaderUniforms::SetArray(program, "u_planeList[0]", m_cutPlanes.data(), kMaxCutPlanes);
  Set(program, "u_zRange", m_zRange);
  Set(program, "u_IWVP", ClipToModel(camera, m_world));
  Set(program, "u_W", m_world);
  Set(program, "u_IW", m_inverseWorld);
  const float scale = (glm::length(glm::vec3(m_world[0])) + glm::length(glm::vec3(m_world[1])) +
                       glm::length(glm::vec3(m_world[2]))) *
                      0.33333334f;
  Set(program, "u_scale", scale);
  Set(program, "u_headPosition", glm::vec3(m_inverseWorld * glm::vec4(headPosition, 1.0f)));
  Set(program, "u_headClippingRadius", ConfigManager::GetFloatVariable("headClippingRadius"));
  Set(program, "u_noise_vec2", m_hasFixedJitter ? m_fixedJitter : NextRayJitter());
  m_hasFixedJitter = false;
}

glm::vec2 DenseVoxelRenderer::NextRayJitter() {
  std::uniform_int_distribution<int> noise(0, kNoiseSteps - 1);
  const float first = static_cast<float>(noise(m_noise)) / kNoiseSteps;
  const float second = static_cast<float>(noise(m_noise)) / kNoiseSteps;
  return glm::vec2(first, second);
}

glm::mat4 DenseVoxelRenderer::ClipToModel(const NQ::Camera& camera, const glm::mat4& world) {
  return glm::inverse(camera.GetProjectionMatrix() * camera.GetViewMatrix() * world);
}

ViewOutline DenseVoxelRenderer::BlockOutline(const NQ::Camera& camera, const glm::mat4& world,
                                             const glm::vec3& mapSize) const {
  if (m_foveated) return RectOutline(kWholeView);
  return ProjectedBoxOutline(camera.GetProjectionMatrix() * camera.GetViewMatrix() * world, mapSize * 0.5f);
}

void DenseVoxelRenderer::BeginDrawWave() {
  glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
  glm::ivec2 size(0);
  m_colorTarget->GetSize(size.x, size.y);
  if (!m_waveSnapshotCleared) ClearWaveSnapshot(size);
  CopyLastWaveIntoSnapshot(size);
  m_inDrawWave = true;
}

// The snapshot already holds what the target held when it was last brought
// up to date (outside what the view's blocks drew both are as cleared), so
// only what was drawn since, by the wave before or outside the waves, is
// copied, outline by outline. The copy runs on the
// calling thread once the draws before it have ended, between two waves
// with the rasteriser's threads idle: copying everything drawn so far at
// every wave cost the 1 GiB view of 19 waves about 2 ms per frame. The
// copies follow the draws before them in GL's order; no texture barrier:
// nothing in the wave reads the target it writes.
void DenseVoxelRenderer::CopyLastWaveIntoSnapshot(glm::ivec2 size) {
  for (const ViewOutline& outline : m_waveDrawn) {
    const glm::ivec4 drawn = PixelRect(outline.bounds, size);
    if (drawn.z <= 0 || drawn.w <= 0) continue;
    glCopyImageSubData(m_colorTarget->GetColorTexture()->GetId(), GL_TEXTURE_2D, 0, drawn.x, drawn.y, 0,
                       m_waveSnapshot->GetColorTexture()->GetId(), GL_TEXTURE_2D, 0, drawn.x, drawn.y, 0,
                       drawn.z, drawn.w, 1);
  }
  m_waveDrawn.clear();
}

// Cleared as a texture, not through a framebuffer of its own: binding
// another framebuffer would end the rasteriser's batch of draws into the
// colour target (its clear and the first wave), whereas nothing that batch
// holds uses the snapshot yet.
void DenseVoxelRenderer::ClearWaveSnapshot(glm::ivec2 size) {
  m_waveSnapshot->Resize(size.x, size.y);
  if (!m_waveSnapshot->IsComplete()) m_unmadeTargetSize = size;
  const glm::ivec4& pixels = m_coveredPixels;
  if (pixels.z > 0 && pixels.w > 0)
    glClearTexSubImage(m_waveSnapshot->GetColorTexture()->GetId(), 0, pixels.x, pixels.y, 0, pixels.z, pixels.w, 1,
                       GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  m_waveSnapshotCleared = true;
}

// The barrier makes what compute passes stored in the blocks' textures
// visible to the batch, as BeginDrawWave's does to each wave. The blocks'
// draws lie at depth 0.5, the marks at 0: a draw passes where nothing is
// marked yet (the clear's 1).
void DenseVoxelRenderer::BeginFetchingDraws(bool markOpaque) {
  glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
  m_inDrawWave = true;
  m_marksOpaque = markOpaque && m_opaqueMark != nullptr && m_opaqueMark->IsLinked();
  if (!m_marksOpaque) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
}

// Colour writes off: with them on, the software rasteriser left zero
// where this program kept the colour it fetched, even written back.
void DenseVoxelRenderer::MarkOpaque(const ViewOutline& outline) const {
  m_opaqueMark->Use();
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  DrawView(*m_opaqueMark, outline);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
}

void DenseVoxelRenderer::EndDrawWaves() {
  if (m_marksOpaque) glDisable(GL_DEPTH_TEST);
  m_marksOpaque = false;
  m_inDrawWave = false;
  m_hasFixedJitter = false;
  m_hasFixedOutline = false;
}

void DenseVoxelRenderer::BindVolumeUniforms(const NQ::Camera& camera, NQ::Shader& program,
                                            const glm::vec3& headPosition) {
  program.Use();
  SetMarchingUniforms(camera, program, headPosition);
  const ViewOutline outline = m_hasFixedOutline ? m_fixedOutline : BlockOutline(camera, m_world, m_mapSize);
  m_hasFixedOutline = false;
  if (!outline.Covers()) return;
  // Each block reads what the previous blocks wrote into the colour target;
  // inside a wave the caller has made sure that no earlier draw of the wave
  // wrote a pixel this one reads.
  if (!m_inDrawWave) {
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    glTextureBarrier();
  }
  DrawView(program, outline);
  if (m_marksOpaque) MarkOpaque(outline);
  m_drawnRect = Union(m_drawnRect, outline.bounds);
  m_waveDrawn.push_back(outline);
}

// The composite runs before the depth state comes back: it must neither be
// hidden by the scene's depth (the march already stopped there) nor write
// depth of its own.
void DenseVoxelRenderer::EndRender() {
  m_inDrawWave = false;
  SetBlendMode(m_blitBlendMode);
  RestoreTarget(m_saved);
  if (m_voxelBlit != nullptr) {
    m_voxelBlit->Use();
    Set(*m_voxelBlit, "u_texture", 0);
    Set(*m_voxelBlit, "u_distortion", m_foveated ? kFoveatedWarp : 1.0f);
    m_colorTarget->BindTexture(0);
    DrawView(*m_voxelBlit, RectOutline(m_drawnRect));
  }
  RestoreDepthState(m_saved);
  if (m_maskPreview && m_maskColors != nullptr) {
    glActiveTexture(GL_TEXTURE0 + kMaskColorUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
}

void DenseVoxelRenderer::BeginOffscreenRender(glm::ivec2 sizeOverride) {
  m_saved = SaveState();
  const glm::ivec2 size = ComputeRenderSize(m_foveated, ConfigManager::GetIntVariable("voxel_render_target_size"),
                                            sizeOverride, RenderSize());
  m_colorTarget->Resize(size.x, size.y);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_BLEND);
  // The slices read the whole target.
  m_coveredPixels = glm::ivec4(0, 0, size);
  PrepareColorTarget(size);
  m_drawnRect = kNoRect;
  m_waveSnapshotCleared = false;
  m_waveDrawn.clear();
  SetBlendMode(m_volumeBlendMode);
}

void DenseVoxelRenderer::EndOffscreenRender() {
  RestoreTarget(m_saved);
  RestoreDepthState(m_saved);
  if (m_saved.sRGB) glEnable(GL_FRAMEBUFFER_SRGB);
  m_saved.sRGB = false;
}

void DenseVoxelRenderer::SetWorldTransforms(const glm::mat4& inverseWorld, const glm::mat4& world) {
  m_inverseWorld = inverseWorld;
  m_world = world;
}

void DenseVoxelRenderer::SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool identity) {
  if (identity) {
    m_roi = m_roiInverse = glm::mat4(1.0f);
    return;
  }
  m_roi = glm::scale(glm::translate(glm::mat4(1.0f), min), max - min);
  m_roiInverse = glm::inverse(m_roi);
}

void DenseVoxelRenderer::SetCutPlane(int index, const glm::vec4& plane) {
  if (index < 0 || index >= kMaxCutPlanes) return;
  m_cutPlanes[static_cast<size_t>(index)] = plane;
  if (m_cutPlaneCount <= index) {
    m_cutPlaneCount = index + 1;
  } else if (plane == glm::vec4(0.0f)) {
    --m_cutPlaneCount;
  }
}

void DenseVoxelRenderer::SetMaskColor(uint32_t maskId, uint32_t rgba) {
  if (m_maskColors == nullptr) return;
  m_maskColors->Bind(kMaskColorUnit);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(maskId & 255u), static_cast<GLint>((maskId >> 8) & 255u), 1,
                  1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
  glActiveTexture(GL_TEXTURE0);
}
