#pragma once
// ScrubbingSlider ("ScrubbingSlider"): a Slider whose thumb slows down the
// farther the cursor is above or below it, so that long drags give fine
// control; the thumb narrows (its constAspect anchor) to show the speed.
// It reports no hovers.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guislider.h"

class ScrubbingSlider : public Slider {
 public:
  ScrubbingSlider() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  using Slider::OnEvent;
  void DragTo(int cursor) override;

 protected:
  ScrubbingSlider(const ScrubbingSlider& other) = default;
  void OnPress(int cursor) override;
  void FinishDrag(int cursor) override;

 private:
  std::array<float, 2> m_scrubX{0.0f, 0.0f};
  std::array<float, 2> m_previousX{0.0f, 0.0f};
  std::array<float, 2> m_offsetY{0.0f, 0.0f};
};
