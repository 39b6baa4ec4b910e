#pragma once
// The voice commands on the features of the open project: counting points,
// traces, tracks and surfaces, key frames, cut planes and closing the
// project.
#include <vector>

#include "sphinxvoicecontroller/voicecommandhandler.h"

namespace VoiceCmd {

class ProjectVoiceCommandHandler : public VoiceCommandHandler {
 public:
  // Registers the handler's commands and starts listening.
  explicit ProjectVoiceCommandHandler(Core* core);

  void OnEvent(const VoiceCommandEvent& event) override;

 private:
  void SwitchCountingPoints(const VoiceCommandEvent& event);
  void SwitchSurfaces(const VoiceCommandEvent& event);
  void SwitchTraces(const VoiceCommandEvent& event);
  void SwitchTracks(const VoiceCommandEvent& event);
  void SwitchKeyFrames(const VoiceCommandEvent& event);
  void ResetCutPlanes(const VoiceCommandEvent& event);
  void ExitProject(const VoiceCommandEvent& event);

  static const std::vector<Route<ProjectVoiceCommandHandler>>& Routes();
};

}  // namespace VoiceCmd
