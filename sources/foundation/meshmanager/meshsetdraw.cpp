// MeshSet's per-frame work: Update, Render and DrawHighlighted.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/frustum.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqshader/nqshader.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

// Colours here come in two scales: the placeholder colours count each channel from 0 to 255, the
// highlight and review colours from 0 to 1.
constexpr float kPlaceholderEdgeWidth = 0.002f;
constexpr glm::ivec4 kExpectedPlaceholderColor{158, 43, 17, 255};
constexpr glm::ivec4 kMissingPlaceholderColor{160, 0, 0, 255};
constexpr glm::vec4 kMeshHighlightColor{1.0f, 0.6f, 0.02f, 1.0f};
constexpr glm::vec4 kLabelledReviewColor{0.0f, 0.0f, 0.7f, 1.0f};

// A GLSL linker may drop a uniform the program does not use, and its lookup then gives location
// -1, so the value is skipped. glUniform writes to the program in use, so Use must have been
// called on this same shader first; Render and DrawHighlighted both do so before their first
// uniform.
void SetMeshSetUniform1f(const NQ::Shader& shader, const char* name, float value) {
  const NQ::UniformInfo info = shader.GetUniformLocation(name);
  if (info.location != -1) glUniform1f(info.location, value);
}

void SetMeshSetUniform4f(const NQ::Shader& shader, const char* name, const glm::vec4& value) {
  const NQ::UniformInfo info = shader.GetUniformLocation(name);
  if (info.location != -1) glUniform4f(info.location, value.x, value.y, value.z, value.w);
}

// The slot indexes the shader's table of standard locations, so no lookup by name is needed for
// these per-mesh matrices. GL_FALSE means no transposing: glm stores matrices by column, as GL
// reads them.
void SetMeshSetStandardMatrix(const NQ::Shader& shader, int slot, const glm::mat4& value) {
  const int location = shader.m_standard[slot].location;
  if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, &value[0][0]);
}

// Compares exactly, with no tolerance, so that even the smallest change in a shared transform
// reaches the mesh.
bool DiffersFromMeshTransform(const glm::mat4& a, const glm::mat4& b) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      if (a[column][row] != b[column][row]) return true;
    }
  }
  return false;
}

// Opaque meshes sort before translucent ones, because blending needs what lies behind to be in the
// picture already. Within each group the farther mesh comes first, judged by its centre when
// opaque and by its box when translucent. Equal meshes compare false both ways, as
// std::stable_sort requires, and so keep their order.
bool MeshDrawsBefore(const std::shared_ptr<SurfaceMesh>& a, const std::shared_ptr<SurfaceMesh>& b) {
  const bool opaqueA = a->opacity == 1.0f;
  const bool opaqueB = b->opacity == 1.0f;
  if (opaqueA != opaqueB) return opaqueA;
  if (opaqueA) return a->GetCentreDistanceSquared() > b->GetCentreDistanceSquared();
  return a->GetBoxDistanceSquared() > b->GetBoxDistanceSquared();
}

bool MeshIsInFrustum(const Frustum& frustum, const SurfaceMesh& mesh) {
  // Both corners are uninitialised until GetWorldBoundingBox fills them in.
  glm::vec3 min, max;
  mesh.GetWorldBoundingBox(min, max);
  return frustum.IntersectsBox(min, max);
}

}  // namespace

// Runs the set's work for one frame. A null front leaves out the placeholders and nothing else.
// DrawPlaceholders and SortMeshes each take m_mutex themselves, so Update must not hold it when
// calling them: std::mutex cannot be locked twice by one thread.
void MeshSet::Update(GeometryRenderer* front, const glm::vec3& viewer, float seconds) {
  // The exchange reads and clears the flag in one step, so a request raised while FinishArrivals
  // runs is kept for the next frame rather than lost.
  if (m_arrivalsToFinish.exchange(false)) FinishArrivals();
  // The product applies the set's own transform first and the project's second; swapping the
  // factors would move the set along the wrong axes once either one rotates.
  m_worldMatrix = ProjectWorldTransform() * m_transform;
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) mesh->UpdateViewMetrics(viewer, GetMeshModelMatrix(mesh));
  if (IsFollowingSharedState()) FollowSharedTransforms();
  RunPendingEdits();
  if (m_reviewMode && m_activeTag) m_activeTag->reviewTime += seconds;
  if (front != nullptr) DrawPlaceholders(*front);
  SortMeshes();
}

// The shared state decides every mesh's transform while it is followed: a mesh with no entry under
// its name goes back to the identity, so a local transform does not survive here.
void MeshSet::FollowSharedTransforms() {
  NQSerialisation::MeshTransforms shared;
  m_core->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, shared);
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    const auto found = shared.find(mesh->GetName());
    const glm::mat4 transform = found != shared.end() ? found->second : glm::mat4(1.0f);
    // SetTransform is called just for a real change, so an unchanged mesh is left alone each
    // frame.
    if (DiffersFromMeshTransform(transform, mesh->GetTransform())) mesh->SetTransform(transform);
  }
}

// Applies the current stroke to each mesh waiting for an edit. Without an edit shader or a counter
// buffer it returns before touching a mesh. The stroke holds its centre in xyz and a signed radius
// in w, and both are converted to the mesh's own frame.
void MeshSet::RunPendingEdits() {
  if (m_editShader == nullptr || m_counterBuffer == 0) return;
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    if (!mesh->IsEditPending()) continue;
    const glm::mat4 inverse = glm::inverse(GetMeshModelMatrix(mesh));
    const float sign = m_editStroke.w >= 0.0f ? 1.0f : -1.0f;
    const glm::vec3 centre = glm::vec3(inverse * glm::vec4(glm::vec3(m_editStroke), 1.0f));
    // The length of the inverse's first column is the scale from the outer frame to the mesh,
    // which takes the scale to be the same on all axes. With a model scale of 2 that length is
    // 0.5, so a w of -3 gives a radius of -1.5: the size changes, the sign stays.
    const float radius = sign * std::fabs(m_editStroke.w) * glm::length(glm::vec3(inverse[0]));
    mesh->RunEditPass(*m_editShader, glm::vec4(centre, radius), m_counterBuffer, false);
  }
}

void MeshSet::DrawPlaceholders(GeometryRenderer& front) const {
  // Placeholders stay with this user.
  UserGeometrySync local;
  const glm::mat4 model = GetModelMatrix();
  // Held through both lists, so that the names and the stored boxes cannot change under this lock
  // between the two draws.
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto draw = [&](const std::vector<std::string>& names, const glm::ivec4& color) {
    for (const std::string& name : names) {
      const auto box = m_storedBoxes.find(name);
      // A name without a stored box has nothing to outline and is passed over.
      if (box == m_storedBoxes.end()) continue;
      DrawWireBox(front, local, box->second.first, box->second.second, model, -1.0f, kPlaceholderEdgeWidth, color);
    }
  };
  draw(m_expectedNames, kExpectedPlaceholderColor);
  draw(m_missingNames, kMissingPlaceholderColor);
}

// Sorts the list except for its last m_newMeshCount entries, which keep their places at the tail.
// With 10 meshes and a count of 3, the first 7 are sorted.
void MeshSet::SortMeshes() {
  // A count larger than the list cannot be right, so it is taken afresh from the meshes' own flags
  // before it is used to find the end of the sorted part.
  if (m_newMeshCount > m_meshes.size()) {
    m_newMeshCount = static_cast<uint64_t>(std::count_if(
        m_meshes.begin(), m_meshes.end(), [](const std::shared_ptr<SurfaceMesh>& mesh) { return mesh->IsNew(); }));
  }
  const auto sortedEnd = m_meshes.end() - static_cast<std::ptrdiff_t>(std::min<uint64_t>(m_newMeshCount, m_meshes.size()));
  std::lock_guard<std::mutex> lock(m_mutex);
  std::stable_sort(m_meshes.begin(), sortedEnd, MeshDrawsBefore);
}

// Sets what is the same for all meshes of the frame, so Render calls it once, after Use and before
// its loop.
void MeshSet::SetFrameUniforms(const NQ::Camera& camera) {
  const NQ::Shader& shader = *m_meshShader;
  // The camera sits at the origin of view space, so the inverse view matrix turns that point into
  // the eye's position.
  const glm::vec4 eye = camera.GetInverseViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  const NQ::UniformInfo setTransform = shader.GetUniformLocation("u_meshSetTransform");
  const glm::mat4 world = GetWorldMatrix();
  if (setTransform.location != -1) glUniformMatrix4fv(setTransform.location, 1, GL_FALSE, &world[0][0]);
  const StateSync::WorldState* state = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  // While shared state is followed the cut distance comes from there, so that it agrees with the
  // other followers; otherwise the local setting applies.
  const float offset = IsFollowingSharedState() && state != nullptr
                           ? state->GetField<float>(StateSync::GlobalStateRecord::MeshCutDistance)
                           : ConfigManager::GetFloatVariable("surfaceCutOffset");
  BaseProject* project = Project();
  const ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  SetMeshSetUniform1f(shader, "u_cutOffset", offset * (transformation != nullptr ? transformation->GetScale() : 1.0f));
  const NQ::UniformInfo directions = shader.GetUniformLocation("u_planeDirections[0]");
  // All kMaxCutPlanes slots are uploaded, whatever the count, so both arrays must hold at least
  // that many entries. The count goes up separately below.
  if (directions.location != -1) glUniform4fv(directions.location, kMaxCutPlanes, &m_planeDirections[0][0]);
  const NQ::UniformInfo points = shader.GetUniformLocation("u_planePoints[0]");
  if (points.location != -1) glUniform4fv(points.location, kMaxCutPlanes, &m_planePoints[0][0]);
  const NQ::UniformInfo count = shader.GetUniformLocation("u_planeCount");
  if (count.location != -1) glUniform1i(count.location, m_planeCount);
  const int eyeLocation = shader.m_standard[NQ::Shader::U_EYE_POSITION].location;
  if (eyeLocation != -1) glUniform3f(eyeLocation, eye.x, eye.y, eye.z);
}

// False when the mesh is not drawn this frame.
bool MeshSet::SetMeshColor(const std::shared_ptr<SurfaceMesh>& mesh) {
  const NQ::Shader& shader = *m_meshShader;
  glm::vec4 color;
  // Review mode chooses meshes by the active tag and does not look at their visible flag.
  if (m_reviewMode) {
    if (!CarriesActiveTag(*mesh)) return false;
    color = ConfigManager::GetBoolVariable("colorMeshesByLabel") ? kLabelledReviewColor
                                                                 : glm::vec4(ReviewColor(mesh->GetName()), mesh->opacity);
    SetMeshSetUniform1f(shader, "u_colorScale", 1.0f);
  } else {
    if (m_showAll) mesh->SetVisible(true);
    if (!mesh->IsVisible()) return false;
    color = glm::vec4(mesh->colour, mesh->opacity);
    // The mesh's colour counts to 255 and is sent with a scale of 1/255, so 255 stands for 1.0;
    // the review colours above are already in that range and go with a scale of 1.
    SetMeshSetUniform1f(shader, "u_colorScale", 1.0f / 255.0f);
  }
  const int colorLocation = shader.m_standard[NQ::Shader::U_COLOR].location;
  if (colorLocation != -1) glUniform4f(colorLocation, color.r, color.g, color.b, color.a);
  return true;
}

// Draws the meshes in list order, which SortMeshes has arranged. It reads m_viewProjection without
// computing it, so DrawHighlighted has to run before it with the same camera.
void MeshSet::Render(const NQ::Camera& camera) {
  if (m_meshShader == nullptr || !m_meshShader->IsLinked()) return;
  glDisable(GL_BLEND);
  if (ConfigManager::GetBoolVariable("renderMeshBackFaces")) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
  m_meshShader->Use();
  SetFrameUniforms(camera);
  const Frustum frustum = BuildFrustum(m_viewProjection);
  // The shader takes these two switches inverted: a setting that is on sends 0.
  const float luminanceOff = ConfigManager::GetBoolVariable("meshTexLuminanceOn") ? 0.0f : 1.0f;
  const float specularOff = ConfigManager::GetBoolVariable("shinySurfaces") ? 0.0f : 1.0f;
  const size_t count = m_meshes.size();
  for (size_t i = 0; i < count; ++i) {
    const std::shared_ptr<SurfaceMesh> mesh = m_meshes[i];
    if (!MeshIsInFrustum(frustum, *mesh)) continue;
    const glm::mat4 model = GetMeshModelMatrix(mesh);
    SetMeshSetStandardMatrix(*m_meshShader, NQ::Shader::U_WVP, m_viewProjection * model);
    SetMeshSetStandardMatrix(*m_meshShader, NQ::Shader::U_W, model);
    if (!SetMeshColor(mesh)) continue;
    SetMeshSetUniform1f(*m_meshShader, "u_hasColor", mesh->HasColors() ? 1.0f : 0.0f);
    SetMeshSetUniform1f(*m_meshShader, "u_hasTexture", mesh->HasTextureCoordinates() ? 1.0f : 0.0f);
    SetMeshSetUniform1f(*m_meshShader, "u_texLuminanceOff", luminanceOff);
    SetMeshSetUniform1f(*m_meshShader, "u_specularOff", specularOff);
    if (mesh->opacity != 1.0f) {
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // With depth writes off, a translucent surface does not hide what is drawn after it.
      // Blending and this mask stay set until the resets after the loop; leaving the mask off
      // would also stop a later glClear from clearing depth.
      glDepthMask(GL_FALSE);
    }
    mesh->Draw(m_meshShader);
  }
  m_showAll = false;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void MeshSet::DrawHighlighted(const NQ::Camera& camera) {
  // Stored before the shader check, so that Render gets this frame's matrix even when there is no
  // usable highlight shader.
  m_viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
  if (m_highlightShader == nullptr || !m_highlightShader->IsLinked()) return;
  const Frustum frustum = BuildFrustum(m_viewProjection);
  GLint depthFunction = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  // Every fragment passes, so a highlighted mesh shows through whatever stands in front of it. The
  // previous function is saved above and put back at the end.
  glDepthFunc(GL_ALWAYS);
  m_highlightShader->Use();
  SetMeshSetUniform1f(*m_highlightShader, "u_instanced", 0.0f);
  MeshManager* manager = Manager();
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshes) {
    if (!mesh->IsHighlighted() || !MeshIsInFrustum(frustum, *mesh)) continue;
    const glm::mat4 model = GetMeshModelMatrix(mesh);
    SetMeshSetStandardMatrix(*m_highlightShader, NQ::Shader::U_WVP, m_viewProjection * model);
    SetMeshSetStandardMatrix(*m_highlightShader, NQ::Shader::U_W, model);
    SetMeshSetUniform4f(*m_highlightShader, "u_highlightColor", kMeshHighlightColor);
    SetMeshSetUniform1f(*m_highlightShader, "u_mode", 1.0f);
    mesh->Draw(m_highlightShader);
    if (manager != nullptr && manager->GetMeshOpacity(mesh) > 0.0f) {
      // This range maps every depth to 1.0, the far end. The second draw thus overwrites the
      // depths the first one left, so that later depth-tested drawing is not hidden behind the
      // highlight. The range must be restored before the next mesh, whose first draw needs real
      // depths.
      glDepthRange(1.0, 1.0);
      SetMeshSetUniform1f(*m_highlightShader, "u_mode", 0.0f);
      mesh->Draw(m_highlightShader);
      glDepthRange(0.0, 1.0);
    }
  }
  glDepthFunc(static_cast<GLenum>(depthFunction));
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}
