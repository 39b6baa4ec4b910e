/*
 * Loads a sphere model once and draws it at many places with one instanced draw. AddSphere puts
 * the matrix in a vector here and the colour in the model's render proxy; Draw uploads both to the
 * mesh and leaves them queued, so a second eye can draw the same spheres. Clear empties both. A
 * null m_proxy marks a failed load, and the methods that touch the proxy then return early.
 */
#include "scene/primativemeshrenderer.h"

#include <epoxy/gl.h>

#include "core.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqscene/nqimesh.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"

namespace {
constexpr const char* kSphereNode = "Sphere";
// Texture units the mesh fills with the instance colours and matrices.
constexpr int kColourUnit = 0;
constexpr int kMatrixUnit = 1;
}  // namespace

// Reads the factory and the camera from `core` at once, so it must not be null.
PrimativeMeshRenderer::PrimativeMeshRenderer(Core* core)
    : PrimativeMeshRenderer(core->GetMaterialFactory(), core->GetCamera()) {}

PrimativeMeshRenderer::PrimativeMeshRenderer(NQ::IMaterialFactory* materials, const NQ::Camera* camera,
                                             const char* modelFile)
    : m_camera(camera) {
  NQ::Scene scene;
  scene.SetMaterialFactory(materials);
  m_root.reset(scene.Load(modelFile, true));
  if (m_root == nullptr) {
    LOG_ERROR("PrimativeMeshRenderer: cannot load the sphere model %s", modelFile);
    return;
  }
  m_root->UploadMeshes(true);
  m_sphere = m_root->FindByName(kSphereNode);
  // Both lists are read with front() below, so an empty one counts as a failed load. m_proxy is
  // still null at this point and stays so.
  if (m_sphere == nullptr || m_sphere->m_renderProxies.empty() || m_sphere->m_localTransforms.empty()) {
    LOG_ERROR("PrimativeMeshRenderer: %s has no drawable node \"%s\"", modelFile, kSphereNode);
    m_sphere = nullptr;
    return;
  }
  // A second matrix marks the node as instanced: its proxies then leave
  // the mesh's instance data to this renderer.
  m_sphere->m_localTransforms.push_back(m_sphere->m_localTransforms.front());
  m_sphere->MarkDirty();
  m_proxy = &m_sphere->m_renderProxies.front();
  m_proxy->ClearInstanceColors();
  m_shader = NQ::ShaderManager::GetInstance().GetShader("InstancedSphere.fs", "InstancedSphere.vs", "");
}

PrimativeMeshRenderer::~PrimativeMeshRenderer() = default;

// The n-th matrix belongs to the n-th colour. Both lists have to grow and be cleared together,
// because Draw uses the number of matrices as the count for both.
void PrimativeMeshRenderer::AddSphere(const glm::mat4& transform, const glm::vec4& colour) {
  if (m_proxy == nullptr) return;
  m_transforms.push_back(transform);
  m_proxy->AddInstanceColor(colour);
}

void PrimativeMeshRenderer::Clear() {
  m_transforms.clear();
  if (m_proxy != nullptr) m_proxy->ClearInstanceColors();
}

void PrimativeMeshRenderer::Draw(NQ::RenderQueue& queue) {
  if (m_proxy == nullptr || m_shader == nullptr || m_camera == nullptr || !m_root->m_visible) return;
  const int count = static_cast<int>(m_transforms.size());
  if (count == 0) return;
  const std::shared_ptr<NQ::IMesh>& mesh = m_proxy->GetMesh();
  if (mesh == nullptr) return;
  m_instanceColours = m_proxy->GetColors();
  const glm::mat4& sphere = m_sphere->m_localTransforms.front();
  m_instanceMatrices.clear();
  // The node's own matrix applies first, then the caller's, so any scale or offset built into the
  // model is kept under the caller's placement.
  for (const glm::mat4& transform : m_transforms) m_instanceMatrices.push_back(transform * sphere);
  mesh->SetInstanceCount(count);
  mesh->SetInstanceColors(m_instanceColours.data());
  mesh->UploadInstanceColors();
  mesh->SetInstanceMatrices(m_instanceMatrices.data());
  mesh->UploadInstanceMatrices();

  // glUniform1i writes to the program in use, so the shader must be current before the two texture
  // units are set.
  m_shader->Use();
  glUniform1i(m_shader->GetUniformLocation("u_color_tbo").location, kColourUnit);
  glUniform1i(m_shader->GetUniformLocation("u_model_matrix_tbo").location, kMatrixUnit);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  queue.AddNode(*m_sphere);
  queue.DrawWithShader(*m_camera, m_shader, true);
  glDisable(GL_BLEND);
}
