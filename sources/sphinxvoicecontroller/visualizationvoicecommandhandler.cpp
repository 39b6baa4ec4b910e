#include "sphinxvoicecontroller/visualizationvoicecommandhandler.h"

namespace VoiceCmd {

using VisualHandler = VisualizationVoiceCommandHandler;

// Token numbers: 1 switch verb, 2 strict switch verb, 3 direction,
// 4 channel number, 5 number, 6 percentage, 7 bound, 8 scope, 9 render mode,
// 10 slider kind, 11 display property, 12 mask display option.
const std::vector<VoiceCommandHandler::Route<VisualHandler>>& VisualHandler::Routes() {
  static const std::vector<Route<VisualHandler>> routes = {
      {8, "channel", {1, 4}, &VisualHandler::SwitchChannel},
      {5, "set.*(threshold|window)", {8, 7, 10, 5}, &VisualHandler::SetThresholdWindow},
      {4, "set.*(brightness|contrast|quality|opacity)", {8, 11, 5}, &VisualHandler::SetDisplayProperty},
      {1, "masked voxels|unmasked voxels|mask colors|threshold masks|thresholded masks", {1, 12},
       &VisualHandler::SwitchMaskDisplay},
      {2, "masks?|mask data|mask layer", {1}, &VisualHandler::SwitchMaskData},
      {19, "absorption|max(?:imum)? projection|surface|average|(?:gradient|value|depth) map", {2, 9},
       &VisualHandler::SwitchRenderMode},
      {3, "auto(?:matic)?(?:-| )?(window|threshold)", {10}, &VisualHandler::HandleAutoWindowThreshold},
      {7, "threshold|window", {3, 8, 7, 10, 6}, &VisualHandler::AdjustThresholdWindow},
      {6, "brightness|contrast|quality|opacity", {3, 11, 8, 6}, &VisualHandler::AdjustDisplayProperty},
  };
  return routes;
}

VisualHandler::VisualizationVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

void VisualHandler::OnEvent(const VoiceCommandEvent& event) { Serve(*this, Routes(), event); }

void VisualizationVoiceCommandHandler::SwitchChannel(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::SetThresholdWindow(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::SetDisplayProperty(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::SwitchMaskDisplay(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::SwitchMaskData(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::SwitchRenderMode(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::HandleAutoWindowThreshold(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::AdjustThresholdWindow(const VoiceCommandEvent&) {}
void VisualizationVoiceCommandHandler::AdjustDisplayProperty(const VoiceCommandEvent&) {}

}  // namespace VoiceCmd
