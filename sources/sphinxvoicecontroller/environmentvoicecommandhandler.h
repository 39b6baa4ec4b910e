#pragma once
// The voice commands on the room and on display options that are user
// settings: the room, podium and scale bar, display settings, cuts, voxel
// interpolation, colour-blind colours, the command list and confetti.
#include <vector>

#include "sphinxvoicecontroller/voicecommandhandler.h"

namespace VoiceCmd {

class EnvironmentVoiceCommandHandler : public VoiceCommandHandler {
 public:
  // Registers the handler's commands and starts listening.
  explicit EnvironmentVoiceCommandHandler(Core* core);

  void OnEvent(const VoiceCommandEvent& event) override;

 private:
  void ResetRoom(const VoiceCommandEvent& event);
  void SwitchRoom(const VoiceCommandEvent& event);
  void SwitchTraceOption(const VoiceCommandEvent& event);
  void SwitchMeshCuts(const VoiceCommandEvent& event);
  void SwitchSetting(const VoiceCommandEvent& event);
  void SwitchVoxelInterpolation(const VoiceCommandEvent& event);
  void ShowCommandList(const VoiceCommandEvent& event);
  void SwitchScaleBar(const VoiceCommandEvent& event);
  void SwitchPodium(const VoiceCommandEvent& event);
  void ShootConfetti(const VoiceCommandEvent& event);
  void SwitchColorBlindMode(const VoiceCommandEvent& event);

  static const std::vector<Route<EnvironmentVoiceCommandHandler>>& Routes();
};

}  // namespace VoiceCmd
