#pragma once
// ScrollWindow ("ScrollWindow"): shows children longer than itself and
// scrolls them along one axis (vertical unless SetHorizontal): by dragging
// the content (with momentum after the release), by dragging along the
// scroll bar (a band 0.1 layout units wide at the right or bottom edge) and
// by the wheel. Content pulled past either end springs back; with an item
// spacing set, a list at rest snaps to a multiple of it.
//
// Lengths given in points (internal length, item spacing) are the
// content's; the offset is in layout units along the axis, 0 at the start.
// The children are laid out in the content rectangle, told the visible
// rectangle (SetViewRect) and clipped to it, and drawn with the scissor
// test. A content drag that passes the drag threshold pauses the children
// (SetActive(false)) so that the press does not act on a child. The shader
// gets u_offset, u_scrollingLength, u_scrollBarDirection (1 vertical) and
// u_showBackground (1 while a cursor is over the bar).
//
// The element's own hover flags mean "over the scroll bar". A clone is a
// plain element.
//
// Thread: render thread only, with the GL context current for Draw.
#include <array>

#include "nqframework/nqgui/guiwidget.h"

class ScrollWindow : public GUIScrollWidget {
 public:
  ScrollWindow() = default;

  void Draw(const glm::mat4& viewProjection, bool withChildren) override;
  // Also ends a running drag and unfreezes.
  void UnregisterListeners() override;
  // Runs the scrolling physics over `dt` (at most 0.1 s a step) and lays
  // the children out in the scrolled content.
  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;
  void OnEvent(const NQ::BasicEvents::GUICursorScroll& scroll) override;

  void SetInternalLength(float points) { m_internalLength = points; }
  float GetInternalLength() const { return m_internalLength; }
  // Points between snap positions; 0 or less switches snapping off.
  void SetItemSpacing(float points) { m_itemSpacing = points; }
  float GetItemSpacing() const { return m_itemSpacing; }
  // The share of the half extent a content drag travels before it scrolls.
  void SetDragThreshold(float fraction) { m_dragThreshold = fraction; }
  float GetDragThreshold() const { return m_dragThreshold; }
  void SetScrollOffset(float offset) { m_offset = offset; }
  float GetScrollOffset() const { return m_offset; }
  // The offset of the content's end (to scroll there after appending).
  float GetEndOffset() const;
  void SetFrozen(bool frozen) { m_frozen = frozen; }
  void SetHorizontal() { m_vertical = false; }
  void SetVertical() { m_vertical = true; }
  bool IsVertical() const { return m_vertical; }
  float GetVelocity() const { return m_velocity; }
  bool IsDragging() const { return m_dragging; }
  bool IsBarDragging() const { return m_barDragging; }

 protected:
  float Axis(glm::vec2 v) const { return m_vertical ? v.y : v.x; }
  // Layout units per point along the axis.
  float UnitsPerPoint() const { return Axis(m_unitsPerPixel / m_pointsPerPixel); }
  float Extent() const { return Axis(m_halfSize); }
  // The content's length in layout units, as the points give it.
  float RawContentLength() const { return m_internalLength * UnitsPerPoint(); }
  // The cursor's position along the axis (see the class comment).
  float AxisPosition(glm::vec2 cursor) const;
  // Updates the per-cursor positions and hover flags; false when the
  // cursor is not over the window. `passes` lets a drag continue outside.
  bool TrackCursor(const NQ::BasicEvents::GUICursorMove& move, bool passes);
  // Maps the cursor's place along the bar to the offset.
  void DragBar(glm::vec2 cursor);
  bool OverBar(int cursor) const { return IsHovered(cursor); }

  bool m_dragging = false;
  bool m_barDragging = false;
  int m_dragCursor = 0;
  std::array<bool, 2> m_hoveredInside{false, false};
  bool m_frozen = false;
  float m_holdTimer = 0.0f;
  std::array<float, 2> m_cursorPos{0.0f, 0.0f};
  std::array<float, 2> m_previousPos{0.0f, 0.0f};
  std::array<float, 2> m_dragStartPos{0.0f, 0.0f};

 private:
  void RunPhysics(float h, float contentLength);
  void WriteUniforms();
  void DragContent(int cursor);

  float m_internalLength = 1.0f;
  float m_offset = 0.0f;
  bool m_vertical = true;
  float m_dragThreshold = 0.1f;
  float m_velocity = 0.0f;
  float m_lastMoveTime = 0.0f;
  float m_scrollTime = 0.0f;
  float m_itemSpacing = -3.4028235e38f;
  bool m_childrenPaused = false;
  // The viewport of the last layout, for the scissor box.
  float m_viewportHalfWidth = 1.0f;
  float m_viewportHalfHeight = 1.0f;
};
