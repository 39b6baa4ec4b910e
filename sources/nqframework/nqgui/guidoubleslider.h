#pragma once
// DoubleSlider ("DoubleSlider"): a lower and an upper thumb on one range,
// for windows and thresholds.
//
// The lower thumb is the first child, the upper the second; each keeps its
// offset from the slider's left edge in its first anchor. A press on a
// thumb drags it (the thumbs may pass each other); a press between them
// drags both, kept on the track. Scroll steps move the thumb on the
// cursor's side (left or right of a middle band 10 % wide), each thumb held
// between the range's end and the other thumb. Every report carries the
// lower value as `value` and the upper as `value2`; drags report in
// progress, releases and scroll steps final values. The shader gets the
// fractions of the range as u_valueA (lower) and u_valueB (upper).
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

class DoubleSlider : public GUIScrollWidget {
 public:
  DoubleSlider() = default;

  // Places both thumbs from their values between two layouts.
  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;
  void OnEvent(const NQ::BasicEvents::GUICursorScroll& scroll) override;

  // Not clamped; send nothing.
  virtual void SetLowerValue(float value);
  virtual void SetUpperValue(float value);
  // Drags of the lower thumb, the upper thumb and both, to `cursor`.
  virtual void DragLower(int cursor);
  virtual void DragUpper(int cursor);
  virtual void DragBoth(int cursor);

  void SetRange(float min, float max) {
    m_min = min;
    m_max = max;
  }
  float GetMinValue() const { return m_lowerValue; }
  float GetMaxValue() const { return m_upperValue; }
  // Steps of one thumb, clamped to the range only; -1 (the default) is a
  // hundredth of the range.
  void IncrementMin();
  void DecrementMin();
  void IncrementMax();
  void DecrementMax();
  void SetMinIncrement(float step) { m_minIncrement = step; }
  void SetMinDecrement(float step) { m_minDecrement = step; }
  void SetMaxIncrement(float step) { m_maxIncrement = step; }
  void SetMaxDecrement(float step) { m_maxDecrement = step; }
  bool IsDragging() const { return m_draggingLower || m_draggingUpper || m_draggingBoth; }

 protected:
  enum Thumb : int { kLower = 0, kUpper = 1 };

  DoubleSlider(const DoubleSlider& other) = default;

  float Width() const { return 2.0f * m_halfSize.x; }
  float Height() const { return 2.0f * m_halfSize.y; }
  GUIElement* ThumbElement(Thumb thumb) const;
  float ThumbWidth(Thumb thumb) const;
  float ThumbOffset(Thumb thumb) const;
  // Moves the thumb's offset and its value with it (no report).
  void SetThumbOffset(Thumb thumb, float offset);
  // Clamps `position` (stored back) to the thumb's travel, moves the thumb
  // there and reports in progress.
  void MoveThumbTo(Thumb thumb, float& position);
  // Moves both thumbs by `delta`, held on the track, and reports.
  void MoveBoth(float delta);
  void SendValues(int cursor, bool inProgress) const;
  void PlaceThumbs();
  // The step of a thumb given its field, falling back to the default.
  float StepOf(float field) const;

  // A press has started the drags; the scrubbing variant remembers where.
  virtual void OnPress(int cursor);
  // The drag of `thumbs` (lower, upper or both, as kDrag... flags) has been
  // finished by a release.
  virtual void OnDragFinished(int thumbs);

  static constexpr int kDragLower = 1;
  static constexpr int kDragUpper = 2;
  static constexpr int kDragBoth = kDragLower | kDragUpper;

  std::array<bool, 2> m_hoveredLower{false, false};
  std::array<bool, 2> m_hoveredUpper{false, false};
  std::array<bool, 2> m_hoveredBetween{false, false};
  std::array<float, 2> m_cursorX{0.0f, 0.0f};
  std::array<float, 2> m_previousX{0.0f, 0.0f};
  float m_lowerValue = 0.0f;
  float m_upperValue = 0.0f;
  float m_min = 0.0f;
  float m_max = 1.0f;
  float m_minIncrement = -1.0f;
  float m_minDecrement = -1.0f;
  float m_maxIncrement = -1.0f;
  float m_maxDecrement = -1.0f;
  bool m_draggingLower = false;
  bool m_draggingUpper = false;
  bool m_draggingBoth = false;
  int m_dragCursorLower = -1;
  int m_dragCursorUpper = -1;
  int m_dragCursorBoth = -1;

 private:
  void ClassifyCursor(int cursor);
  bool RunsDrag(int cursor) const;
  // Continues the first drag (lower, upper, both) that `cursor` runs.
  void ContinueDrag(int cursor);
  void StepThumb(Thumb thumb, float delta, float increment, float decrement);
};
