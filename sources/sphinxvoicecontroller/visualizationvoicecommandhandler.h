#pragma once
// The voice commands that change how the current project is rendered:
// thresholds and windows, brightness, contrast, quality and opacity, render
// modes, channels and masks.
#include <vector>

#include "sphinxvoicecontroller/voicecommandhandler.h"

namespace VoiceCmd {

class VisualizationVoiceCommandHandler : public VoiceCommandHandler {
 public:
  // Registers the handler's commands and starts listening.
  explicit VisualizationVoiceCommandHandler(Core* core);

  void OnEvent(const VoiceCommandEvent& event) override;

 private:
  void SwitchChannel(const VoiceCommandEvent& event);
  void SetThresholdWindow(const VoiceCommandEvent& event);
  void SetDisplayProperty(const VoiceCommandEvent& event);
  void SwitchMaskDisplay(const VoiceCommandEvent& event);
  void SwitchMaskData(const VoiceCommandEvent& event);
  void SwitchRenderMode(const VoiceCommandEvent& event);
  void HandleAutoWindowThreshold(const VoiceCommandEvent& event);
  void AdjustThresholdWindow(const VoiceCommandEvent& event);
  void AdjustDisplayProperty(const VoiceCommandEvent& event);

  static const std::vector<Route<VisualizationVoiceCommandHandler>>& Routes();
};

}  // namespace VoiceCmd
