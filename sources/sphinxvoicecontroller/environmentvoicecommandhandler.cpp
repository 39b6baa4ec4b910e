#include "sphinxvoicecontroller/environmentvoicecommandhandler.h"

namespace VoiceCmd {

using RoomHandler = EnvironmentVoiceCommandHandler;

// Tokens: 1 switch verb, 13 trace option, 14 environment setting phrase.
const std::vector<VoiceCommandHandler::Route<RoomHandler>>& RoomHandler::Routes() {
  static const std::vector<Route<RoomHandler>> routes = {
      {20, "(reset) (?:the )?(room)", {}, &RoomHandler::ResetRoom},
      {21, "room", {1}, &RoomHandler::SwitchRoom},
      {11, "connected component trac(?:ing|es?) colors?|(trace|swc) (cuts?|cutting)", {1, 13},
       &RoomHandler::SwitchTraceOption},
      {13, "(mesh|surface) (cuts?|cutting)", {1}, &RoomHandler::SwitchMeshCuts},
      {0,
       "(subtitles?|labels?|bounding box|citations?|shiny surfaces?|water ?tight roi|render(?:ing)? inside "
       "(?:of )(?:surfaces?|mesh(?:es)?)|segmentation outside of cuts?|connected component molecule colors?|"
       "molecule interaction|shading on textured surfaces?|distance fade|distant data|(tools?|menus?).*in "
       "captures?|demo mode)",
       {1, 14},
       &RoomHandler::SwitchSetting},
      {22, "interpolate voxels?|voxel interpolation", {1}, &RoomHandler::SwitchVoxelInterpolation},
      {24, "show .*commands?|show all|what can i say", {}, &RoomHandler::ShowCommandList},
      {23, "3d scale ?bar", {1}, &RoomHandler::SwitchScaleBar},
      {26, "podium", {1}, &RoomHandler::SwitchPodium},
      {25, "confetti|celebrate", {}, &RoomHandler::ShootConfetti},
      {27, "color blind", {1}, &RoomHandler::SwitchColorBlindMode},
  };
  return routes;
}

RoomHandler::EnvironmentVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

void RoomHandler::OnEvent(const VoiceCommandEvent& event) { Serve(*this, Routes(), event); }

void EnvironmentVoiceCommandHandler::ResetRoom(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchRoom(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchTraceOption(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchMeshCuts(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchSetting(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchVoxelInterpolation(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::ShowCommandList(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchScaleBar(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchPodium(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::ShootConfetti(const VoiceCommandEvent&) {}
void EnvironmentVoiceCommandHandler::SwitchColorBlindMode(const VoiceCommandEvent&) {}

}  // namespace VoiceCmd
