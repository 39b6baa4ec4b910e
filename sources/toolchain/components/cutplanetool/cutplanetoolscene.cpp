/*
 * Feeds thumb touches into a wrapping touchpad dial and draws a square cut of the volume as a
 * textured patch. Touch events set or clear the dial's touching flag; Update then turns the dial
 * and shifts its step into a current and previous pair that readers can compare. RenderSlicePatch
 * does not use the dial: it places the square with the project's transform, copies the octree's
 * slice image into the scene's own framebuffer and hands that texture to the data slice renderer.
 */
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"

#include <epoxy/gl.h>

#include <vector>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/handsettings.h"
#include "toolchain/tool.h"

namespace {

constexpr float kPatchTouchCentre = 0.001f;
// Half the thickness of the rendered slice, as a fraction of the patch.
constexpr float kPatchSliceDepth = 0.01f;

}  // namespace

bool CutPlaneToolScene::SlabClippingOn() const { return GetHandBoolSetting("useSlabClipping", GetTool()->GetIsRight()); }

void CutPlaneToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_dial.steps = kDialSteps;
  m_dial.wrap = true;
  m_dial.inertia = true;
  m_dial.touching = false;
  m_dial.velocity = 0.0f;
  m_currentStep = m_previousStep = m_dial.currentStep;
  if (HasCurrentGLContext()) m_patchTarget.Init(kPatchPixels, kPatchPixels, false, true, true, false);
}

bool CutPlaneToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                      NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  if (!SlabClippingOn()) return false;
  if (button == NQ::VR::IController::Touchpad && controller) {
    m_dial.touching = true;
    const std::vector<glm::vec2>& axes = controller->GetAxes();
    glm::vec2 direction = axes.empty() ? glm::vec2(0.0f) : axes.front();
    // A thumb at the very centre gives a vector too short to normalize; keeping it as it is avoids
    // dividing by a zero length.
    if (glm::length(direction) > kPatchTouchCentre) direction = glm::normalize(direction);
    m_dial.lastDirection = direction;
  }
  return true;
}

bool CutPlaneToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                        NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  // Cleared whatever the clipping setting is, so switching clipping off under a resting thumb does
  // not leave the dial marked as touched.
  if (button == NQ::VR::IController::Touchpad) m_dial.touching = false;
  return SlabClippingOn();
}

void CutPlaneToolScene::Update(float seconds) {
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  m_previousStep = m_currentStep;
  m_currentStep = m_dial.currentStep;
}

void CutPlaneToolScene::RenderSlicePatch(const glm::vec3& centre, const glm::mat4& frame, float patchSize) {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr || project->GetTransformation() == nullptr || project->GetDataSliceRenderer() == nullptr ||
      !HasCurrentGLContext())
    return;
  // Init skips the framebuffer when no GL context is current, so it is then made here on first
  // use.
  if (m_patchTarget.GetId() == 0) m_patchTarget.Init(kPatchPixels, kPatchPixels, false, true, true, false);
  const glm::mat4 model = project->GetTransformation()->GetCorrectedTransform();
  const auto corner = [&](const glm::vec3& v) {
    // The w of 0 lets the frame rotate the offset but not shift it. With an identity frame,
    // patchSize 0.2 and v (0.5, 0, 0), the point is centre + (0.1, 0, 0) before the model
    // transform.
    return glm::vec3(model * glm::vec4(centre + patchSize * glm::vec3(frame * glm::vec4(v, 0.0f)), 1.0f));
  };
  DataSliceRenderer& slices = *project->GetDataSliceRenderer();
  for (const glm::vec3& v : {glm::vec3(-0.5f, 0.0f, 0.5f), glm::vec3(0.5f, 0.0f, 0.5f), glm::vec3(-0.5f, 0.0f, -0.5f)})
    slices.AddVertex(corner(v), 0.0f, glm::ivec4(0));
  const glm::vec3 origin(model * glm::vec4(centre, 1.0f));
  // The columns are half edges from the patch centre, so the inverse passed to RenderSlice takes
  // the middle of the +x edge to (1, 0, 0) and the square to -1 to 1. The depth column must not be
  // zero, or the matrix would have no inverse.
  const glm::mat4 sliceFrame(glm::vec4(corner(glm::vec3(0.5f, 0.0f, 0.0f)) - origin, 0.0f),
                             glm::vec4(corner(glm::vec3(0.0f, 0.0f, -0.5f)) - origin, 0.0f),
                             glm::vec4(corner(glm::vec3(0.0f, kPatchSliceDepth, 0.0f)) - origin, 0.0f),
                             glm::vec4(origin, 1.0f));
  GLint drawBinding = 0;
  GLint readBinding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  // With the brightness: the data slice renderer shows the image as it is.
  NQ::FBO* const image = project->GetOctree()->RenderSlice(glm::inverse(sliceFrame), glm::mat4(1.0f), true);
  if (image != nullptr) {
    image->BindRead();
    m_patchTarget.BindDraw();
    glBlitFramebuffer(0, 0, kPatchPixels, kPatchPixels, 0, 0, kPatchPixels, kPatchPixels, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // GL_FRAMEBUFFER sets both the draw and the read binding, so the separate read binding has to be
  // restored after it.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
  slices.SetSliceTexture(m_patchTarget.GetColorTexture());
  slices.EndSlices();
}
