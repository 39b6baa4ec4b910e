#pragma once
// MultiScrubbingSlider ("MultiScrubbingSlider"): a MultiSlider with the
// fine control of ScrubbingSlider that drags the anchor nearest to the
// pressing cursor and names it in its reports.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guimultislider.h"

class MultiScrubbingSlider : public MultiSlider {
 public:
  MultiScrubbingSlider() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;
  void DragAnchor(int index, int cursor) override;

 protected:
  MultiScrubbingSlider(const MultiScrubbingSlider& other) = default;
  int PickAnchor(int cursor) const override;
  void OnPress(int cursor) override;
  int FinishDrags(int cursor) override;
  NQ::BasicEvents::GUIAction Report(int index, int cursor, bool inProgress) const override;

 private:
  void SetAnchorAspect(int index, float factor);

  std::array<float, 2> m_scrubX{0.0f, 0.0f};
  std::array<float, 2> m_previousX{0.0f, 0.0f};
  std::array<float, 2> m_offsetY{0.0f, 0.0f};
};
