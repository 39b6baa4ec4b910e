/*
 * Scrolls its children along one axis by shifting the rectangle they are laid out in. Cursor, bar
 * and wheel events change m_offset directly, and content drags and wheel steps also leave a
 * velocity; Layout then lets RunPhysics coast, snap and spring back whenever nothing is being
 * dragged. Layout also advances m_scrollTime, the clock the events use to measure speed, so events
 * between two layouts share one time. Draw clips to the area found by the last Layout.
 */
#include "nqframework/nqgui/guiscrollwindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "nqframework/nqtextengine/textengine.h"

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::GUICursorScroll;

namespace {

// Width of the scroll bar band, layout units.
constexpr float kBarWidth = 0.1f;
// Seconds a wheel step holds the content before the physics takes over.
constexpr float kWheelHold = 0.075f;
// Negative, so a positive delta scrolls towards the start: delta 1 gives -0.15, while delta 2
// would give -0.3 and is limited to -0.2.
constexpr float kWheelStepPerDelta = -0.15f;
constexpr float kMaxWheelStep = 0.2f;
constexpr float kMaxWheelVelocity = 15.0f;
constexpr float kLongestPhysicsStep = 0.1f;
// The springs at the ends, the snap spring and the damping.
constexpr float kEndSpring = 60.0f;
constexpr float kEndDamping = 10.0f;
constexpr float kSnapSpring = 200.0f;
constexpr float kFreeDamping = 5.0f;
constexpr float kSettleDamping = 20.0f;
// How much of the view the end margin leaves in sight.
constexpr float kEndMarginShare = 0.7f;

void FlushText() {
  TextEngine& text = TextEngine::GetInstance();
  if (text.IsInitialised()) text.Render();
}

}  // namespace

void ScrollWindow::UnregisterListeners() {
  GUIScrollWidget::UnregisterListeners();
  m_dragging = false;
  m_frozen = false;
}

float ScrollWindow::GetEndOffset() const { return m_internalLength * Axis(m_unitsPerPixel); }

// Grows upwards or leftwards, the directions in which a larger m_offset shifts the content, so
// DragContent can add the difference of two positions as it is.
float ScrollWindow::AxisPosition(glm::vec2 cursor) const {
  const glm::vec2 d = cursor - m_center;
  return Axis({m_halfSize.x - d.x, d.y - m_halfSize.y});
}

// While a drag runs, `passes` makes a cursor outside the window count as inside, so the drag goes
// on. Hover means the bar here; m_hoveredInside stands for the view.
bool ScrollWindow::TrackCursor(const GUICursorMove& move, bool passes) {
  const auto c = static_cast<size_t>(move.cursor);
  m_previousPos[c] = m_cursorPos[c];
  m_cursorPos[c] = AxisPosition({move.x, move.y});
  m_hoveredInside[c] = false;
  SetHovered(move.cursor, false);
  const glm::vec2 d = glm::vec2(move.x, move.y) - m_center;
  const bool over =
      (std::fabs(d.x) < m_halfSize.x || passes) && (std::fabs(d.y) < m_halfSize.y || passes);
  if (!over) return false;
  // The band lies along the right edge or the bottom edge. With a half height of 1, d.y = -0.95 is
  // 1.95 below the top, past the limit of 1.9.
  const bool overBar =
      m_vertical ? m_halfSize.x - d.x < kBarWidth : m_halfSize.y - d.y > 2.0f * m_halfSize.y - kBarWidth;
  SetHovered(move.cursor, overBar);
  m_hoveredInside[c] = true;
  return true;
}

// The cursor's share of the window becomes the same share of the content: with half height 1 and
// d.y = 0.5, t is 0.25. A window without size gives 0 instead of dividing by zero.
void ScrollWindow::DragBar(glm::vec2 cursor) {
  const glm::vec2 d = cursor - m_center;
  float t = 0.0f;
  if (m_vertical) {
    t = m_halfSize.y > 0.0f ? 1.0f - (d.y + m_halfSize.y) / (2.0f * m_halfSize.y) : 0.0f;
  } else {
    t = m_halfSize.x > 0.0f ? (d.x + m_halfSize.x) / (2.0f * m_halfSize.x) : 0.0f;
  }
  m_offset = std::clamp(t, 0.0f, 1.0f) * RawContentLength();
}

void ScrollWindow::DragContent(int cursor) {
  const auto c = static_cast<size_t>(cursor);
  // Small movements after a press do not scroll. Once the threshold is passed, m_childrenPaused is
  // set and the test no longer applies, even if the cursor comes back.
  if (std::fabs(m_dragStartPos[c] - m_cursorPos[c]) <= m_dragThreshold * Extent() && !m_childrenPaused) return;
  if (!m_childrenPaused) {
    m_childrenPaused = true;
    SetActive(false);
  }
  const float delta = m_cursorPos[c] - m_previousPos[c];
  m_offset += delta;
  // The caller has made sure that time has passed since the last move, so this never divides by
  // zero. Moving 0.02 in 0.01 s gives 2 units per second.
  m_velocity = delta / (m_scrollTime - m_lastMoveTime);
  m_lastMoveTime = m_scrollTime;
}

void ScrollWindow::OnEvent(const GUICursorMove& move) {
  if (m_frozen || !KnownCursor(move.cursor)) return;
  if (!TrackCursor(move, m_dragging || m_barDragging)) return;
  const bool drags = m_dragCursor == move.cursor;
  if (m_dragging && drags && m_scrollTime > m_lastMoveTime) DragContent(move.cursor);
  if (m_barDragging && drags) DragBar({move.x, move.y});
}

void ScrollWindow::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int cursor = button.cursor;
  const auto c = static_cast<size_t>(cursor);
  if (OverBar(cursor)) {
    if (button.pressed) {
      m_barDragging = true;
      m_dragCursor = cursor;
    } else {
      m_dragging = m_barDragging = m_pressed = false;
    }
    return;
  }
  if (!m_hoveredInside[c]) {
    m_pressed = false;
    return;
  }
  // Drops what is left of a wheel hold; its countdown in Layout would otherwise end the drag that
  // a press starts here.
  m_holdTimer = 0.0f;
  if (!button.pressed) {
    m_dragging = m_barDragging = m_pressed = false;
    return;
  }
  m_childrenPaused = false;
  SetActive(true);
  m_pressed = true;
  m_dragging = true;
  m_dragCursor = cursor;
  // A press stops coasting content, and equal positions make the first difference count from the
  // press.
  m_velocity = 0.0f;
  m_previousPos[c] = m_dragStartPos[c] = m_cursorPos[c];
  m_lastMoveTime = m_scrollTime;
}

void ScrollWindow::OnEvent(const GUICursorScroll& scroll) {
  if (!KnownCursor(scroll.cursor)) return;
  if (scroll.onlyWhenHovered && !m_hoveredInside[static_cast<size_t>(scroll.cursor)]) return;
  const float step = std::clamp(scroll.delta * kWheelStepPerDelta, -kMaxWheelStep, kMaxWheelStep);
  // Steps further out are refused past an end, while steps back stay possible. With length 5 and
  // Extent() 1, forward steps stop beyond 4.3.
  if (step < 0.0f && m_offset < 0.0f) return;
  if (step > 0.0f && m_offset > RawContentLength() - kEndMarginShare * Extent()) return;
  // A wheel step poses as a drag, which keeps RunPhysics off until Layout has counted the hold
  // down.
  m_dragging = true;
  m_holdTimer = kWheelHold;
  m_offset += step;
  // Two steps within one frame would divide by no time.
  const float elapsed = m_scrollTime - m_lastMoveTime;
  // A step of 0.15 after 0.05 s gives 3 units per second; a second one in the same frame takes the
  // top speed in the step's direction.
  const float velocity = elapsed > 0.0f ? step / elapsed : std::copysign(step != 0.0f ? kMaxWheelVelocity : 0.0f, step);
  m_velocity = std::clamp(velocity, -kMaxWheelVelocity, kMaxWheelVelocity);
  m_lastMoveTime = m_scrollTime;
}

void ScrollWindow::RunPhysics(float h, float contentLength) {
  const float extent = Extent();
  const float spacing = m_itemSpacing * UnitsPerPoint();
  const bool snapping = m_itemSpacing > 0.0f && spacing > 0.0f;
  // The margin is rounded down to a whole number of items: 0.7 with spacing 0.2 becomes 0.6.
  // Without snapping, fmod by a zero spacing is avoided and the margin is 0.
  const float margin = snapping ? kEndMarginShare * extent - std::fmod(kEndMarginShare * extent, spacing) : 0.0f;
  float v = m_velocity;
  if (m_offset < 0.0f) {
    v -= kEndSpring * m_offset * h;
    v -= kEndDamping * h * v;
  } else if (m_offset > contentLength - margin) {
    v += kEndSpring * (contentLength - margin - m_offset) * h;
    v -= kEndDamping * h * v;
  } else {
    // The distance to the nearest multiple of the spacing.
    const float r = snapping ? std::fmod(spacing * 0.5f + m_offset, spacing) - spacing * 0.5f : 0.0f;
    // With spacing 0.4, offset 0.5 gives r = 0.1 and is pulled back to 0.4, while 0.7 gives -0.1
    // and is pushed on to 0.8. Without snapping r is 0 and the spring has no effect.
    v -= kSnapSpring * r * h;
    // Slow content close to a snap point gets the stronger damping, so it comes to rest instead of
    // swinging around it.
    const bool settling = snapping && std::fabs(r) < 0.3f * spacing && std::fabs(v) < 0.1f;
    v -= (settling ? kSettleDamping : kFreeDamping) * h * v;
  }
  m_velocity = v;
  // Uses the velocity just updated, so the springs already act in this step.
  m_offset += v * h;
  if (m_childrenPaused) {
    m_childrenPaused = false;
    SetActive(true);
  }
}

void ScrollWindow::WriteUniforms() {
  NQ::MaterialInstance* material = m_renderProxy.GetMaterial().get();
  SetMaterialFloat(material, "u_offset", m_offset);
  SetMaterialFloat(material, "u_scrollingLength", RawContentLength());
  SetMaterialInt(material, "u_scrollBarDirection", m_vertical ? 1 : 0);
  // Hover is set over the bar alone, so either cursor on the bar turns this on.
  SetMaterialInt(material, "u_showBackground", IsHovered(0) || IsHovered(1) ? 1 : 0);
}

void ScrollWindow::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  m_scrollTime += dt;
  if (m_dragging && m_holdTimer > 0.0f) {
    m_holdTimer -= dt;
    if (m_holdTimer <= 0.0f) m_dragging = false;
  }
  // Limits how far one slow frame can throw the springs; the clock and the wheel hold still use
  // the full dt.
  const float h = std::min(dt, kLongestPhysicsStep);
  float contentLength = RawContentLength();
  // Content shorter than the view is pinned to the start and treated as exactly one view long.
  if (contentLength < 2.0f * Extent()) {
    contentLength = 2.0f * Extent();
    m_offset = 0.0f;
  }
  if (!m_dragging && !m_barDragging) RunPhysics(h, contentLength);

  // Laid out without the children, whose rectangle depends on the centre and size this call
  // produces.
  GUIScrollWidget::Layout(viewport, h, false);
  m_viewportHalfWidth = viewport.halfHeight * viewport.aspect;
  m_viewportHalfHeight = viewport.halfHeight;
  const glm::vec2 viewTopLeft(m_center.x - m_halfSize.x, m_center.y + m_halfSize.y);
  const glm::vec2 viewBottomRight(m_center.x + m_halfSize.x, m_center.y - m_halfSize.y);
  // The first layout gives the window its size: measure against it.
  const float beyondView = std::max(RawContentLength() - 2.0f * Extent(), 0.0f);
  GUIRect content{viewTopLeft.x, viewTopLeft.y, viewBottomRight.x, viewBottomRight.y};
  if (m_vertical) {
    // With content 5 long, a view of 2 and offset 1, the top rises by 1 and the bottom moves by 1
    // - 3 = -2, so the rectangle is 5 high.
    content.top += m_offset;
    content.bottom += m_offset - beyondView;
  } else {
    content.left -= m_offset;
    content.right += beyondView - m_offset;
  }
  if (withChildren) {
    for (const std::unique_ptr<GUIElement>& child : m_children) {
      SetParentRectOf(*child, content);
      child->SetViewRect(viewTopLeft, viewBottomRight);
      child->Layout(viewport, h, true);
    }
  }
  SetClipRect(viewTopLeft, viewBottomRight);
  WriteUniforms();
}

void ScrollWindow::Draw(const glm::mat4& viewProjection, bool withChildren) {
  // Text still pending from before is drawn unclipped; the second flush draws the children's text
  // while the scissor is still on.
  FlushText();
  glEnable(GL_SCISSOR_TEST);
  // glScissor counts pixels from the lower left corner, layout space from the centre, hence the
  // added half viewport. With half height 1 and 0.002 units per pixel, a bottom edge at -0.5
  // becomes 0.5 / 0.002 = 250.
  const glm::vec2 corner(m_center.x - m_halfSize.x + m_viewportHalfWidth, m_center.y - m_halfSize.y + m_viewportHalfHeight);
  glScissor(static_cast<GLint>(corner.x / m_unitsPerPixel.x), static_cast<GLint>(corner.y / m_unitsPerPixel.y),
            static_cast<GLsizei>(2.0f * m_halfSize.x / m_unitsPerPixel.x),
            static_cast<GLsizei>(2.0f * m_halfSize.y / m_unitsPerPixel.y));
  GUIScrollWidget::Draw(viewProjection, withChildren);
  FlushText();
  glDisable(GL_SCISSOR_TEST);
}
