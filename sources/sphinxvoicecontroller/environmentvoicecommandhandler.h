#pragma once
// The voice commands on the room and on display options that are user
// settings: the room, podium and scale bar, display settings, cuts, voxel
// interpolation, colour-blind colours, the command list and confetti.
// Settings are the named bool settings of ConfigManager: each change is
// saved at once and announced through the settings' changed callback. No
// command needs an open project; steps that use one are skipped without.
// After any delivered command an open configuration menu reads the
// settings again.
//
// Thread: render thread only.
#include <functional>
#include <string>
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

  // The switch rule over the bool setting `setting`: the hint `hint`,
  // "<title> turned on|off" after a change (`extra` runs after the setting
  // was stored, before the reply), "<title> already enabled|disabled" when
  // nothing changes.
  void SwitchStoredSetting(const std::string& verb, const char* setting, const std::string& hint,
                           const std::string& title, const std::string& alreadyTitle,
                           const std::function<void(bool)>& extra = {}) const;
  // The current project's cut-plane menus rebuild; nothing without one.
  void MarkCutPlaneMenusDirty() const;
  void ShowScaleBar(bool show) const;
  bool IsInRoom() const;
  void RefreshConfigMenu() const;

  static const std::vector<Route<EnvironmentVoiceCommandHandler>>& Routes();
};

}  // namespace VoiceCmd
