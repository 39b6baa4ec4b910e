/*
 * Maps the cursor's x straight to a share of the full width, with no thumb travel to subtract, and
 * reuses Slider's handling of moves, presses and releases.
 */
#include "nqframework/nqgui/guiseekbar.h"

SeekBar::SeekBar() { m_increment = 0.001f; }

std::unique_ptr<GUIElement> SeekBar::CloneSelf() const { return std::unique_ptr<GUIElement>(new SeekBar(*this)); }

void SeekBar::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  // Skips Slider's version, which would set the first child's anchor as a thumb.
  GUIScrollWidget::Layout(viewport, dt, withChildren);
}

void SeekBar::SetValue(float value) {
  m_value = value;
  WriteValueUniform(Fraction(value));
}

float SeekBar::FractionAt(int cursor) const {
  return Width() > 0.0f ? m_cursorX[static_cast<size_t>(cursor)] / Width() : 0.0f;
}

void SeekBar::DragTo(int cursor) {
  // At 250 on a bar 200 wide the fraction is 1.25.
  const float fraction = FractionAt(cursor);
  WriteValueUniform(fraction);
  m_value = m_min + fraction * (m_max - m_min);
  SendValue(0, true);
}

float SeekBar::HoverValue(int cursor) { return m_min + FractionAt(cursor) * (m_max - m_min); }

void SeekBar::OnPress(int cursor) { DragTo(cursor); }
