/*
 * Keeps a value per anchor and converts between values and positions in both directions. Layout
 * turns values into offsets; a drag turns the cursor's position into an offset and a value and
 * reports it. A move picks the anchor under consideration and marks it hovered, a press starts
 * dragging the marked anchor, and a release finishes the drag and sends the final report.
 * Subclasses change the behaviour through PickAnchor, OnPress, DragAnchor, FinishDrags and Report.
 */
#include "nqframework/nqgui/guimultislider.h"

#include <cmath>
#include <string>

#include "nqframework/nqgui/guislider.h"

using NQ::BasicEvents::GUIAction;
using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

std::unique_ptr<GUIElement> MultiSlider::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new MultiSlider(*this));
}

// A negative index becomes a huge size_t and fails the bounds test, so it gives null as well.
GUIElement* MultiSlider::AnchorElement(int index) const {
  const auto i = static_cast<size_t>(index);
  return i < m_children.size() ? m_children[i].get() : nullptr;
}

void MultiSlider::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  // The first pass supplies the widths the offsets depend on; the second places the anchors by
  // them, with a time step of 0 so that dt is not counted twice.
  GUIWidget::Layout(viewport, dt, withChildren);
  for (int i = 0; i < m_count; ++i) {
    if (GUIElement* anchor = AnchorElement(i)) {
      const float fraction = RangeFraction(m_values[static_cast<size_t>(i)], m_min, m_max);
      anchor->SetFirstAnchorValue(fraction * (Width() - ElementWidth(anchor)));
    }
  }
  GUIWidget::Layout(viewport, 0.0f, withChildren);
}

// Anchor i is looked up as child i, so the anchors have to be the first children, in the order of
// the parallel lists.
void MultiSlider::AddAnchor(std::unique_ptr<GUIElement> element, float value) {
  AddChild(std::move(element));
  m_dragging.push_back(false);
  m_dragCursor.push_back(-1);
  m_anchorHovered.push_back({false, false});
  m_values.push_back(value);
  ++m_count;
}

// Later anchors move down one index, so they match their elements again once the caller has taken
// the child out.
void MultiSlider::RemoveAnchor(int index) {
  if (index < 0 || index >= m_count) return;
  m_dragging.erase(m_dragging.begin() + index);
  m_dragCursor.erase(m_dragCursor.begin() + index);
  m_anchorHovered.erase(m_anchorHovered.begin() + index);
  m_values.erase(m_values.begin() + index);
  --m_count;
}

GUIAction MultiSlider::Report(int, int cursor, bool inProgress) const {
  GUIAction action = MakeAction(cursor, inProgress);
  action.value = ValueOr0(0);
  action.value2 = ValueOr0(1);
  return action;
}

void MultiSlider::MoveAnchorTo(int index, float& position) {
  const auto i = static_cast<size_t>(index);
  GUIElement* anchor = AnchorElement(index);
  const float width = ElementWidth(anchor);
  // The position is the anchor's middle. With a slider 2 wide, an anchor 0.2 wide and a range of 0
  // to 10, position 0.55 gives offset 0.45, and 0.45 of 1.8 travel is value 2.5. Without travel
  // the value is m_min.
  position = ClampToTravel(position, width, Width());
  const float offset = position - width * 0.5f;
  if (anchor != nullptr) anchor->SetFirstAnchorValue(offset);
  const float travel = Width() - width;
  m_values[i] = m_min + (travel > 0.0f ? offset / travel : 0.0f) * (m_max - m_min);
  Send(Report(index, 0, true));
}

void MultiSlider::DragAnchor(int index, int cursor) { MoveAnchorTo(index, m_cursorX[static_cast<size_t>(cursor)]); }

// Only the first two anchors can be picked: the plain slider is the
// two-anchor slider of the older menus.
int MultiSlider::PickAnchor(int cursor) const {
  if (m_count == 0) return -1;
  if (m_count == 1) return 0;
  return AnchorDistance(1, cursor) > AnchorDistance(0, cursor) ? 0 : 1;
}

float MultiSlider::AnchorDistance(int index, int cursor) const {
  const GUIElement* anchor = AnchorElement(index);
  return std::fabs(FirstAnchorValue(anchor) + ElementWidth(anchor) * 0.5f - m_cursorX[static_cast<size_t>(cursor)]);
}

void MultiSlider::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor) || !m_active) return;
  const int cursor = move.cursor;
  const auto c = static_cast<size_t>(cursor);
  // Measured from the slider's left edge, like the anchors' offsets: centre 0.5, half width 1 and
  // cursor 0 give 0.5.
  m_cursorX[c] = move.x - m_center.x + m_halfSize.x;
  for (auto& hovered : m_anchorHovered) hovered[c] = false;
  const int picked = PickAnchor(cursor);
  if (picked >= 0) m_anchorHovered[static_cast<size_t>(picked)][c] = true;
  const bool inside =
      std::fabs(m_center.x - move.x) < m_halfSize.x && std::fabs(m_center.y - move.y) < m_halfSize.y;
  bool hovered = false;
  std::vector<int> dragged;
  for (int i = 0; i < m_count; ++i) {
    const bool drags = m_dragging[static_cast<size_t>(i)] && m_dragCursor[static_cast<size_t>(i)] == cursor;
    // A drag keeps the slider hovered outside its bounds; otherwise the button handler would
    // return before finishing the drag on release.
    hovered = hovered || inside || drags;
    if (drags) dragged.push_back(i);
  }
  SetHovered(cursor, hovered);
  for (int i : dragged) DragAnchor(i, cursor);
}

void MultiSlider::OnPress(int cursor) {
  for (int i = 0; i < m_count; ++i) {
    if (!m_anchorHovered[static_cast<size_t>(i)][static_cast<size_t>(cursor)]) continue;
    m_dragging[static_cast<size_t>(i)] = true;
    m_dragCursor[static_cast<size_t>(i)] = cursor;
  }
}

// Repeats the drag so that the final report carries the value at the release position. The plain
// Report ignores the index, hence 0.
int MultiSlider::FinishDrags(int cursor) {
  for (int i = 0; i < m_count; ++i) {
    const auto index = static_cast<size_t>(i);
    if (m_anchorHovered[index][static_cast<size_t>(cursor)] && m_dragging[index] && m_dragCursor[index] == cursor)
      DragAnchor(i, cursor);
  }
  return 0;
}

void MultiSlider::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int cursor = button.cursor;
  if (!Hovered(cursor)) {
    m_pressed = false;
    return;
  }
  if (button.pressed) {
    if (m_count == 0) return;
    m_pressed = true;
    OnPress(cursor);
    return;
  }
  const int reported = m_pressed ? FinishDrags(cursor) : 0;
  // Cleared after FinishDrags, which still reads the flags, and for both cursors at once.
  m_dragging.assign(m_dragging.size(), false);
  m_pressed = false;
  Send(Report(reported, cursor, false));
}
