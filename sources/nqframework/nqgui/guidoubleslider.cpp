/*
 * Keeps two values, their thumb offsets and their shader fractions in step. Moves convert the
 * cursor to slider space, classify what lies under it and continue a running drag; presses use
 * that classification to choose the drag, so a move has to come first. Drags go from offset to
 * value through SetThumbOffset, while setters and layouts go from value to offset through
 * PlaceThumbs. Cursor positions and hover flags are kept per cursor, but m_pressed and the values
 * are shared.
 */
#include "nqframework/nqgui/guidoubleslider.h"

#include <algorithm>
#include <cmath>

#include "nqframework/nqgui/guislider.h"

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::GUICursorScroll;

namespace {

const char* UniformOf(int thumb) { return thumb == 0 ? "u_valueA" : "u_valueB"; }

// Scroll steps within this share of the half width around the middle move
// no thumb.
constexpr float kMiddleBand = 0.05f;

}  // namespace

std::unique_ptr<GUIElement> DoubleSlider::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new DoubleSlider(*this));
}

GUIElement* DoubleSlider::ThumbElement(Thumb thumb) const {
  const auto index = static_cast<size_t>(thumb);
  // A slider with fewer than two children gives null for the missing thumb; code that sets an
  // anchor tests for it.
  return index < m_children.size() ? m_children[index].get() : nullptr;
}

float DoubleSlider::ThumbWidth(Thumb thumb) const { return ElementWidth(ThumbElement(thumb)); }

float DoubleSlider::ThumbOffset(Thumb thumb) const { return FirstAnchorValue(ThumbElement(thumb)); }

// -1 marks an unset step: on a range of 0 to 50 it yields 0.5.
float DoubleSlider::StepOf(float field) const { return field == -1.0f ? (m_max - m_min) * 0.01f : field; }

void DoubleSlider::PlaceThumbs() {
  for (Thumb thumb : {kLower, kUpper}) {
    const float value = thumb == kLower ? m_lowerValue : m_upperValue;
    // A thumb travels the slider's width less its own. With a width of 200, a thumb of 20 and a
    // value at a quarter of the range, the offset is 0.25 * 180 = 45.
    if (GUIElement* element = ThumbElement(thumb))
      element->SetFirstAnchorValue(RangeFraction(value, m_min, m_max) * (Width() - ThumbWidth(thumb)));
  }
}

void DoubleSlider::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  GUIScrollWidget::Layout(viewport, dt, withChildren);
  // The first layout supplies the widths used here; the second applies the new anchors, with a
  // time step of 0 so that the time is not counted twice.
  PlaceThumbs();
  GUIScrollWidget::Layout(viewport, 0.0f, withChildren);
}

void DoubleSlider::SetLowerValue(float value) {
  m_lowerValue = value;
  SetMaterialFloat(m_renderProxy.GetMaterial().get(), UniformOf(kLower), RangeFraction(value, m_min, m_max));
  PlaceThumbs();
}

void DoubleSlider::SetUpperValue(float value) {
  m_upperValue = value;
  SetMaterialFloat(m_renderProxy.GetMaterial().get(), UniformOf(kUpper), RangeFraction(value, m_min, m_max));
  PlaceThumbs();
}

void DoubleSlider::IncrementMin() { SetLowerValue(SliderClamp(m_lowerValue + StepOf(m_minIncrement), m_min, m_max)); }
void DoubleSlider::DecrementMin() { SetLowerValue(SliderClamp(m_lowerValue - StepOf(m_minDecrement), m_min, m_max)); }
void DoubleSlider::IncrementMax() { SetUpperValue(SliderClamp(m_upperValue + StepOf(m_maxIncrement), m_min, m_max)); }
void DoubleSlider::DecrementMax() { SetUpperValue(SliderClamp(m_upperValue - StepOf(m_maxDecrement), m_min, m_max)); }

void DoubleSlider::SendValues(int cursor, bool inProgress) const {
  NQ::BasicEvents::GUIAction action = MakeAction(cursor, inProgress);
  action.value = m_lowerValue;
  action.value2 = m_upperValue;
  Send(action);
}

void DoubleSlider::SetThumbOffset(Thumb thumb, float offset) {
  if (GUIElement* element = ThumbElement(thumb)) element->SetFirstAnchorValue(offset);
  const float travel = Width() - ThumbWidth(thumb);
  // The inverse of PlaceThumbs: offset 45 on a travel of 180 gives 0.25. A thumb as wide as the
  // slider has no travel, so the fraction is 0 and the value m_min.
  const float fraction = travel > 0.0f ? offset / travel : 0.0f;
  SetMaterialFloat(m_renderProxy.GetMaterial().get(), UniformOf(thumb), fraction);
  (thumb == kLower ? m_lowerValue : m_upperValue) = m_min + fraction * (m_max - m_min);
}

void DoubleSlider::MoveThumbTo(Thumb thumb, float& position) {
  const float width = ThumbWidth(thumb);
  position = ClampToTravel(position, width, Width());
  // The position is the thumb's centre and the anchor its left edge: centre 55 with width 20 gives
  // offset 45.
  SetThumbOffset(thumb, position - width * 0.5f);
  SendValues(0, true);
}

void DoubleSlider::MoveBoth(float delta) {
  const float lower = ThumbOffset(kLower);
  const float upper = ThumbOffset(kUpper);
  // Limits the step before either thumb moves, so the gap between them survives at the ends.
  // Offsets 30 and 90 with thumbs of 20 on a width of 200 allow steps from -30 to 90. The min and
  // max are needed because the thumbs may have passed each other.
  delta = std::max(delta, -std::min(lower, upper));
  delta = std::min(delta, Width() - (std::max(lower, upper) + ThumbWidth(kLower)));
  SetThumbOffset(kLower, lower + delta);
  SetThumbOffset(kUpper, upper + delta);
  SendValues(0, true);
}

void DoubleSlider::DragLower(int cursor) { MoveThumbTo(kLower, m_cursorX[static_cast<size_t>(cursor)]); }

void DoubleSlider::DragUpper(int cursor) { MoveThumbTo(kUpper, m_cursorX[static_cast<size_t>(cursor)]); }

void DoubleSlider::DragBoth(int cursor) {
  const auto c = static_cast<size_t>(cursor);
  MoveBoth(m_cursorX[c] - m_previousX[c]);
}

void DoubleSlider::ClassifyCursor(int cursor) {
  const auto c = static_cast<size_t>(cursor);
  const float a = m_cursorX[c] - ThumbOffset(kLower);
  const float b = m_cursorX[c] - ThumbOffset(kUpper);
  // The cursor's distance from each thumb's left edge. Where the thumbs overlap, the lower one
  // wins.
  m_hoveredLower[c] = a >= 0.0f && a < ThumbWidth(kLower);
  m_hoveredUpper[c] = !m_hoveredLower[c] && b >= 0.0f && b < ThumbWidth(kUpper);
  // Accepts either order of the thumbs. With offsets 30 and 90 and widths of 20, a cursor at 60
  // has a = 30 and b = -30, so it lies between.
  m_hoveredBetween[c] = !m_hoveredLower[c] && !m_hoveredUpper[c] &&
                        ((a > b && a > 0.0f && b < 0.0f) || (b > a && b > 0.0f && a < 0.0f));
}

bool DoubleSlider::RunsDrag(int cursor) const {
  return (m_draggingLower && m_dragCursorLower == cursor) || (m_draggingUpper && m_dragCursorUpper == cursor) ||
         (m_draggingBoth && m_dragCursorBoth == cursor);
}

void DoubleSlider::ContinueDrag(int cursor) {
  if (m_draggingLower && m_dragCursorLower == cursor) {
    DragLower(cursor);
  } else if (m_draggingUpper && m_dragCursorUpper == cursor) {
    DragUpper(cursor);
  } else {
    // Reached only after RunsDrag has said yes, so what remains is the drag of both.
    DragBoth(cursor);
  }
}

void DoubleSlider::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor) || !m_active) return;
  const auto c = static_cast<size_t>(move.cursor);
  // Saved before the overwrite; DragBoth moves by the difference of the two.
  m_previousX[c] = m_cursorX[c];
  // Measured from the left edge: centre 300, half width 100 and move.x 250 give 50.
  m_cursorX[c] = move.x - m_center.x + m_halfSize.x;
  ClassifyCursor(move.cursor);
  // No clip test: the thumbs' own hover flags decide what a press drags.
  const bool inside =
      std::fabs(m_center.x - move.x) < m_halfSize.x && std::fabs(m_center.y - move.y) < m_halfSize.y;
  const bool drags = RunsDrag(move.cursor);
  // A dragging cursor counts as hovering even off the slider; otherwise the button handler would
  // drop its release.
  SetHovered(move.cursor, drags || inside);
  if (drags) ContinueDrag(move.cursor);
}

void DoubleSlider::OnPress(int) {}

void DoubleSlider::OnDragFinished(int) {}

void DoubleSlider::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int cursor = button.cursor;
  const auto c = static_cast<size_t>(cursor);
  if (!Hovered(cursor)) {
    m_pressed = false;
    return;
  }
  if (button.pressed) {
    m_pressed = true;
    if (m_hoveredLower[c]) {
      m_draggingLower = true;
      m_dragCursorLower = cursor;
    } else if (m_hoveredUpper[c]) {
      m_draggingUpper = true;
      m_dragCursorUpper = cursor;
    } else if (m_hoveredBetween[c]) {
      m_draggingBoth = true;
      m_dragCursorBoth = cursor;
    }
    // Also called when the press hit neither a thumb nor the space between, in which case no drag
    // starts.
    OnPress(cursor);
    return;
  }
  if (m_pressed) {
    const struct {
      int* dragCursor;
      void (DoubleSlider::*drag)(int);
      int thumbs;
    } drags[] = {{&m_dragCursorLower, &DoubleSlider::DragLower, kDragLower},
                 {&m_dragCursorUpper, &DoubleSlider::DragUpper, kDragUpper},
                 {&m_dragCursorBoth, &DoubleSlider::DragBoth, kDragBoth}};
    for (const auto& drag : drags) {
      const int dragCursor = *drag.dragCursor;
      // -1 means that this kind of drag has no cursor to finish.
      if (dragCursor == -1) continue;
      // Makes the last step zero, so the closing call of DragBoth does not repeat the previous
      // movement.
      m_previousX[static_cast<size_t>(dragCursor)] = m_cursorX[static_cast<size_t>(dragCursor)];
      (this->*drag.drag)(dragCursor);
      *drag.dragCursor = -1;
      OnDragFinished(drag.thumbs);
    }
  }
  m_draggingLower = m_draggingUpper = m_draggingBoth = false;
  m_pressed = false;
  // Sent for a hovering cursor's release even when no drag ran.
  SendValues(0, false);
}

void DoubleSlider::StepThumb(Thumb thumb, float delta, float increment, float decrement) {
  float step = StepOf(m_minIncrement);
  if (delta > 0.0f && increment != -1.0f) step = increment;
  if (delta < 0.0f && decrement != -1.0f) step = decrement;
  const float signedStep = delta > 0.0f ? step : -step;
  if (thumb == kLower) {
    // The other thumb is the limit: lower 0.48, upper 0.5 and a step of 0.05 stop at 0.5.
    m_lowerValue = SliderClamp(m_lowerValue + signedStep, m_min, m_upperValue);
    m_draggingLower = false;
  } else {
    m_upperValue = SliderClamp(m_upperValue + signedStep, m_lowerValue, m_max);
    m_draggingUpper = false;
  }
  const float value = thumb == kLower ? m_lowerValue : m_upperValue;
  // Only the value and the uniform change here; the thumb element follows at the next Layout.
  SetMaterialFloat(m_renderProxy.GetMaterial().get(), UniformOf(thumb), RangeFraction(value, m_min, m_max));
}

void DoubleSlider::OnEvent(const GUICursorScroll& scroll) {
  if (!KnownCursor(scroll.cursor)) return;
  if (scroll.onlyWhenHovered && !Hovered(scroll.cursor)) return;
  const float cursorX = m_cursorX[static_cast<size_t>(scroll.cursor)];
  const float middle = Width() * 0.5f;
  // With a width of 200, a cursor below 95 steps the lower thumb and one above 105 the upper; in
  // between, the values are reported unchanged.
  if (cursorX < (1.0f - kMiddleBand) * middle) {
    StepThumb(kLower, scroll.delta, m_minIncrement, m_minDecrement);
  } else if (cursorX > (1.0f + kMiddleBand) * middle) {
    StepThumb(kUpper, scroll.delta, m_maxIncrement, m_maxDecrement);
  }
  m_pressed = false;
  SendValues(scroll.cursor, false);
}
