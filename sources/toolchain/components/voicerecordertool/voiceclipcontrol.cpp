/*
 * Both calls run the recorder first and pass its result through one helper, which warns on failure
 * and returns that result unchanged.
 */
#include "toolchain/components/voicerecordertool/voiceclipcontrol.h"

#include "audio/audiorecorder.h"
#include "scene/hud.h"

namespace voice_clip {

namespace {

bool Warned(bool ok, HUD* hud, const char* text) {
  if (!ok && hud != nullptr) hud->ShowWarning(text, kClipWarningMs);
  return ok;
}

}  // namespace

bool Start(AudioRecorder& recorder, HUD* hud) { return Warned(recorder.StartRecording(), hud, kNotStartedText); }

bool Stop(AudioRecorder& recorder, HUD* hud) {
  const bool whole = recorder.Stop();
  // Marked whether or not the clip came out whole.
  recorder.SetAreMenusDirty({true, true});
  return Warned(whole, hud, kCutText);
}

}  // namespace voice_clip
