/*
 * Runs in two halves: Start fills in the voice prompt and shows it, and CreateDictatedLabel runs
 * later from the accept callback, reading the text from the prompt and writing it to the project
 * file.
 */
#include "toolchain/components/labeltool/labeldictation.h"

#include <string>

#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/removeforbiddenlabelcharacters.h"
#include "virtualdisplay/voiceprompt.h"

void LabelDictation::Start(Core* core) {
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  VoicePrompt* const prompt = core != nullptr ? core->GetVoicePrompt() : nullptr;
  if (project == nullptr || prompt == nullptr) return;
  prompt->SetAcceptText("Save");
  prompt->SetDefaultText("Cancel");
  prompt->SetPromptText("Dictate new label:");
  prompt->SetSilenceTimeout(kSilenceSeconds);
  // The project pointer is captured as an identity only: it may dangle when the callback runs, so
  // it is compared with the Core's projects and not dereferenced.
  prompt->SetAcceptCallback([core, project] { CreateDictatedLabel(core, project); });
  prompt->SetTranscriptionFilter(RemoveForbiddenLabelCharacters);
  prompt->Show();
}

void LabelDictation::CreateDictatedLabel(Core* core, const VoxelProject* bound) {
  if (core == nullptr || core->GetVoicePrompt() == nullptr) return;
  // The bound project may have been closed while the prompt was open: only
  // a project the Core still holds is written.
  VoxelProject* project = nullptr;
  if (core->GetCurrentProject() == bound) project = core->GetCurrentProject();
  if (core->GetAttachedProject() == bound) project = core->GetAttachedProject();
  if (core->GetProject() != nullptr && core->GetProject() == bound) project = dynamic_cast<VoxelProject*>(core->GetProject());
  if (project == nullptr || project->GetLabelManager() == nullptr) return;
  const std::string text = core->GetVoicePrompt()->GetText();
  if (text.empty()) return;
  ProjectIO::Project file = project->GetProjectFile();
  file.CreateLabel(file.GetCurrentExperiment(), text);
  LabelManager& manager = *project->GetLabelManager();
  // CreateLabel wrote to the project file, so the manager has to reload before its size is asked
  // for. With 5 templates after the load, index 4 is selected, which relies on the new one being
  // last.
  manager.LoadLabelsFromDB();
  manager.SetCurrentLabelIndex(manager.GetAvailableLabelsSize() - 1);
}
