#pragma once
// What happens after a channel's brightness is switched on or off: the
// render's slider object (JSON text) goes to the other users of the room
// and the project renews its histogram and colocalisation. Those services
// live above the render schemes, so the application implements this and
// hands it to SchemeRender::ToggleIntensityByChannel.
//
// Thread: called on the render thread.
#include <string>

class ChannelToggleListener {
 public:
  virtual ~ChannelToggleListener() = default;
  virtual void OnChannelIntensityToggled(const std::string& sliderJson) = 0;
};
