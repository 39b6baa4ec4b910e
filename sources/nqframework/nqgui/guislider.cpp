/*
 * Converts between a value and a thumb offset within the free travel, which is the slider's width
 * less the thumb's. A cursor move stores the position and the hover flag; the button handler then
 * relies on both, so a press acts on what the last move saw. The handlers reach DragTo,
 * HoverValue, OnPress and FinishDrag as virtual calls, through which derived sliders change the
 * mapping but keep the event flow.
 */
#include "nqframework/nqgui/guislider.h"

#include <algorithm>
#include <cmath>

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::GUICursorScroll;
using NQ::BasicEvents::GUIHover;

namespace {

constexpr float kScrubSlowdownPerHeight = 0.0625f;
constexpr float kMaxScrubSlowdown = 0.9f;

}  // namespace

float SliderClamp(float value, float low, float high) { return std::max(low, std::min(value, high)); }

float RangeFraction(float value, float min, float max) { return max != min ? (value - min) / (max - min) : 0.0f; }

float ClampToTravel(float position, float thumbWidth, float width) {
  // A thumb 20 wide on a track 100 wide has its centre held to 10..90.
  return SliderClamp(position, thumbWidth * 0.5f, width - thumbWidth * 0.5f);
}

float FirstAnchorValue(const GUIElement* element) {
  return element != nullptr && !element->GetAnchors().empty() ? element->GetAnchors().front().value : 0.0f;
}

float ElementWidth(const GUIElement* element) { return element != nullptr ? 2.0f * element->GetHalfSize().x : 0.0f; }

float ScrubFactor(float offsetY, float height) {
  // Half a height is the way from the centre to the edge, so `beyond` counts heights past the
  // edge. With height 20 and offsetY 170 it is 8, which gives a factor of 0.5.
  const float beyond = height > 0.0f ? std::max(0.0f, std::fabs(offsetY) / height - 0.5f) : 0.0f;
  return 1.0f - std::min(beyond * kScrubSlowdownPerHeight, kMaxScrubSlowdown);
}

float Scrub(float& scrubX, float cursorX, float previousX, float offsetY, float height) {
  const float factor = ScrubFactor(offsetY, height);
  // Within the height `beyond` is exactly 0 and the factor exactly 1, so the float comparison
  // holds.
  if (factor == 1.0f) {
    scrubX = cursorX;
  } else {
    scrubX += factor * (cursorX - previousX);
  }
  return factor;
}

std::unique_ptr<GUIElement> Slider::CloneSelf() const { return std::unique_ptr<GUIElement>(new Slider(*this)); }

float Slider::Fraction(float value) const { return RangeFraction(value, m_min, m_max); }

float Slider::Step() const { return m_increment == -1.0f ? (m_max - m_min) * 0.01f : m_increment; }

float Slider::ThumbWidth() const { return ElementWidth(Thumb()); }

void Slider::WriteValueUniform(float fraction) {
  SetMaterialFloat(m_renderProxy.GetMaterial().get(), "u_value", fraction);
}

void Slider::SetValue(float value) {
  m_value = value;
  const float fraction = Fraction(value);
  WriteValueUniform(fraction);
  // A value of 25 in 0..100 with width 200 and thumb 20 gives 0.25 * 180 = 45. A value outside the
  // range puts the thumb outside the travel.
  if (GUIElement* thumb = Thumb()) thumb->SetFirstAnchorValue(fraction * (Width() - ThumbWidth()));
}

void Slider::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  GUIScrollWidget::Layout(viewport, dt, withChildren);
  if (GUIElement* thumb = Thumb()) thumb->SetFirstAnchorValue(Fraction(m_value) * (Width() - ThumbWidth()));
  // The offset above needs the sizes from the first pass; this one applies the new anchor, with a
  // dt of 0 so that no time is counted twice.
  GUIScrollWidget::Layout(viewport, 0.0f, withChildren);
}

void Slider::Increment() { SetValue(SliderClamp(m_value + Step(), m_min, m_max)); }

void Slider::Decrement() { SetValue(SliderClamp(m_value - Step(), m_min, m_max)); }

void Slider::SendValue(int cursor, bool inProgress) const {
  NQ::BasicEvents::GUIAction action = MakeAction(cursor, inProgress);
  action.value = m_value;
  Send(action);
}

// With width 200, thumb 20 and range 0..100, position 55 gives offset 45, fraction 0.25 and value
// 25; position 300 is held to 190 and gives 100. A thumb as wide as the track leaves no travel,
// and the value becomes m_min.
void Slider::MoveThumbTo(float& position) {
  const float thumb = ThumbWidth();
  const float travel = Width() - thumb;
  position = ClampToTravel(position, thumb, Width());
  const float offset = position - thumb * 0.5f;
  if (GUIElement* handle = Thumb()) handle->SetFirstAnchorValue(offset);
  const float fraction = travel > 0.0f ? offset / travel : 0.0f;
  WriteValueUniform(fraction);
  m_value = m_min + fraction * (m_max - m_min);
  SendValue(0, true);
}

void Slider::DragTo(int cursor) { MoveThumbTo(m_cursorX[static_cast<size_t>(cursor)]); }

// The same mapping as MoveThumbTo, but the thumb and m_value stay as they are; only the stored
// cursor position is clamped.
float Slider::HoverValue(int cursor) {
  const float thumb = ThumbWidth();
  const float travel = Width() - thumb;
  float& position = m_cursorX[static_cast<size_t>(cursor)];
  position = ClampToTravel(position, thumb, Width());
  const float fraction = travel > 0.0f ? (position - thumb * 0.5f) / travel : 0.0f;
  return m_min + fraction * (m_max - m_min);
}

void Slider::OnPress(int) {}

void Slider::FinishDrag(int cursor) { DragTo(cursor); }

void Slider::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor) || !m_active) return;
  const int cursor = move.cursor;
  m_cursorX[static_cast<size_t>(cursor)] = CursorXOf(move.x);
  if (Drags(cursor) || IsInside({move.x, move.y}, m_center)) {
    // A dragging cursor counts as hovered even outside the slider; otherwise its release would
    // fail the hover test in the button handler and the final value would not be sent.
    SetHovered(cursor, true);
    if (Drags(cursor)) {
      DragTo(cursor);
    } else {
      Send(GUIHover{m_action, cursor, true, HoverValue(cursor)});
    }
    return;
  }
  const bool wasHovered = Hovered(cursor);
  SetHovered(cursor, false);
  if (wasHovered) Send(GUIHover{m_action, cursor, false, HoverValue(cursor)});
}

void Slider::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int cursor = button.cursor;
  if (!Hovered(cursor)) {
    m_pressed = false;
    return;
  }
  if (button.pressed) {
    // A second cursor's press takes the drag over.
    m_pressed = true;
    m_dragging = true;
    m_dragCursor = cursor;
    OnPress(cursor);
    return;
  }
  // Runs before the flags are cleared and before the final report, because it may still change
  // m_value.
  if (m_pressed && cursor == m_dragCursor) FinishDrag(cursor);
  m_dragging = false;
  m_pressed = false;
  SendValue(cursor, false);
}

void Slider::OnEvent(const GUICursorScroll& scroll) {
  if (!KnownCursor(scroll.cursor)) return;
  if (scroll.onlyWhenHovered && !Hovered(scroll.cursor)) return;
  const float step = scroll.delta > 0.0f ? Step() : -Step();
  m_value = SliderClamp(m_value + step, m_min, m_max);
  // The thumb itself follows at the next Layout, which places it from m_value.
  WriteValueUniform(Fraction(m_value));
  // Ends a running drag, so that the next cursor move does not overwrite the stepped value.
  m_dragging = false;
  m_pressed = false;
  SendValue(scroll.cursor, false);
}
