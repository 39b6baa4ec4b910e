// Pointing at the display's views: ray tests, the two cursors and the GUI
// events they send to the trees registered under each view's group.
#include <epoxy/gl.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "misc/constants.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshader.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// One press outside the visible tool list, waiting for its release; shared
// by every display, as a click outside closes the list wherever it began.
bool g_pressMissedToolList = false;

// On a surface 1000 pixels wide the sprite's scale is 20 / 1000 = 0.02; it then spans -0.02 to
// 0.02, which is 0.04 of the 2 units across, or 20 pixels.
constexpr float kCursorSpritePixels = 20.0f;

// The candidate wins when it is a nearer hit, or when the best is a miss.
void Choose(MenuViewIntersection& best, const MenuViewIntersection& candidate) {
  // Against a best of 1.2 a candidate at 0.8 wins and one at 1.5 does not; against a miss either
  // is taken.
  if ((candidate.distance > 0.0f && candidate.distance < best.distance) || best.distance < 0.0f) best = candidate;
}

bool Hit(const MenuViewIntersection& result) { return result.distance > 0.0f; }

}  // namespace

// Each view with events has one bit of its own, and the bits do not follow the view order, so they
// cannot be had by shifting by the index.
uint64_t VirtualDisplay::GetMask(int view) {
  switch (view) {
    case kMenuView:
      return 1;
    case kNavigationBar:
      return 2;
    case kRightToolBar:
      return 256;
    case kLeftToolBar:
      return 512;
    case kRightToolMenu:
      return 8;
    case kLeftToolMenu:
      return 16;
    case kViewerPodium:
      return 2048;
    case kPrompt:
      return 128;
    case kToolList:
      return 1024;
    case kWristMenu:
      return 32;
    default:
      return 0;
  }
}

VirtualDisplay::PanelExtent VirtualDisplay::Extent(int view) const {
  const float r = m_size.x;
  const glm::mat4 world = GetViewTransform(view);
  switch (view) {
    case kMenuView:
      // Half the chord of an arc of radius r and half angle A. With r = 1.175 and A = 0.5 it is
      // 1.175 x 0.479, about 0.563.
      return {r * std::sin(m_angle), m_size.y, world};
    case kNavigationBar:
      return {r * std::sin(Constants::navigationBarWidthMul * m_angle), Constants::navigationBarHeight, world};
    case kRightToolBar:
    case kLeftToolBar:
      return {r * std::sin(Constants::toolbarWidthMul * m_angle), Constants::toolbarHeight, world};
    case kRightToolMenu:
    case kLeftToolMenu:
      return {r * std::sin(Constants::toolmenuWidthMulNormal * m_angle), Constants::toolmenuHeightNormal, world};
    case kViewerPodium:
      return {r * std::sin(Constants::viewerPodiumWidthMul * m_angle), Constants::viewerPodiumHeight, world};
    case kPrompt:
      return {r * std::sin(Constants::confirmationPromptWidthMul * m_angle), m_promptHeight, world};
    case kToolList:
      // The list's extent is measured along its arc.
      return {r * Constants::toolmenuWidthMulNormal * 1.3f * m_angle, Constants::toolmenuHeightNormal, world};
    case kWristMenu:
      return {m_wristSize.x * std::sin(m_wristAngle), m_wristSize.y, world};
    default:
      // A half width of 0 makes TestView report a miss for the radial and marker views.
      return {0.0f, 0.0f, world};
  }
}

// Tests the ray against the flat rectangle given by Extent, not the bent surface. It also records
// the outcome for the cursor, hit or miss, and CursorMove and DrawCursor later read that record.
MenuViewIntersection VirtualDisplay::TestView(int view, const glm::vec3& origin, const glm::vec3& direction,
                                              int cursorId) {
  MenuViewIntersection result;
  result.view = view;
  result.id = cursorId;
  const PanelExtent panel = Extent(view);
  // The panel's z axis points at the viewer, so its negative runs the way a ray from the front
  // does.
  const glm::vec3 facing = -glm::vec3(panel.world[2]);
  // The length check keeps a panel scaled to nothing from being normalized, which would divide by
  // zero; along then stays 0 and the panel is missed.
  const float along = glm::length(facing) > 0.0f ? glm::dot(glm::normalize(facing), direction) : 0.0f;
  // Rays parallel to the panel or coming from behind it are rejected, which also keeps the
  // division below away from zero.
  if (along > 1e-6f && panel.halfWidth > 0.0f) {
    const glm::vec3 normal = glm::normalize(facing);
    // With the panel at the origin facing +z, and a ray from (0, 0, 1) along (0, 0, -1), along is
    // 1 and t is 1. For a unit direction t is the distance in metres.
    const float t = glm::dot(normal, glm::vec3(panel.world[3]) - origin) / along;
    // The inverse of the world matrix also undoes any scale, so the half extents can be compared
    // unscaled.
    const glm::vec3 local(glm::inverse(panel.world) * glm::vec4(origin + t * direction, 1.0f));
    if (std::abs(local.y) <= panel.halfHeight && std::abs(local.x) <= panel.halfWidth) {
      // A panel behind the ray's origin gives a negative t, which Hit and Choose count as a miss.
      result.distance = t;
      result.normalizedPosition = glm::vec2(local.x / panel.halfWidth, local.y / panel.halfHeight);
    }
  }
  if (ValidCursor(cursorId)) {
    Cursor& cursor = m_cursors[static_cast<size_t>(view)][static_cast<size_t>(cursorId)];
    cursor.position = result.normalizedPosition;
    // A miss hides the cursor on this view only. Views that a caller does not test keep their
    // earlier state.
    cursor.hidden = !Hit(result);
  }
  return result;
}

// The order is one of precedence, not distance: tool list, prompt, podium, and only then the
// nearest of the remaining panels.
MenuViewIntersection VirtualDisplay::GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                                     int cursorId, bool menuOpen, bool force) {
  const bool toolBarsLocked = IsViewLocked(kRightToolBar) || IsViewLocked(kLeftToolBar) ||
                              IsViewLocked(kRightToolMenu) || IsViewLocked(kLeftToolMenu);
  if (!IsViewHidden(kToolList) && (force || menuOpen || toolBarsLocked)) {
    // Returned even on a miss, so an open tool list blocks everything behind it. CursorDown and
    // CursorUp use such misses to notice a click outside the list.
    return TestView(kToolList, origin, direction, cursorId);
  }
  if (!IsViewHidden(kPrompt) && !m_promptReplacementPending) {
    const MenuViewIntersection prompt = TestView(kPrompt, origin, direction, cursorId);
    // With forced focus a miss ends the search too and the prompt acts as modal; otherwise only a
    // hit stops the ray here.
    if (m_forcePromptFocus || Hit(prompt)) return prompt;
  }
  if (!IsViewHidden(kViewerPodium)) {
    const MenuViewIntersection podium = TestView(kViewerPodium, origin, direction, cursorId);
    if (Hit(podium)) return podium;
  }
  MenuViewIntersection best = TestView(kWristMenu, origin, direction, cursorId);
  if (menuOpen) Choose(best, GetIntersection(origin, direction, cursorId));
  const auto testSide = [&](int bar, int menu) {
    // With the menu closed, a locked tool menu opens its side to the test, as does force when the
    // bar is visible. Once a side is open, both of its panels are tested unless hidden.
    if (!menuOpen && !IsViewLocked(menu) && !(force && !IsViewHidden(bar))) return;
    if (!IsViewHidden(bar)) Choose(best, TestView(bar, origin, direction, cursorId));
    if (!IsViewHidden(menu)) Choose(best, TestView(menu, origin, direction, cursorId));
  };
  testSide(kRightToolBar, kRightToolMenu);
  testSide(kLeftToolBar, kLeftToolMenu);
  return best;
}

MenuViewIntersection VirtualDisplay::GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                                     int cursorId) {
  MenuViewIntersection best;
  best.id = cursorId;
  if (!IsViewHidden(kNavigationBar)) best = TestView(kNavigationBar, origin, direction, cursorId);
  if (!IsViewHidden(kMenuView)) Choose(best, TestView(kMenuView, origin, direction, cursorId));
  const MenuViewIntersection wrist = TestView(kWristMenu, origin, direction, cursorId);
  Choose(best, wrist);
  // A wrist hit can still lose to a nearer panel; the other cursors are then left as they are.
  if (Hit(wrist) && best.view == kWristMenu) {
    // The wrist menu is worn on the right hand and pointed at with the left.
    for (int view : {0, 1, 2, 3, 4, 5, 6, 10, 11}) m_cursors[static_cast<size_t>(view)][1].hidden = true;
  }
  return best;
}

MenuViewIntersection VirtualDisplay::GetIntersection(const NQ::VR::IControllerPtr& controller, bool menuOpen) {
  // Cursor 0 belongs to the right controller and 1 to the left. The null checks keep a null
  // argument from matching an absent hand.
  int cursorId = -1;
  if (controller != nullptr && controller == m_right) cursorId = 0;
  if (controller != nullptr && controller == m_left) cursorId = 1;
  if (cursorId < 0) {
    VQASSERT(false, "[VirtualDisplay] Uknown controller");
    // A miss that no cursor member acts on.
    MenuViewIntersection miss;
    miss.id = -1;
    return miss;
  }
  NQ::VRWorldTransform* world = m_core != nullptr ? m_core->GetVRWorldTransform() : nullptr;
  // The tip is a point and takes the full world transform, while the aim matrix is only rotated.
  // Without a world transform both are used as the controller gives them.
  glm::vec3 origin = controller->GetTipPosition();
  glm::mat4 aim = controller->GetPointerMatrix();
  if (world != nullptr) {
    origin = world->TransformPoint(origin);
    aim = world->RotateMatrix(aim);
  }
  // The pointer aims along the negative z axis of its matrix.
  return GetIntersection(origin, -glm::vec3(aim[2]), cursorId, menuOpen, false);
}

void VirtualDisplay::Press(int view, int cursorId, bool pressed) {
  // Recorded before the event manager is looked up, so the pressed state stays right even when no
  // event can be sent.
  m_cursors[static_cast<size_t>(view)][static_cast<size_t>(cursorId)].pressed = pressed;
  NQ::EventManager* events = m_core != nullptr ? m_core->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUICursorButton button;
  button.pressed = pressed;
  button.cursor = cursorId;
  events->Publish(button, GetMask(view));
}

void VirtualDisplay::Move(int view, int cursorId, glm::vec2 at) {
  NQ::EventManager* events = m_core != nullptr ? m_core->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUICursorMove move;
  move.x = at.x;
  move.y = at.y;
  move.cursor = cursorId;
  events->Publish(move, GetMask(view));
}

// Uses the position stored by the latest TestView, so the ray test for this cursor must come
// before this call. Keeps presses and hovering to one view at a time.
void VirtualDisplay::CursorMove(const MenuViewIntersection& hit) {
  if (!ValidView(hit.view) || !ValidCursor(hit.id)) return;
  const int id = hit.id;
  const auto cursor = static_cast<size_t>(id);
  if (Hit(hit)) {
    int& captured = m_captured[cursor];
    // Entering another view first releases each press the cursor holds, so no button stays down on
    // the panel it left. A miss does not change the captured view, so GetPrevIntersection goes on
    // naming the last one hit.
    if (captured != hit.view) {
      if (captured >= 0) {
        for (int view = 0; view < kViewCount; ++view) {
          if (m_cursors[static_cast<size_t>(view)][cursor].pressed) Press(view, id, false);
        }
      }
      captured = hit.view;
    }
    const Cursor& at = m_cursors[static_cast<size_t>(hit.view)][cursor];
    // The stored x runs from -1 to 1 and GUI x from -aspect to aspect: 0.5 on a view of aspect 2
    // is sent as 1.0. The y ranges already agree.
    Move(hit.view, id, glm::vec2(m_views[static_cast<size_t>(hit.view)].aspect * at.position.x, at.position.y));
    m_cursors[static_cast<size_t>(hit.view)][cursor].hovered = true;
  }
  for (int view = 0; view < kViewCount; ++view) {
    Cursor& state = m_cursors[static_cast<size_t>(view)][cursor];
    // Moving off the panels ends a press wherever it is held, as no release would reach that view
    // otherwise.
    if (state.pressed && hit.distance < 0.0f) Press(view, id, false);
    // Clearing the flag makes the outside position go out once per departure, not on each move.
    if (state.hovered && view != hit.view) {
      Move(view, id, glm::vec2(NQ::BasicEvents::kCursorOutside));
      state.hovered = false;
    }
  }
}

void VirtualDisplay::CursorDown(const MenuViewIntersection& hit) {
  if (!ValidView(hit.view) || !ValidCursor(hit.id)) return;
  // The press is only noted and no view receives it; what becomes of it is decided at the release.
  if (!IsViewHidden(kToolList) && hit.distance < 0.0f) {
    g_pressMissedToolList = true;
    return;
  }
  Press(hit.view, hit.id, true);
}

void VirtualDisplay::CursorUp(const MenuViewIntersection& hit) {
  if (!ValidView(hit.view) || !ValidCursor(hit.id)) return;
  if (!IsViewHidden(kToolList) && hit.distance < 0.0f) {
    // The list closes only when press and release both miss it. After a press on the list, a
    // release outside leaves it open.
    if (g_pressMissedToolList) {
      m_views[kToolList].hidden = true;
      if (m_core != nullptr && m_core->GetMenuStateMachine() != nullptr) m_core->GetMenuStateMachine()->ToolListClosed();
    }
  } else {
    Press(hit.view, hit.id, false);
  }
  // Cleared on either path: a press outside that is released on the list must not make a later
  // release close it.
  g_pressMissedToolList = false;
}

void VirtualDisplay::CursorScroll(const MenuViewIntersection& hit, int amount) {
  // Scrolling needs a hit, so a miss returned by a modal prompt or an open tool list scrolls
  // nothing.
  if (!ValidView(hit.view) || !ValidCursor(hit.id) || !Hit(hit)) return;
  NQ::EventManager* events = m_core != nullptr ? m_core->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUICursorScroll scroll;
  scroll.delta = static_cast<float>(amount);
  scroll.onlyWhenHovered = true;
  scroll.cursor = hit.id;
  events->Publish(scroll, GetMask(hit.view));
}

// Affects drawing only: presses, hovering and the captured view remain, and the next ray that hits
// a view shows the cursor there again.
void VirtualDisplay::HideCursor(int cursorId) {
  if (!ValidCursor(cursorId)) return;
  for (auto& view : m_cursors) view[static_cast<size_t>(cursorId)].hidden = true;
}

void VirtualDisplay::ReleaseCursor(int cursorId) {
  if (!ValidCursor(cursorId)) return;
  for (int view = 0; view < kViewCount; ++view) {
    if (m_cursors[static_cast<size_t>(view)][static_cast<size_t>(cursorId)].pressed) Press(view, cursorId, false);
  }
  // With -1 stored, the next hit counts as a first entry and CursorMove captures it without
  // looking for presses to release.
  m_captured[static_cast<size_t>(cursorId)] = -1;
}

int VirtualDisplay::GetPrevIntersection(int cursorId) const {
  return ValidCursor(cursorId) ? m_captured[static_cast<size_t>(cursorId)] : -1;
}

// The position is in panel terms, -1 to 1 on both axes, without the aspect factor that CursorMove
// applies.
glm::vec2 VirtualDisplay::GetCursorPosition(int view, int cursorId) const {
  if (!ValidView(view) || !ValidCursor(cursorId)) return glm::vec2(0.0f);
  return m_cursors[static_cast<size_t>(view)][static_cast<size_t>(cursorId)].position;
}

bool VirtualDisplay::IsCursorHidden(int view, int cursorId) const {
  if (!ValidView(view) || !ValidCursor(cursorId)) return true;
  return m_cursors[static_cast<size_t>(view)][static_cast<size_t>(cursorId)].hidden;
}

void VirtualDisplay::DrawCursor(int view) {
  if (!m_hasGL || !ValidView(view) || m_cursorProgram == nullptr || m_quad == nullptr) return;
  const glm::ivec2 size = m_views[static_cast<size_t>(view)].surface;
  // Guards the divisions by the surface size below, and passes over views that have no surface.
  if (size.x <= 0 || size.y <= 0) return;
  NQ::Shader& program = *m_cursorProgram;
  for (const Cursor& cursor : m_cursors[static_cast<size_t>(view)]) {
    if (cursor.hidden) continue;
    program.Use();
    if (m_cursorTexture != nullptr) m_cursorTexture->Bind(0);
    // The unit quad spans -1..1: scaled, it covers 20 x 20 pixels.
    const glm::mat3 sprite(glm::vec3(kCursorSpritePixels / static_cast<float>(size.x), 0.0f, 0.0f),
                           glm::vec3(0.0f, kCursorSpritePixels / static_cast<float>(size.y), 0.0f),
                           glm::vec3(cursor.position, 1.0f));
    // The sprite matrix already yields clip coordinates, since the cursor's -1 to 1 position
    // covers the whole surface, so no further projection is applied.
    const glm::mat4 identity(1.0f);
    const glm::vec4 white(1.0f);
    if (GLint at = program.m_standard[NQ::Shader::U_LOCAL_2D_TRANSFORM].location; at != -1) {
      glUniformMatrix3fv(at, 1, GL_FALSE, glm::value_ptr(sprite));
    }
    if (GLint at = program.m_standard[NQ::Shader::U_WVP].location; at != -1) {
      glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(identity));
    }
    if (GLint at = program.m_standard[NQ::Shader::U_COLOR].location; at != -1) glUniform4fv(at, 1, glm::value_ptr(white));
    if (GLint at = program.m_standard[NQ::Shader::U_TEXTURE].location; at != -1) glUniform1i(at, 0);
    if (GLint at = program.m_standard[NQ::Shader::U_FOCUS].location; at != -1) glUniform1f(at, 0.0f);
    m_quad->Draw(&program);
  }
}
