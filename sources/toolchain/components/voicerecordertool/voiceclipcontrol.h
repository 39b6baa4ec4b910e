#pragma once
// The voice recorder tool's start and stop of a clip, shared by its radial
// item and its menu. A clip that cannot be started, or that the disk did not
// take whole, is said on the HUD for kClipWarningMs (the recorder logs the
// file and the cause): otherwise the user would speak into nothing, or find
// the clip cut short only when playing it.
//
// Thread: render thread only.
class AudioRecorder;
class HUD;

namespace voice_clip {

constexpr const char* kNotStartedText = "The clip could not be started:<n>its folder cannot be written.";
constexpr const char* kCutText = "The clip could not be written whole:<n>the disk refused it.";
constexpr int kClipWarningMs = 5000;

// Starts a clip in the recorder's folder; false (warned) when it cannot.
bool Start(AudioRecorder& recorder, HUD* hud);
// Ends the running clip and marks both hands' menus for a new clip list;
// false (warned) when the clip is not whole.
bool Stop(AudioRecorder& recorder, HUD* hud);

}  // namespace voice_clip
