#include "sphinxvoicecontroller/projectvoicecommandhandler.h"

namespace VoiceCmd {

using ProjectHandler = ProjectVoiceCommandHandler;

// Token 1: the switch verb.
const std::vector<VoiceCommandHandler::Route<ProjectHandler>>& ProjectHandler::Routes() {
  static const std::vector<Route<ProjectHandler>> routes = {
      {10, "counting points?", {1}, &ProjectHandler::SwitchCountingPoints},
      {14, "mesh|meshes|surfaces", {1}, &ProjectHandler::SwitchSurfaces},
      {12, "traces?|swcs?", {1}, &ProjectHandler::SwitchTraces},
      {15, "tracks?|tracking points?", {1}, &ProjectHandler::SwitchTracks},
      {9, "key ?frames?", {1}, &ProjectHandler::SwitchKeyFrames},
      {17, "(reset|remove|delete) (?:the )?(cuts?|cut ?planes?)", {}, &ProjectHandler::ResetCutPlanes},
      {18, "(?:exit|close) (?:the )?project", {}, &ProjectHandler::ExitProject},
  };
  return routes;
}

ProjectHandler::ProjectVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

void ProjectHandler::OnEvent(const VoiceCommandEvent& event) { Serve(*this, Routes(), event); }

void ProjectVoiceCommandHandler::SwitchCountingPoints(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::SwitchSurfaces(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::SwitchTraces(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::SwitchTracks(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::SwitchKeyFrames(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::ResetCutPlanes(const VoiceCommandEvent&) {}
void ProjectVoiceCommandHandler::ExitProject(const VoiceCommandEvent&) {}

}  // namespace VoiceCmd
