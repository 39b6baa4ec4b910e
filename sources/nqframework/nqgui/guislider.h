#pragma once
// Slider ("Slider"): the single-value slider of the GUI files, and the
// base of its fine-control variant ScrubbingSlider and of the thumbless
// SeekBar.
//
// A slider turns cursor drags and scroll steps into a value in [min, max],
// shows it through the uniform u_value (the fraction of the range) and,
// for the two thumbed kinds, through the place of its first child, the
// thumb, whose first anchor holds its offset from the slider's left edge.
// Drags report GUIAction with inProgress set; the release and each scroll
// step report the final value with inProgress cleared (receivers save
// settings only then). Slider and SeekBar also report GUIHover with the
// value under the cursor. An increment of -1 means a hundredth of the
// range. A range of no width (min == max) holds every value at min's
// place: fractions are 0 then.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

// How fast a scrubbed thumb follows the cursor: 1 within the slider's
// height, down to 0.1 at 14.4 heights or more beyond its edge.
// `offsetY` is the cursor's height over the slider's centre.
float ScrubFactor(float offsetY, float height);
// Moves `scrubX` by the cursor's last step at the speed of `offsetY`'s
// factor; within the slider's height the thumb jumps to the cursor.
// Returns the factor.
float Scrub(float& scrubX, float cursorX, float previousX, float offsetY, float height);

// `value` held to [low, high]; unlike std::clamp defined when the bounds
// cross (a thumb wider than its track), and then the lower bound wins.
float SliderClamp(float value, float low, float high);
// (value - min) / (max - min); 0 for a range of no width.
float RangeFraction(float value, float min, float max);
// `position` held to where a thumb `thumbWidth` wide can centre on a track
// `width` wide; the left end when the thumb is wider than the track.
float ClampToTravel(float position, float thumbWidth, float width);
// The first anchor of `element` (a thumb's offset); 0 without one.
float FirstAnchorValue(const GUIElement* element);
// Twice the element's half width; 0 for null.
float ElementWidth(const GUIElement* element);

class Slider : public GUIScrollWidget {
 public:
  Slider() = default;

  // Places the thumb from the value between two layouts of the subtree.
  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;
  void OnEvent(const NQ::BasicEvents::GUICursorScroll& scroll) override;

  // Not clamped; sends nothing.
  virtual void SetValue(float value);
  // Moves to the position of `cursor` and reports it in progress.
  virtual void DragTo(int cursor);

  void SetRange(float min, float max) {
    m_min = min;
    m_max = max;
  }
  void SetIncrement(float increment) { m_increment = increment; }
  float GetValue() const { return m_value; }
  float GetMin() const { return m_min; }
  float GetMax() const { return m_max; }
  float GetIncrement() const { return m_increment; }
  bool IsDragging() const { return m_dragging; }
  // One step up or down, clamped to the range; sends nothing.
  void Increment();
  void Decrement();

 protected:
  Slider(const Slider& other) = default;

  // (value - min) / (max - min); 0 for a range of no width.
  float Fraction(float value) const;
  // The increment, or a hundredth of the range for -1.
  float Step() const;
  float Width() const { return 2.0f * m_halfSize.x; }
  float Height() const { return 2.0f * m_halfSize.y; }
  // Width of the thumb (the first child); 0 without one.
  float ThumbWidth() const;
  GUIElement* Thumb() const { return m_children.empty() ? nullptr : m_children.front().get(); }
  void WriteValueUniform(float fraction);
  // Clamps `position` (stored back) to the thumb's travel, moves the thumb
  // there and the value with it, and reports it in progress.
  void MoveThumbTo(float& position);
  // The cursor drags this slider.
  bool Drags(int cursor) const { return m_dragging && m_dragCursor == cursor; }
  float CursorXOf(float x) const { return x - m_center.x + m_halfSize.x; }
  void SendValue(int cursor, bool inProgress) const;

  // The value GUIHover reports for the cursor's place.
  virtual float HoverValue(int cursor);
  // A press over the slider has started a drag.
  virtual void OnPress(int cursor);
  // The dragging cursor has been released, before the final report.
  virtual void FinishDrag(int cursor);

  std::array<float, 2> m_cursorX{0.0f, 0.0f};
  float m_value = 0.0f;
  float m_min = 0.0f;
  float m_max = 1.0f;
  float m_increment = -1.0f;
  bool m_dragging = false;
  int m_dragCursor = 0;
};
