#pragma once
// MultiSlider ("MultiSlider"): any number of anchors on one range, each a
// child element keeping its offset from the slider's left edge in its
// first anchor (the transfer-function editor's colour slider adds one per
// control point with AddAnchor). It takes cursor moves and buttons but no
// scroll steps.
//
// A press drags the anchor nearest to the cursor: the scrubbing variant
// picks among all anchors, the plain one between the first two only.
// Reports: the plain slider sends the first two values (`value`,
// `value2`; 0 for an anchor it lacks); the scrubbing one the value of the
// anchor concerned with its index as the argument. Drags report in
// progress, releases final values.
//
// Thread: render thread only.
#include <array>
#include <memory>
#include <vector>

#include "nqframework/nqgui/guiwidget.h"

class MultiSlider : public GUIWidget {
 public:
  MultiSlider() = default;

  // Places every anchor from its value between two layouts.
  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  // Moves anchor `index` to the position of `cursor` and reports it.
  virtual void DragAnchor(int index, int cursor);

  void SetRange(float min, float max) {
    m_min = min;
    m_max = max;
  }
  // Kept for the menus; the slider itself does not step.
  void SetIncrement(float increment) { m_increment = increment; }
  float GetIncrement() const { return m_increment; }
  // Appends `element` as the next anchor's child. (The element's own
  // layout anchors keep their name.)
  void AddAnchor(std::unique_ptr<GUIElement> element, float value);
  using GUIElement::AddAnchor;
  // Forgets the anchor's state; its child element stays in the tree for
  // the caller to remove or reuse. Nothing for an index out of range.
  void RemoveAnchor(int index);
  int GetAnchorCount() const { return m_count; }
  float GetAnchorValue(int index) const { return m_values.at(static_cast<size_t>(index)); }
  bool IsAnchorHovered(int index, int cursor) const {
    return m_anchorHovered.at(static_cast<size_t>(index))[static_cast<size_t>(cursor)];
  }

 protected:
  MultiSlider(const MultiSlider& other) = default;

  float Width() const { return 2.0f * m_halfSize.x; }
  float Height() const { return 2.0f * m_halfSize.y; }
  GUIElement* AnchorElement(int index) const;
  // Clamps `position` (stored back) to anchor `index`'s travel, moves the
  // anchor there and reports in progress.
  void MoveAnchorTo(int index, float& position);
  // From the cursor to the middle of anchor `index`, along the slider.
  float AnchorDistance(int index, int cursor) const;
  // The anchor a press by `cursor` would drag; -1 without anchors.
  virtual int PickAnchor(int cursor) const;
  virtual void OnPress(int cursor);
  // Finishes the drags of a release by `cursor` and returns the anchor the
  // final report names.
  virtual int FinishDrags(int cursor);
  // The report about anchor `index`.
  virtual NQ::BasicEvents::GUIAction Report(int index, int cursor, bool inProgress) const;
  float ValueOr0(size_t index) const { return index < m_values.size() ? m_values[index] : 0.0f; }

  std::array<float, 2> m_cursorX{0.0f, 0.0f};
  int m_count = 0;
  std::vector<std::array<bool, 2>> m_anchorHovered;
  std::vector<float> m_values;
  float m_min = 0.0f;
  float m_max = 1.0f;
  float m_increment = -1.0f;
  std::vector<bool> m_dragging;
  std::vector<int> m_dragCursor;
};
