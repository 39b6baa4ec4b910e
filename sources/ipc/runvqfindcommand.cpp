/*
 * Runs the checks in a fixed order and answers with the first that fails: both numbers readable,
 * diameter, channel range, open project, the project's own channel count.
 */
#include "ipc/runvqfindcommand.h"

#include "configsettings/configmanager.h"
#include "core.h"
#include "ipc/channel/remotearguments.h"
#include "projects/voxelproject/voxelproject.h"

void RunVqFindCommand::Execute(const char* data, size_t count) {
  const auto fields = RemoteArguments::SplitFields(ArgumentText(data, count), ' ');
  const auto diameter = RemoteArguments::ParseDecimal(fields[0]);
  // With one field the second is never read and the channel stays empty, so "12" alone gets the
  // invalid-argument text.
  const auto channel = fields.size() >= 2 ? RemoteArguments::ParseDecimal(fields[1]) : std::nullopt;
  if (!diameter || !channel) return FinishWith(GetInvalidArgumentText());
  if (*diameter < 1 || *diameter > 200) return FinishWith("Channel diameter must be between 1 and 200.");
  // Saves and calls the changed callback.
  ConfigManager::SetFloatVariable("vqFindCellSize", static_cast<float>(*diameter));
  // The diameter is stored by now: "20 9" is refused here, yet leaves 20 in the setting.
  if (*channel < 1 || *channel > 4) return FinishWith("Channel number must be between 1 and 4.");
  const VoxelProject* project = GetCore()->GetCurrentProject();
  if (project == nullptr) return FinishWith("Project must be open to run vqFind.");
  if (project->GetChannelCount() < *channel) return FinishWith("Project does not contain specified channel.");
  FinishWith("vqFind is not available.");
}
