/*
 * Adds a slowdown to the drags of the base slider. Moves record the cursor's height offset, the
 * drag overrides turn it into a factor, and that factor also sets the thumbs' aspect until the
 * release puts it back to 1.
 */
#include "nqframework/nqgui/guidoublescrubbingslider.h"

#include "nqframework/nqgui/guislider.h"

using NQ::BasicEvents::GUICursorMove;

std::unique_ptr<GUIElement> DoubleScrubbingSlider::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new DoubleScrubbingSlider(*this));
}

void DoubleScrubbingSlider::OnEvent(const GUICursorMove& move) {
  // Stored before the base handler runs, because that handler may continue a drag that reads this
  // offset.
  if (KnownCursor(move.cursor) && m_active) m_offsetY[static_cast<size_t>(move.cursor)] = move.y - m_center.y;
  DoubleSlider::OnEvent(move);
}

void DoubleScrubbingSlider::SetThumbAspect(Thumb thumb, float factor) {
  if (GUIElement* element = ThumbElement(thumb)) element->SetAnchor(kAnchorConstAspect, kUnitAbsolute, factor);
}

void DoubleScrubbingSlider::ScrubThumb(Thumb thumb, int cursor) {
  const auto c = static_cast<size_t>(cursor);
  SetThumbAspect(thumb, Scrub(m_scrubX[c], m_cursorX[c], m_previousX[c], m_offsetY[c], Height()));
  // MoveThumbTo clamps m_scrubX in place, so no overshoot builds up beyond the track's end.
  MoveThumbTo(thumb, m_scrubX[c]);
}

void DoubleScrubbingSlider::DragLower(int cursor) { ScrubThumb(kLower, cursor); }

void DoubleScrubbingSlider::DragUpper(int cursor) { ScrubThumb(kUpper, cursor); }

void DoubleScrubbingSlider::DragBoth(int cursor) {
  const auto c = static_cast<size_t>(cursor);
  const float factor = ScrubFactor(m_offsetY[c], Height());
  SetThumbAspect(kLower, factor);
  SetThumbAspect(kUpper, factor);
  MoveBoth((m_cursorX[c] - m_previousX[c]) * factor);
}

void DoubleScrubbingSlider::OnPress(int cursor) {
  // Starts the slowed position at the cursor rather than where an earlier drag ended.
  m_scrubX[static_cast<size_t>(cursor)] = m_cursorX[static_cast<size_t>(cursor)];
}

void DoubleScrubbingSlider::OnDragFinished(int thumbs) {
  if (thumbs & kDragLower) SetThumbAspect(kLower, 1.0f);
  if (thumbs & kDragUpper) SetThumbAspect(kUpper, 1.0f);
}
