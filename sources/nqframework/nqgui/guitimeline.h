#pragma once
// Timeline ("Timeline"): the time axis of the animation tool, inside a
// scroll window. It shows tick marks with whole-second labels across its
// width, spaced by the duration and the zoom (more width per second, more
// ticks), and hands the time under a pressing or dragging cursor to the
// owner's seek callback. The owner zooms it (which widens the element)
// and resizes the enclosing scroll window to match.
//
// Tick marks are children named "<name>_tickMark_<second>", each a
// thin quad placed in percent of the width so that it stays right when the
// width changes, with a Label child "<tick name>_label".
//
// Only the visible part (the rectangle the scroll window gives with
// SetViewRect) takes the cursor: a timeline outside a scroll window does
// not react.
//
// Thread: render thread only, with the GL context current while ticks are
// built.
#include <array>
#include <functional>
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

// Where the ticks of a time axis go: every `step` seconds from `first`
// while below `end` (the whole seconds of the duration).
struct TickPlan {
  int first = 1;
  int step = 1;
  int end = 0;
};
// `baseWidth` and `zoom` give the width one second gets; the wider, the
// closer the ticks.
TickPlan PlanTicks(int durationMs, float baseWidth, float zoom);

class Timeline : public GUIWidget {
 public:
  using SeekCallback = std::function<void(int timeMs)>;

  Timeline() = default;

  void SetViewRect(glm::vec2 topLeft, glm::vec2 bottomRight) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  // A changed duration always rebuilds the ticks.
  void SetDuration(int durationMs);
  int GetDuration() const { return m_durationMs; }
  void SetBaseWidth(float width);
  float GetBaseWidth() const { return m_baseWidth; }
  // Also widens the element to zoom x the base width.
  void SetZoom(float zoom);
  float GetZoom() const { return m_zoom; }
  void SetCallback(SeekCallback callback) { m_callback = std::move(callback); }
  // Set whenever the ticks are rebuilt; the owner resets it.
  bool GetTicksRebuilt() const { return m_ticksRebuilt; }
  void SetTicksRebuilt(bool rebuilt) { m_ticksRebuilt = rebuilt; }
  int GetTickStep() const { return m_tickStep; }
  bool IsScrubbing() const { return m_scrubbing; }

 protected:
  Timeline(const Timeline& other) = default;

 private:
  // Unless `force`, ticks of an unchanged step stay.
  void RebuildTicks(bool force);
  std::unique_ptr<GUIElement> MakeTick(int second, float seconds) const;

  int m_durationMs = 0;
  int m_tickStep = 0;
  float m_baseWidth = 0.0f;
  float m_zoom = 1.0f;
  glm::vec2 m_viewTopLeft{0.0f};
  glm::vec2 m_viewBottomRight{0.0f};
  bool m_scrubbing = false;
  int m_scrubCursor = 0;
  std::array<int, 2> m_cursorTimeMs{-1, -1};
  SeekCallback m_callback;
  bool m_ticksRebuilt = false;
};
