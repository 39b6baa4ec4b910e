#pragma once
// The voice commands on the features of the open project: counting points,
// traces, tracks and surfaces, key frames, cut planes and closing the
// project. Every command but closing needs a current project; the handler
// takes Core's current project afresh at every event.
//
// Thread: render thread only (the exit prompt's buttons run later on it).
#include <functional>
#include <string>
#include <vector>

#include "sphinxvoicecontroller/voicecommandhandler.h"

class VoxelProject;

namespace VoiceCmd {

class ProjectVoiceCommandHandler : public VoiceCommandHandler {
 public:
  // Registers the handler's commands and starts listening.
  explicit ProjectVoiceCommandHandler(Core* core);

  void OnEvent(const VoiceCommandEvent& event) override;

  // Shows "Open a project to change a project feature" and returns true
  // when there is no current project.
  bool RequireProject() const;

 private:
  void SwitchCountingPoints(const VoiceCommandEvent& event);
  void SwitchSurfaces(const VoiceCommandEvent& event);
  void SwitchTraces(const VoiceCommandEvent& event);
  void SwitchTracks(const VoiceCommandEvent& event);
  void SwitchKeyFrames(const VoiceCommandEvent& event);
  void ResetCutPlanes(const VoiceCommandEvent& event);
  void ExitProject(const VoiceCommandEvent& event);

  // The switch rule with this handler's texts: the hint "Show " + feature,
  // "<title> turned on|off" after a change, "Already showing|hiding
  // <feature>" when nothing changes.
  void SwitchFeature(const std::string& verb, bool current, const std::string& title, const std::string& feature,
                     const std::function<void(bool)>& change) const;
  // The current project and, when one is bound, the attached one.
  std::vector<VoxelProject*> ProjectAndBound() const;
  // "Save & Exit" of the exit prompt.
  void SaveSettingsAndExit() const;

  static const std::vector<Route<ProjectVoiceCommandHandler>>& Routes();

  VoxelProject* m_project = nullptr;
};

}  // namespace VoiceCmd
