#pragma once
// The time a frame moves the engine on by, as the frame loop or a host
// gives it to the application's and the projects' Update. A time that is
// NaN, infinite or below 0 would be turned into whole milliseconds and
// added to the projects' clocks, which is undefined for it and leaves them
// anywhere. Stateless; any thread.

// The longest time one frame moves the engine on by: a host whose frames
// stalled for an hour does not skip the fades and the playback further.
constexpr float kLongestFrameSeconds = 3600.0f;

// `seconds` up to kLongestFrameSeconds; 0, with one logged line naming the
// value, for a time that is not a finite number of 0 or more seconds.
float FrameSeconds(float seconds);
