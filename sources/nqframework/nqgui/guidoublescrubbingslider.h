#pragma once
// DoubleScrubbingSlider ("DoubleScrubbingSlider"): a DoubleSlider with the
// fine control of ScrubbingSlider: dragged thumbs slow down the farther
// the cursor is above or below the slider.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guidoubleslider.h"

class DoubleScrubbingSlider : public DoubleSlider {
 public:
  DoubleScrubbingSlider() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  using DoubleSlider::OnEvent;
  void DragLower(int cursor) override;
  void DragUpper(int cursor) override;
  void DragBoth(int cursor) override;

 protected:
  DoubleScrubbingSlider(const DoubleScrubbingSlider& other) = default;
  void OnPress(int cursor) override;
  void OnDragFinished(int thumbs) override;

 private:
  void ScrubThumb(Thumb thumb, int cursor);
  void SetThumbAspect(Thumb thumb, float factor);

  std::array<float, 2> m_scrubX{0.0f, 0.0f};
  std::array<float, 2> m_offsetY{0.0f, 0.0f};
};
