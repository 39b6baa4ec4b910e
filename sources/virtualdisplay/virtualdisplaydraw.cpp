// Drawing the display's views as panels in the room, and the radial
// menus' section markers.
#include <epoxy/gl.h>

#include <algorithm>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "misc/constants.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqrender/renderstats.h"
#include "nqframework/nqshader/nqshader.h"
#include "scene/primativemeshrenderer.h"
#include "virtualdisplay/radialsection.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// Alpha takes part in the marker colours as well: the highlighted one is both bluer and more
// opaque (0.4) than the plain one (0.275).
const glm::vec4 kHighlightedMarker(0.3f, 0.61f, 0.74f, 0.4f);
const glm::vec4 kPlainMarker(0.235f, 0.235f, 0.235f, 0.275f);
constexpr int kRadialSections = 8;
// Measured in the section frame, so the frame's scale applies to it: at growth 0.5 a marker stands
// half as far from the centre as when fully grown.
constexpr float kMarkerDistance = 0.1f;

glm::mat4 Scale(float factor) { return glm::scale(glm::mat4(1.0f), glm::vec3(factor)); }

// The radial frame turned so that its section directions (x right, z up)
// lie in the radial menu's plane, without its translation.
glm::mat4 SectionFrame(glm::mat4 radial) {
  // Zeroing the whole fourth column clears w too, so the result is a purely linear matrix. It can
  // turn directions but cannot place a point; QueueMarkers adds the radial centre itself.
  radial[3] = glm::vec4(0.0f);
  // A quarter turn about x takes z to -y, so a section direction (0, 0, 1) comes out along the
  // radial frame's -y axis, and x is unchanged.
  return radial * glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
}

// Which sections a marker view highlights besides the selected one: the
// diagonals below light the section under them, those above the one over
// them.
bool MarkerViewHighlights(int section, int selected) {
  if (section == selected) return true;
  // With 6 selected, sections 6 and 1 are highlighted; with 1 selected, only 1 itself is, as the
  // pairing works one way.
  if (section == 0) return selected == 4 || selected == 5;
  if (section == 1) return selected == 6 || selected == 7;
  return false;
}

}  // namespace

// Refreshes the frames that the rest of Draw reads, so it has to run before the first panel is
// placed. A frame whose source is missing keeps its last value.
void VirtualDisplay::PrepareFrames() {
  NQ::VRWorldTransform* world = m_core != nullptr ? m_core->GetVRWorldTransform() : nullptr;
  if (m_right != nullptr && m_left != nullptr && world != nullptr) {
    m_wrist = world->TransformPose(m_right->GetOrientation(), m_right->GetPosition());
  }
  // The handle stands at D x offset, so multiplying by the inverse offset on the right gives D
  // back. The inverse has to be kept in step with the offset, or the display would shift at each
  // Draw.
  if (m_handle != nullptr) m_display = m_handle->GetWorldTransform() * m_inverseHandleOffset;
  m_sectionFrameRight = SectionFrame(m_radialRight.frame);
  m_sectionFrameLeft = SectionFrame(m_radialLeft.frame);
}

void VirtualDisplay::SetColor(const glm::vec4& colour) const {
  // glUniform calls act on the program in use, so the panel program must be current here. A
  // location of -1 means that the program has no such uniform.
  const GLint location = m_panelProgram->m_standard[NQ::Shader::U_COLOR].location;
  if (location != -1) glUniform4fv(location, 1, glm::value_ptr(colour));
}

// Relies on Draw having bound the panel program, the grid buffers and the UV attribute. The one
// grid serves every panel: the radius, half height and half angle arrive as uniforms, so only
// these and the texture differ between calls.
void VirtualDisplay::DrawPanel(int view, const glm::mat4& world, glm::vec2 size, float angle) {
  const NQ::Shader& program = *m_panelProgram;
  const glm::mat4 wvp = m_viewProjection * world;
  if (GLint location = program.m_standard[NQ::Shader::U_WVP].location; location != -1) {
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(wvp));
  }
  if (GLint location = program.m_standard[NQ::Shader::U_TEXTURE].location; location != -1) glUniform1i(location, 0);
  if (m_sizeLocation != -1) glUniform2f(m_sizeLocation, size.x, size.y);
  if (m_angleLocation != -1) glUniform1f(m_angleLocation, angle);
  m_surfaces[static_cast<size_t>(view)].BindTexture(0);
  // With an element buffer bound, the null pointer means offset 0 into that buffer.
  glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
  RenderStats& stats = RenderStats::GetInstance();
  stats.AddDrawCall();
  stats.AddTriangles(m_indexCount / 3);
}

void VirtualDisplay::Draw(NQ::Camera* camera, bool menuOpen, bool noStencil) {
  // Returning here also skips PrepareFrames, so without GL a moved handle is not carried over to
  // the display frame by Draw.
  if (!m_hasGL || camera == nullptr || m_panelProgram == nullptr) return;
  PrepareFrames();
  // Read once, so that views 0 to 5 share one alpha even if the clock advances while they are
  // drawn.
  const float fade = GetFadeAlpha();
  m_viewProjection = camera->GetProjectionMatrix() * camera->GetViewMatrix();
  m_panelProgram->Use();
  // The back faces of the panels are to be drawn as well; culling is turned on again at the end.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  const GLint uv = m_panelProgram->m_standard[NQ::Shader::A_UV].location;
  if (uv != -1) {
    glEnableVertexAttribArray(static_cast<GLuint>(uv));
    glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  }
  // DrawHandViews leaves this uniform at 1 and uniforms keep their value between frames, so it
  // must be cleared before the flat-flagged panels are drawn.
  if (m_curvedLocation != -1) glUniform1i(m_curvedLocation, 0);
  if (!noStencil) {
    // The three panels that follow pass everywhere with reference value 1. Neither the stencil
    // test nor the stencil operation is set here; both are as the caller left them.
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilMask(0xFF);
  }
  const float brightness = ConfigManager::GetFloatVariable("menuBrightness");
  // Brightness scales the colour only. Alpha stays 1, so the prompt, podium and tool list take no
  // part in the fade.
  SetColor(glm::vec4(brightness, brightness, brightness, 1.0f));
  const float r = m_size.x;
  if (!IsViewHidden(kPrompt) && !m_promptReplacementPending) {
    DrawPanel(kPrompt, GetViewTransform(kPrompt), {r, m_promptHeight}, Constants::confirmationPromptWidthMul * m_angle);
  }
  if (!IsViewHidden(kViewerPodium)) {
    DrawPanel(kViewerPodium, GetViewTransform(kViewerPodium), {r, Constants::viewerPodiumHeight},
              Constants::viewerPodiumWidthMul * m_angle);
  }
  const bool toolBarsLocked = IsViewLocked(kRightToolBar) || IsViewLocked(kLeftToolBar) ||
                              IsViewLocked(kRightToolMenu) || IsViewLocked(kLeftToolMenu);
  if (!IsViewHidden(kToolList) && (menuOpen || toolBarsLocked)) {
    DrawPanel(kToolList, GetViewTransform(kToolList), {r, Constants::toolmenuHeightNormal},
              Constants::toolmenuWidthMulNormal * 1.3f * m_angle);
  }
  if (!noStencil) {
    // From here on nothing writes the stencil, and pixels holding 1 are rejected. This is why the
    // prompt, podium and tool list have to be drawn first.
    glStencilMask(0);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
  }
  DrawMenuViews(menuOpen, ConfigManager::GetFloatVariable("menuBrightness"), fade);
  DrawHandViews();
  if (uv != -1) glDisableVertexAttribArray(static_cast<GLuint>(uv));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // These are fixed values, not the ones found on entry: a caller that had blending on or culling
  // off must set that again. The blend function and the current program are left changed.
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  if (!noStencil) {
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
  }
}

// Views 0 to 5 fade; the tool bars and tool menus of a side show while
// the menu is closed when one of them is locked.
void VirtualDisplay::DrawMenuViews(bool menuOpen, float brightness, float fade) {
  SetColor(glm::vec4(brightness, brightness, brightness, fade));
  const float r = m_size.x;
  if (menuOpen) {
    if (!IsViewHidden(kMenuView)) DrawPanel(kMenuView, GetViewTransform(kMenuView), m_size, m_angle);
    if (!IsViewHidden(kNavigationBar)) {
      DrawPanel(kNavigationBar, GetViewTransform(kNavigationBar), {r, Constants::navigationBarHeight},
                Constants::navigationBarWidthMul * m_angle);
    }
  }
  const glm::vec2 menuSize(r, Constants::toolmenuHeightNormal);
  const glm::vec2 barSize(r, Constants::toolbarHeight);
  const float menuAngle = Constants::toolmenuWidthMulNormal * m_angle;
  const float barAngle = Constants::toolbarWidthMul * m_angle;
  for (const auto& [menu, bar] : {std::pair{kRightToolMenu, kRightToolBar}, std::pair{kLeftToolMenu, kLeftToolBar}}) {
    // One lock brings up the whole side: with the menu closed and only the right tool bar locked,
    // the right tool menu is drawn too unless hidden, and the left side is skipped.
    if (!menuOpen && !IsViewLocked(menu) && !IsViewLocked(bar)) continue;
    if (!IsViewHidden(menu)) DrawPanel(menu, GetViewTransform(menu), menuSize, menuAngle);
    if (!IsViewHidden(bar)) DrawPanel(bar, GetViewTransform(bar), barSize, barAngle);
  }
  if (!IsViewHidden(kWristMenu) && m_right != nullptr && m_left != nullptr) {
    // The colour set above carries the fade; the wrist menu does not fade, so alpha goes back to 1
    // first.
    SetColor(glm::vec4(brightness, brightness, brightness, 1.0f));
    DrawPanel(kWristMenu, GetViewTransform(kWristMenu), m_wristSize, m_wristAngle);
  }
}

// The radial menus (each with its markers) of the hands present, then the
// marker views of each.
void VirtualDisplay::DrawHandViews() {
  if (m_curvedLocation != -1) glUniform1i(m_curvedLocation, 1);
  if (m_left != nullptr) DrawRadial(kLeftRadial, false);
  if (m_right != nullptr) DrawRadial(kRightRadial, true);
  if (m_left != nullptr && !IsViewHidden(kLeftMarkers)) {
    QueueMarkers(m_radialLeft, GrownSectionFrame(false), 1.1f, true);
  }
  if (m_right != nullptr && !IsViewHidden(kRightMarkers)) {
    QueueMarkers(m_radialRight, GrownSectionFrame(true), 1.25f, true);
  }
}

// A hand's section frame at the growth of its radial menu: the menu and
// its markers grow from nothing after StartScaleTimer.
glm::mat4 VirtualDisplay::GrownSectionFrame(bool rightHand) const {
  // The scale is on the right, so it acts in section coordinates and shrinks marker size and
  // distance alike. The frame has no translation, so nothing drifts as it grows.
  return (rightHand ? m_sectionFrameRight : m_sectionFrameLeft) * Scale(GetRadialGrowth(rightHand));
}

void VirtualDisplay::DrawRadial(int view, bool rightHand) {
  if (IsViewHidden(view)) return;
  const Radial& radial = rightHand ? m_radialRight : m_radialLeft;
  // Plain opaque white: neither the menu brightness nor the fade reaches the radial menus.
  SetColor(glm::vec4(1.0f));
  // The placement is applied first, then the scale, then the hand's frame, so the placement's own
  // offset shrinks with the panel. At growth 0.5 the factor is 0.325.
  DrawPanel(view, radial.frame * Scale(0.65f * GetRadialGrowth(rightHand)) * m_placements[static_cast<size_t>(view)],
            Constants::radialmenu_size, Constants::radialmenu_max_angle);
  QueueMarkers(radial, GrownSectionFrame(rightHand), 1.1f, false);
}

void VirtualDisplay::QueueMarkers(const Radial& radial, const glm::mat4& sectionFrame, float selectedScale,
                                  bool markerView) const {
  PrimativeMeshRenderer* spheres = m_core != nullptr ? m_core->GetInstancedMeshRenderer() : nullptr;
  if (spheres == nullptr) return;
  const glm::vec3 centre(radial.frame[3]);
  for (int section = 0; section < kRadialSections; ++section) {
    // Bit n stands for section n: a mask of 5 queues sections 0 and 2 only.
    if ((radial.activeSections & (1u << section)) == 0) continue;
    const float scale = section == radial.selected ? selectedScale : 1.0f;
    glm::mat4 marker(sectionFrame[0] * scale, sectionFrame[1] * scale, sectionFrame[2] * scale, glm::vec4(0.0f));
    // With w = 0 the frame only turns and scales the direction. The selected marker's extra scale
    // is left out here, so it gets larger without moving outwards.
    const glm::vec3 at =
        centre + glm::vec3(sectionFrame * glm::vec4(kMarkerDistance * GetRadialSectionDirection(section), 0.0f));
    marker[3] = glm::vec4(at, 1.0f);
    const bool highlighted = markerView ? MarkerViewHighlights(section, radial.selected) : section == radial.selected;
    spheres->AddSphere(marker, highlighted ? kHighlightedMarker : kPlainMarker);
  }
}
