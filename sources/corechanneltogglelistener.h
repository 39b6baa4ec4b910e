#pragma once
// CoreChannelToggleListener: what a channel switched on or off brings about
// beyond the render: the room hears the render's sliders (as the attached
// project's when that one is current), unless a narration plays and owns
// the view, and the current project renews its histogram and
// colocalisation for the channels now shown.
//
// Ownership: a small view of the Core, made where a channel is switched;
// it borrows the Core and looks every service up at the call.
#include <string>

#include "foundation/voxels/renderschemes/channeltogglelistener.h"

class Core;

class CoreChannelToggleListener : public ChannelToggleListener {
 public:
  explicit CoreChannelToggleListener(Core* core) : m_core(core) {}

  void OnChannelIntensityToggled(const std::string& sliderJson) override;

 private:
  Core* const m_core;
};
