#pragma once
// The capture sample rate of the process: 48000 Hz at start, 12000 Hz while
// the multiplayer client is in a room (the audio scene switches it and
// reopens the capture device). The device selector, the audio player and
// the wave writer read it. Render thread only.
#include <cstdint>

extern uint32_t captureSampleRate;
