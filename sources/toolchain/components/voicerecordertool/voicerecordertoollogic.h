#pragma once
// VoiceRecorderToolLogic: records voice clips through the Core's audio
// recorder. Radial item Up offers Record while the recorder is idle and
// Stop while it records; a stop marks both hands' menus so that both
// rebuild their clip lists; a clip that cannot start or is cut is warned
// on the HUD (voiceclipcontrol.h). At the controller's tip a five-bar
// level meter follows the microphone and, while recording, a light pulses
// between black and red (period pi seconds). Nothing is drawn while a key-frame
// capture or its preview runs; the radial item still follows the state.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class AudioRecorder;

class VoiceRecorderToolLogic : public ToolComponent {
 public:
  static int TypeId();

  explicit VoiceRecorderToolLogic(Tool* tool);

  void Update(float seconds) override;

  // The radial item's actions.
  void Record() const;
  void Stop() const;

  float GetBlinkAngle() const { return m_blinkAngle; }

 private:
  enum Icon : int { kRecordIcon, kStopIcon, kIconCount };

  AudioRecorder* Recorder() const;
  void DrawIndicators(int state) const;
  void ShowRadialItem(int state);

  float m_blinkAngle = 0.0f;
  std::array<NQ::TexturePtr, kIconCount> m_icons{};
};
