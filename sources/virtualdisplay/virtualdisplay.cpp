// The display's views, their surfaces and placements, and its per-frame
// placement and animation.
#include "virtualdisplay/virtualdisplay.h"

#include <epoxy/gl.h>

#include <cmath>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "menustates/menustatemachine.h"
#include "misc/constants.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "taskmanager/taskmanager.h"

namespace {

// Surface sizes in pixels start from this height: the panel's width follows from its aspect, and
// the widths of most other panels are shares of that width.
constexpr int kMenuPanelHeightPx = 1024;
// The display's origin is put this far ahead of the eye and this much
// below it.
constexpr float kResetDistance = 1.25f;
constexpr float kResetDrop = 0.1f;
const glm::vec3 kUp(0.0f, 0.0f, 1.0f);

glm::mat4 Translate(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 RotateX(float angle) { return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::mat4 RotateY(float angle) { return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 1.0f, 0.0f)); }
// The lower panels lean back towards the viewer.
glm::mat4 Tilt() { return glm::rotate(glm::mat4(1.0f), 0.2f, glm::vec3(-1.0f, 0.0f, 0.0f)); }

// Tool menus stand beside the menu panel, turned towards the viewer.
constexpr float kToolMenuSideShare = 0.7017544f;
constexpr float kToolMenuForward = 0.225f;
constexpr float kToolBarSideShare = 0.6825938f;
constexpr float kToolBarForward = 0.25f;

// The pose of a fully open tool menu in the display's frame. Left and right mirror each other: the
// sideways offset and the turn about y both change sign. ToolMenuPlacement adds the opening
// animation to it, and the tool list uses it as it is.
glm::mat4 ToolMenuRest(glm::vec2 size, bool left) {
  const float side = left ? -1.0f : 1.0f;
  return Translate(side * kToolMenuSideShare * size.x, 0.0f, kToolMenuForward) *
         RotateY(-side * Constants::toolmenuAngle);
}

// The share of the menu panel's half angle each of views 1 to 8 spans and
// its half height (view 7's comes from the prompt height).
struct PanelShare {
  float width;
  float halfHeight;
};

// ResetSize calls this for kNavigationBar to kToolList. The prompt's height comes in as an
// argument because SetPromptHeight can change it at run time, while the other heights are
// constants.
PanelShare ShareOf(int view, float promptHeight) {
  switch (view) {
    case VirtualDisplay::kNavigationBar:
      return {Constants::navigationBarWidthMul, Constants::navigationBarHeight};
    case VirtualDisplay::kRightToolBar:
    case VirtualDisplay::kLeftToolBar:
      return {Constants::toolbarWidthMul, Constants::toolbarHeight};
    case VirtualDisplay::kRightToolMenu:
    case VirtualDisplay::kLeftToolMenu:
      return {Constants::toolmenuWidthMulNormal, Constants::toolmenuHeightNormal};
    case VirtualDisplay::kViewerPodium:
      return {Constants::viewerPodiumWidthMul, Constants::viewerPodiumHeight};
    case VirtualDisplay::kPrompt:
      return {Constants::confirmationPromptWidthMul, promptHeight};
    case VirtualDisplay::kToolList:
      return {Constants::toolmenuWidthMulNormal * 1.3f, Constants::toolmenuHeightNormal};
    default:
      return {1.0f, 1.0f};
  }
}

bool IsToolMenuSized(int view) {
  return view == VirtualDisplay::kRightToolMenu || view == VirtualDisplay::kLeftToolMenu ||
         view == VirtualDisplay::kToolList;
}

}  // namespace

// m_self is a shared cell holding this object's address. Queued completions keep only a weak
// pointer to it, so they can tell whether the display still exists.
VirtualDisplay::VirtualDisplay() : m_self(std::make_shared<VirtualDisplay*>(this)) {
  // Views from kPrompt onwards start hidden and appear only once something shows them; the views
  // before it keep their default state.
  for (int view = kPrompt; view < kViewCount; ++view) m_views[static_cast<size_t>(view)].hidden = true;
  m_placements.fill(glm::mat4(1.0f));
}

VirtualDisplay::~VirtualDisplay() {
  *m_self = nullptr;
  // Deleting GL buffers needs a current context, so without one the names are left alone. A name
  // of 0 means that BuildGrid never ran.
  if (!m_hasGL || !HasCurrentGLContext()) return;
  if (m_vertexBuffer != 0) glDeleteBuffers(1, &m_vertexBuffer);
  if (m_indexBuffer != 0) glDeleteBuffers(1, &m_indexBuffer);
}

// The order matters: the wrist and radial aspects go in first because ResetSize derives surfaces
// from them, and BuildPlacements comes after ResetSize because the tool menus' pivots use the
// aspects computed there. Without a GL context the sizes and placements are still complete, and
// only shaders, textures and buffers are skipped.
void VirtualDisplay::Init(Core* core, NQ::IMaterialFactory*, int columns, int rows, glm::vec2 size, float angle,
                          glm::ivec2) {
  m_core = core;
  m_size = size;
  m_angle = angle;
  m_wristSize = Constants::wristmenu_size;
  m_wristAngle = Constants::wristmenu_max_angle;
  m_views[kWristMenu].aspect = Constants::wristmenu_max_aspect;
  m_views[kLeftRadial].aspect = Constants::radialmenu_max_aspect;
  m_views[kRightRadial].aspect = Constants::radialmenu_max_aspect;
  m_captured = {-1, -1};
  for (int view = 0; view < kViewCount; ++view) {
    m_views[static_cast<size_t>(view)].locked = false;
    m_cursors[static_cast<size_t>(view)] = {};
  }
  // Has to be known before ResetSize, whose MakeSurface calls do nothing while it is false.
  m_hasGL = HasCurrentGLContext();
  ResetSize();
  m_dpi = glm::ivec2(72, 72);
  // The display is not placed here; the first Update puts it in front of the camera.
  m_resetRequested = true;
  BuildPlacements();
  if (!m_hasGL) return;
  NQ::ShaderManager& shaders = NQ::ShaderManager::GetInstance();
  m_panelProgram = shaders.GetShader("VirtualDisplay.fs", "VirtualDisplayCurved.vs", "");
  m_cursorProgram = shaders.GetShader("SpriteTextured.fs", "SpriteTextured.vs", "");
  m_sizeLocation = m_panelProgram->GetUniformLocation("u_size").location;
  m_angleLocation = m_panelProgram->GetUniformLocation("u_angle").location;
  m_curvedLocation = m_panelProgram->GetUniformLocation("u_curved").location;
  m_quad = std::make_unique<NQ::GeneratedMesh>();
  m_quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  m_cursorTexture = NQ::TextureManager::GetInstance().GetTexture("LaserPointer.pvr", false);
  BuildGrid(columns, rows);
}

// Builds a flat grid over the unit square, two floats per vertex, row by row. Three columns and
// two rows give 6 vertices with x at 0, 0.5 and 1, and 2 cells with 12 indices.
void VirtualDisplay::BuildGrid(int columns, int rows) {
  // Fewer than two columns or rows would divide by zero below and leave no cell to draw.
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  std::vector<float> vertices;
  for (int k = 0; k < rows; ++k) {
    for (int l = 0; l < columns; ++l) {
      vertices.push_back(static_cast<float>(l) / static_cast<float>(columns - 1));
      vertices.push_back(static_cast<float>(k) / static_cast<float>(rows - 1));
    }
  }
  std::vector<uint32_t> indices;
  for (int k = 0; k + 1 < rows; ++k) {
    for (int l = 0; l + 1 < columns; ++l) {
      const auto n = static_cast<uint32_t>(k * columns + l);
      const auto c = static_cast<uint32_t>(columns);
      // Each cell is two triangles wound the same way. With three columns, cell 0 becomes 0, 1, 3
      // and 1, 4, 3.
      indices.insert(indices.end(), {n, n + 1, n + c, n + 1, n + c + 1, n + c});
    }
  }
  m_indexCount = static_cast<int32_t>(indices.size());
  glGenBuffers(1, &m_vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &m_indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Computes each panel's pose relative to the frame that GetViewTransform puts in front of it. It
// reads m_size, the view aspects and the tool menus' progress, so those must be set beforehand.
void VirtualDisplay::BuildPlacements() {
  const glm::vec2 s = m_size;
  m_placements[kMenuView] = glm::mat4(1.0f);
  // A panel's half height plus a gap is taken off the menu panel's lower edge at -s.y, so before
  // the tilt the bar's upper edge sits 0.05 below the panel.
  m_placements[kNavigationBar] = Translate(0.0f, -s.y - (Constants::navigationBarHeight + 0.05f), 0.05f) * Tilt();
  const float toolBarDrop = -s.y - (Constants::toolbarHeight + 0.03f);
  m_placements[kRightToolBar] = Translate(kToolBarSideShare * s.x, toolBarDrop, kToolBarForward) *
                                RotateY(-Constants::toolmenuAngle) * Tilt();
  m_placements[kLeftToolBar] = Translate(-kToolBarSideShare * s.x, toolBarDrop, kToolBarForward) *
                               RotateY(Constants::toolmenuAngle) * Tilt();
  m_placements[kRightToolMenu] = ToolMenuPlacement(m_rightMenu, kRightToolMenu, false);
  m_placements[kLeftToolMenu] = ToolMenuPlacement(m_leftMenu, kLeftToolMenu, true);
  // Both possible poses of the tool list are kept ready; SetToolListPrimary copies one of them
  // into the placement.
  m_toolListPrimary = ToolMenuRest(s, false);
  m_toolListSecondary = ToolMenuRest(s, true);
  m_placements[kViewerPodium] = Translate(0.0f, -s.y - (Constants::viewerPodiumHeight + 0.25f), 0.05f) * Tilt();
  m_placements[kPrompt] = Translate(0.0f, 0.05f, 0.05f);
  m_placements[kWristMenu] = RotateX(-glm::half_pi<float>()) * glm::translate(glm::mat4(1.0f), Constants::wristmenu_offset);
  // Both hands share one placement, since the difference between them lies in the frames given to
  // SetRadialTransform.
  const glm::mat4 radial = glm::translate(glm::mat4(1.0f), Constants::radialmenu_offset) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
  m_placements[kLeftRadial] = radial;
  m_placements[kRightRadial] = radial;
  // The handle sits 0.12 below the panel's lower edge and 0.9 behind it, tilted by 7.5 degrees and
  // turned half round. The inverse leads from a handle's transform back to the display's frame.
  m_handleOffset = Translate(0.0f, -s.y - 0.12f, -0.9f) * RotateX(-0.1308997f) * RotateY(glm::pi<float>());
  m_inverseHandleOffset = glm::inverse(m_handleOffset);
}

int VirtualDisplay::MenuPanelWidth() const {
  return static_cast<int>(static_cast<float>(kMenuPanelHeightPx) * m_views[kMenuView].aspect);
}

// Derives the aspects of the menu panel and views 1 to 8, then the pixel sizes of the surfaces,
// and recreates the surfaces. The menu panel's aspect has to come first because MenuPanelWidth
// reads it. The wrist and radial aspects are only read here, so they must already be set.
void VirtualDisplay::ResetSize() {
  const float arc = m_size.x * m_angle;
  m_views[kMenuView].aspect = arc / m_size.y;
  for (int view = kNavigationBar; view <= kToolList; ++view) {
    const PanelShare share = ShareOf(view, m_promptHeight);
    m_views[static_cast<size_t>(view)].aspect = share.width * m_size.x * m_angle / share.halfHeight;
  }
  const int menuWidth = MenuPanelWidth();
  m_views[kMenuView].surface = glm::ivec2(menuWidth, kMenuPanelHeightPx);
  // Tool menus get their own pixel height instead of a share of the panel's width: if the normal
  // height were a quarter of the dedicated one, the root would be 0.5 and the surface 512 pixels
  // high.
  const int toolMenuHeight = static_cast<int>(
      static_cast<float>(kMenuPanelHeightPx) *
      std::sqrt(Constants::toolmenuHeightNormal / Constants::toolmenuHeightDedicated));
  for (int view = kNavigationBar; view <= kToolList; ++view) {
    ViewState& state = m_views[static_cast<size_t>(view)];
    if (IsToolMenuSized(view)) {
      state.surface = glm::ivec2(static_cast<int>(static_cast<float>(toolMenuHeight) * state.aspect), toolMenuHeight);
      continue;
    }
    // The width is the view's share of the panel's pixels, so text keeps the same horizontal
    // density on both. With a panel 2048 wide, a share of 0.5 and an aspect of 2 give 1024 by 512.
    const float width = ShareOf(view, m_promptHeight).width * static_cast<float>(menuWidth);
    state.surface = glm::ivec2(static_cast<int>(width), static_cast<int>(width / state.aspect));
  }
  const auto wristHeight = static_cast<float>(Constants::wristmenu_texture_height);
  m_views[kWristMenu].surface =
      glm::ivec2(static_cast<int>(wristHeight * m_views[kWristMenu].aspect), Constants::wristmenu_texture_height);
  for (int view : {kLeftRadial, kRightRadial}) {
    m_views[static_cast<size_t>(view)].surface =
        glm::ivec2(Constants::radialmenu_texture_height, Constants::radialmenu_texture_height);
  }
  // Views after kRightRadial get no surface here, which is why Bind turns them away.
  for (int view = kMenuView; view <= kRightRadial; ++view) MakeSurface(view, view == kMenuView);
}

// Reads the view's stored pixel size, so that has to be updated before the call. Without GL it
// returns at once, and the size calculations work all the same.
void VirtualDisplay::MakeSurface(int view, bool menuPanel) {
  if (!m_hasGL) return;
  const glm::ivec2 size = m_views[static_cast<size_t>(view)].surface;
  // The menu panel is drawn with depth and shown in sRGB; the other
  // surfaces hold GUI colours as they are.
  m_surfaces[static_cast<size_t>(view)].Init(size.x, size.y, menuPanel, true, true, menuPanel);
}

// The wrist menu is widest at 1, with its four channels: a host's channel
// count past them would ask for a surface no GL makes.
void VirtualDisplay::ChangeWristMenuWidthHeight(float factor) {
  // Written as a negation so that NaN, which fails every comparison, is rejected along with zero
  // and negative factors.
  if (!(factor > 0.0f)) {
    LOG_WARNING("The wrist menu's width factor %g is not above 0; the menu keeps its width.", factor);
    return;
  }
  if (factor > 1.0f) {
    LOG_WARNING("The wrist menu's width factor %g is past 1, its widest; it takes 1.", factor);
    factor = 1.0f;
  }
  // Scales the constants rather than the current values, so repeated calls don't add up: 0.5
  // followed by 1 restores the full width.
  m_views[kWristMenu].aspect = Constants::wristmenu_max_aspect * factor;
  m_wristAngle = Constants::wristmenu_max_angle * factor;
  m_wristSize = Constants::wristmenu_size;
  const float width = Constants::wristmenu_max_aspect * factor * static_cast<float>(Constants::wristmenu_texture_height);
  m_views[kWristMenu].surface = glm::ivec2(static_cast<int>(width), Constants::wristmenu_texture_height);
  MakeSurface(kWristMenu, false);
}

// The height must be above zero, as the aspect divides by it. The pixel width stays fixed and the
// rows follow the height, so half the height gives about half the rows. Storing m_promptHeight
// lets a later ResetSize arrive at the same aspect.
void VirtualDisplay::SetPromptHeight(float height, bool replace) {
  m_promptHeight = height;
  ViewState& prompt = m_views[kPrompt];
  prompt.aspect = Constants::confirmationPromptWidthMul * m_size.x * m_angle / height;
  const float width = Constants::confirmationPromptWidthMul * static_cast<float>(MenuPanelWidth());
  const int widthPx = static_cast<int>(width);
  prompt.surface = glm::ivec2(widthPx, static_cast<int>(static_cast<float>(widthPx) / prompt.aspect));
  MakeSurface(kPrompt, false);
  if (replace) QueuePromptReplacement();
}

// Moves the prompt in front of the viewer through the completion of an otherwise empty task, not
// during this call. Only m_prompt changes, so the prompt can part from the other panels until the
// next PlaceInFront joins them again.
void VirtualDisplay::QueuePromptReplacement() {
  m_promptReplacementPending = true;
  auto* task = new TaskManager::Task([] {});
  std::weak_ptr<VirtualDisplay*> self = m_self;
  task->SetCompletion([self] {
    const std::shared_ptr<VirtualDisplay*> alive = self.lock();
    // The cell may be gone, or still be there but already cleared by the destructor; either way
    // the display must not be touched.
    if (alive == nullptr || *alive == nullptr) return;
    VirtualDisplay& display = **alive;
    if (display.m_core != nullptr && display.m_core->GetCamera() != nullptr) {
      display.m_prompt = display.FrameInFrontOfViewer(false);
    }
    // Cleared even when there was no camera to place the prompt by, so the pending state can't get
    // stuck.
    display.m_promptReplacementPending = false;
  });
  TaskManager::GetInstance().AddTask(task);
}

// Makes a view's surface the drawing target until UnBind. Calls can't be nested, because a second
// Bind would overwrite the saved framebuffer. UnBind restores the framebuffer only: the viewport,
// the disabled culling and the text engine's size stay as set here.
void VirtualDisplay::Bind(int view) {
  if (!m_hasGL || !ValidView(view) || view > kRightRadial) return;
  glDisable(GL_CULL_FACE);
  // Read before the surface is bound, since afterwards the query would return the surface itself.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_boundFramebuffer);
  NQ::FBO& surface = m_surfaces[static_cast<size_t>(view)];
  surface.Bind();
  const glm::ivec2 size = m_views[static_cast<size_t>(view)].surface;
  glViewport(0, 0, size.x, size.y);
  glClear(GL_COLOR_BUFFER_BIT);
  m_boundView = view;
  TextEngine& text = TextEngine::GetInstance();
  text.SetScreenSize(size);
  text.SetDPI(m_dpi.x, m_dpi.y);
}

void VirtualDisplay::UnBind() {
  if (m_boundView < 0) return;
  TextEngine& text = TextEngine::GetInstance();
  // Text has to be drawn while the view's surface is still bound, or it would land in the
  // framebuffer restored below.
  if (text.IsInitialised()) text.Render();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_boundFramebuffer));
  m_boundView = -1;
}

// The pointer leads into the display's own array, so the caller must neither delete it nor keep it
// beyond the display's lifetime.
NQ::FBO* VirtualDisplay::GetFrameBuffer(int view) {
  return ValidView(view) ? &m_surfaces[static_cast<size_t>(view)] : nullptr;
}

// Squeezes x by height over width so that shapes keep their proportions: on a surface twice as
// wide as high, x is halved and the visible range runs from -2 to 2. An unknown view or an empty
// surface gives no scaling.
glm::mat4 VirtualDisplay::GetProjectionMatrix(int view) const {
  glm::mat4 projection(1.0f);
  if (!ValidView(view)) return projection;
  const glm::ivec2 size = m_views[static_cast<size_t>(view)].surface;
  if (size.x > 0) projection[0][0] = static_cast<float>(size.y) / static_cast<float>(size.x);
  return projection;
}

GUIViewport VirtualDisplay::GetSurface(int view) const {
  GUIViewport surface;
  if (!ValidView(view)) return surface;
  const glm::ivec2 size = m_views[static_cast<size_t>(view)].surface;
  surface.aspect = size.y > 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.0f;
  surface.widthPx = size.x;
  surface.heightPx = size.y;
  surface.pointsPerPixelX = 72.0f / static_cast<float>(m_dpi.x);
  surface.pointsPerPixelY = 72.0f / static_cast<float>(m_dpi.y);
  return surface;
}

void VirtualDisplay::SetSliderFocus(bool on) {
  // Without this check, a second call with true would save the already hidden state over the real
  // one, and the views would not come back.
  if (on == m_sliderFocus) return;
  m_sliderFocus = on;
  for (int view = 1; view < kViewCount; ++view) {
    if (on) m_shownBeforeFocus[static_cast<size_t>(view)] = IsViewVisible(view);
    // Going through SetViewVisible means its side effects happen here too, such as telling the
    // menu state machine that the tool list closed.
    SetViewVisible(view, on ? false : m_shownBeforeFocus[static_cast<size_t>(view)]);
  }
}

void VirtualDisplay::SetViewVisible(int view, bool visible) {
  if (!ValidView(view)) return;
  ViewState& state = m_views[static_cast<size_t>(view)];
  // Compares with the old state, so it must run before the flag is overwritten: only a podium
  // going from hidden to shown asks for a new placement.
  if (view == kViewerPodium && visible && state.hidden) m_resetRequested = true;
  state.hidden = !visible;
  if (view == kToolList && !visible && m_core != nullptr && m_core->GetMenuStateMachine() != nullptr) {
    m_core->GetMenuStateMachine()->ToolListClosed();
  }
}

bool VirtualDisplay::IsViewHidden(int view) const { return !ValidView(view) || m_views[static_cast<size_t>(view)].hidden; }

// A view can be unhidden and still not be visible: views attached to a hand need that hand's
// controller, and the wrist menu needs both.
bool VirtualDisplay::IsViewVisible(int view) const {
  if (IsViewHidden(view)) return false;
  switch (view) {
    case kWristMenu:
      return m_right != nullptr && m_left != nullptr;
    case kLeftRadial:
    case kLeftMarkers:
      return m_left != nullptr;
    case kRightRadial:
    case kRightMarkers:
      return m_right != nullptr;
    default:
      return true;
  }
}

void VirtualDisplay::SetViewLocked(int view, bool locked) {
  if (ValidView(view)) m_views[static_cast<size_t>(view)].locked = locked;
}

bool VirtualDisplay::IsViewLocked(int view) const { return ValidView(view) && m_views[static_cast<size_t>(view)].locked; }

bool VirtualDisplay::HasHandleMenu() const {
  // Relies on the view numbers running without a break from the tool bars to the prompt. The menu
  // panel and the navigation bar don't count.
  for (int view = kRightToolBar; view <= kPrompt; ++view) {
    if (!IsViewHidden(view)) return true;
  }
  return IsViewVisible(kWristMenu) || IsViewVisible(kLeftRadial) || IsViewVisible(kRightRadial);
}

// Only records the request; the next Update carries it out. A locked location refuses unless
// forced, and also drops a request still waiting. Once asked for, levelling stays set until a
// placement uses it, even if a later call passes false.
bool VirtualDisplay::ResetPosition(bool level, bool force) {
  if (m_locationLocked && !force) {
    m_resetRequested = false;
    m_resetLevel = false;
    return false;
  }
  m_resetRequested = true;
  if (level) m_resetLevel = true;
  return true;
}

void VirtualDisplay::SetEnabled(bool enabled) {
  if (m_handle != nullptr) m_handle->m_enabled = enabled;
}

void VirtualDisplay::SetToolListPrimary(bool primary) {
  m_placements[kToolList] = primary ? m_toolListPrimary : m_toolListSecondary;
}

// Exact comparison of floats works here because SetToolListPrimary copies the matrix unchanged.
bool VirtualDisplay::GetIsToolListPrimary() const { return m_placements[kToolList] == m_toolListPrimary; }

glm::mat4 VirtualDisplay::GetViewerPodiumTransform() const { return m_display * m_placements[kViewerPodium]; }

void VirtualDisplay::TransitionLeftToolMenu(int state, int side) { Transition(m_leftMenu, kLeftToolMenu, state, side); }

void VirtualDisplay::TransitionRightToolMenu(int state, int side) {
  Transition(m_rightMenu, kRightToolMenu, state, side);
}

// Closing starts at full size and leaves the view shown, so that AnimateToolMenu can shrink it
// before hiding it. Opening starts at 0 and shows the view at once. With other states only the
// side changes, and a running animation goes on.
void VirtualDisplay::Transition(ToolMenuAnimation& animation, int view, int state, int side) {
  animation.side = side;
  if (state == kClosing) animation = {kClosing, 1.0f, side};
  if (state != kOpening) return;
  animation = {kOpening, 0.0f, side};
  m_views[static_cast<size_t>(view)].hidden = false;
}

void VirtualDisplay::StartScaleTimer(bool rightHand) { (rightHand ? m_radialRight : m_radialLeft).growthStart = Now(); }

// Starts the 500 millisecond ramp that GetFadeAlpha reads; the alpha climbs from 0 to 1.
void VirtualDisplay::TrigerFadeOut() { m_fadeStart = Now(); }

void VirtualDisplay::SetControllers(NQ::VR::IControllerPtr right, NQ::VR::IControllerPtr left) {
  m_right = std::move(right);
  m_left = std::move(left);
}

void VirtualDisplay::SetRadialTransform(const glm::mat4& frame, bool rightHand) {
  (rightHand ? m_radialRight : m_radialLeft).frame = frame;
}

glm::mat4 VirtualDisplay::GetRadialTransform(bool rightHand) const {
  return (rightHand ? m_radialRight : m_radialLeft).frame;
}

void VirtualDisplay::SetActiveRadialSections(bool rightHand, int mask) {
  (rightHand ? m_radialRight : m_radialLeft).activeSections = static_cast<uint32_t>(mask);
}

void VirtualDisplay::SetSelectedRadial(int section, bool rightHand) {
  (rightHand ? m_radialRight : m_radialLeft).selected = section;
}

void VirtualDisplay::SetHandleObject(InteractivePointPtr handle) {
  m_handle = std::move(handle);
  if (m_handle == nullptr) return;
  m_handle->SetRadius(0.1f);
  // The handle stays disabled until PlaceInFront has given it a position.
  m_handle->m_enabled = false;
}

void VirtualDisplay::SetHandleObjectTransform(const glm::mat4& transform) {
  if (m_handle != nullptr) m_handle->SetWorldTransform(transform);
  // An explicit transform wins over a waiting reset, which would otherwise move the handle again
  // at the next Update.
  m_resetRequested = false;
}

// May be called every frame: DragStart and DragEnd run only when the state changes, which is why
// m_dragged is compared before it is assigned.
void VirtualDisplay::SetIsHandleObjectDragged(bool dragged) {
  if (m_handle == nullptr) return;
  if (dragged && !m_handle->m_dragged) m_handle->DragStart();
  if (!dragged && m_handle->m_dragged) m_handle->DragEnd();
  m_handle->m_dragged = dragged;
  if (dragged) m_handle->m_moved = true;
}

// Returns the camera's pose moved 1.25 along the gaze and 0.1 down in the world. An eye at (0, 0,
// 1.7) looking along +y gives an origin at (0, 1.25, 1.6). The frame's +z points back at the
// viewer. Callers must check the core and the camera first.
glm::mat4 VirtualDisplay::FrameInFrontOfViewer(bool level) const {
  const NQ::Camera& camera = *m_core->GetCamera();
  const glm::vec3 eye = camera.GetPosition();
  glm::vec3 gaze = camera.GetDirection();
  // Dropping the vertical part keeps the display upright and near eye height, even when the viewer
  // looks up or down.
  if (level) {
    gaze.z = 0.0f;
    // Straight up or down: the display goes ahead along the world's +y.
    gaze = glm::length(gaze) > 1e-6f ? glm::normalize(gaze) : glm::vec3(0.0f, 1.0f, 0.0f);
  }
  const glm::mat4 view = glm::lookAt(eye, eye + gaze, kUp);
  // The offsets are negative because the whole matrix is inverted afterwards, which turns them
  // into a shift ahead and down.
  const glm::mat4 moved =
      view * Translate(-kResetDistance * gaze.x, -kResetDistance * gaze.y, kResetDrop - kResetDistance * gaze.z);
  return glm::inverse(moved);
}

// Carries out a requested reset. Without a camera the request is dropped, not retried. The
// prompt's frame is set to the display's again, and the handle follows and becomes usable.
void VirtualDisplay::PlaceInFront() {
  if (m_core == nullptr || m_core->GetCamera() == nullptr) {
    m_resetRequested = false;
    return;
  }
  m_display = FrameInFrontOfViewer(m_resetLevel);
  m_prompt = m_display;
  m_resetLevel = false;
  m_resetRequested = false;
  if (m_handle == nullptr) return;
  m_handle->SetWorldTransform(m_display * m_handleOffset);
  m_handle->m_enabled = true;
}

void VirtualDisplay::Update(float dt) {
  if (m_resetRequested) PlaceInFront();
  AnimateToolMenu(m_leftMenu, kLeftToolMenu, dt, true);
  AnimateToolMenu(m_rightMenu, kRightToolMenu, dt, false);
}

// Advances one tool menu by a step and rebuilds its placement only while it moves. With a step of
// 0.25, opening takes four updates; after that the early return leaves the finished placement
// alone.
void VirtualDisplay::AnimateToolMenu(ToolMenuAnimation& animation, int view, float dt, bool left) {
  const float step = Constants::transitionSpeed * dt;
  ViewState& state = m_views[static_cast<size_t>(view)];
  if (animation.state == kClosing) {
    if (state.hidden) return;
    animation.progress -= step;
    if (animation.progress <= 0.0f) {
      // Hidden only once it has shrunk to nothing; the hidden flag then ends the animation at the
      // next update.
      state.hidden = true;
      animation.progress = 0.0f;
    }
  } else if (animation.state == kOpening) {
    if (animation.progress >= 1.0f) return;
    animation.progress = std::min(animation.progress + step, 1.0f);
  } else {
    return;
  }
  m_placements[static_cast<size_t>(view)] = ToolMenuPlacement(animation, view, left);
}

// Scales the resting pose by the progress about a fixed point at minus the pivot. The side moves
// that point along x: 0 gives -reach, 1 the centre and 2 +reach. Progress 0 collapses the menu
// into the point, and 1 gives the plain resting pose.
glm::mat4 VirtualDisplay::ToolMenuPlacement(const ToolMenuAnimation& animation, int view, bool left) const {
  const float reach = 0.75f * m_size.y * m_views[static_cast<size_t>(view)].aspect;
  const glm::vec3 pivot(reach - static_cast<float>(animation.side) * reach, m_size.y, 0.0f);
  return ToolMenuRest(m_size, left) * glm::translate(glm::mat4(1.0f), -pivot) *
         glm::scale(glm::mat4(1.0f), glm::vec3(animation.progress)) * glm::translate(glm::mat4(1.0f), pivot);
}

// A clock set through SetClock replaces the system time for the fade and the radial growth alike;
// it has to count in milliseconds.
int64_t VirtualDisplay::Now() const { return m_clock ? m_clock() : GetTimeMilliseconds(); }

void VirtualDisplay::SetClock(Clock clock) { m_clock = std::move(clock); }

float VirtualDisplay::GetFadeAlpha() const {
  // The unsigned cast turns a start later than now into a huge value, which reads as a finished
  // fade. 250 milliseconds give 0.5.
  const auto elapsed = static_cast<uint64_t>(Now() - m_fadeStart);
  return elapsed > 500u ? 1.0f : 0.002f * static_cast<float>(elapsed);
}

float VirtualDisplay::GetRadialGrowth(bool rightHand) const {
  const int64_t elapsed = Now() - (rightHand ? m_radialRight : m_radialLeft).growthStart;
  // Grows from 0 to 1 in 200 milliseconds and then stays there; 100 milliseconds give 0.5.
  return static_cast<float>(std::min<int64_t>(elapsed, 200)) * 0.005f;
}

// Puts the frame a view is attached to in front of its fixed placement, so moving a frame carries
// its views along without rebuilding placements. The prompt has a frame of its own because it can
// be moved alone.
glm::mat4 VirtualDisplay::GetViewTransform(int view) const {
  if (!ValidView(view)) return glm::mat4(1.0f);
  const glm::mat4& placement = m_placements[static_cast<size_t>(view)];
  switch (view) {
    case kPrompt:
      return m_prompt * placement;
    case kWristMenu:
      return m_wrist * placement;
    case kLeftRadial:
      return m_radialLeft.frame * placement;
    case kRightRadial:
      return m_radialRight.frame * placement;
    default:
      return m_display * placement;
  }
}
