#pragma once
// SeekBar ("SeekBar"): the thumbless bar of a media player. The value
// follows the cursor across the whole width, unclamped, so a drag past an
// end reports values beyond the range. Made with the range 0..1 and an
// increment of 0.001; the GUI files give it no range.
//
// Thread: render thread only.
#include <memory>

#include "nqframework/nqgui/guislider.h"

class SeekBar : public Slider {
 public:
  SeekBar();

  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void SetValue(float value) override;
  void DragTo(int cursor) override;

 protected:
  SeekBar(const SeekBar& other) = default;
  float HoverValue(int cursor) override;
  // The value jumps to the pressed point.
  void OnPress(int cursor) override;

 private:
  // The cursor's place as a share of the width, unclamped.
  float FractionAt(int cursor) const;
};
