/*
 * Checks the requested names against the volume library, hands them to the card manager as a card
 * record, and leaves a worker polling until the project is there. Refusals are answered at once
 * from Execute; after that the worker alone ends the command. The worker changes nothing itself,
 * it only watches the core's current project.
 */
#include "ipc/openprojectcommand.h"

#include <chrono>
#include <thread>

#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandtimeout.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

void OpenProjectCommand::Execute(const char* data, size_t count) {
  const auto fields = RemoteArguments::SplitFields(ArgumentText(data, count), '\t');
  const std::string& first = fields[0];
  const std::string* second = fields.size() >= 2 ? &fields[1] : nullptr;
  VolumeLibrary* library = GetCore()->GetVolumeLibrary();
  for (const std::string* name : {&first, second}) {
    if (name != nullptr && !library->HasEntry(*name)) return FinishWith("No project named " + *name + " was found.");
  }
  if (IsAlreadyOpen(first, second)) return FinishWith("Project is already open.");

  CardRecord card;
  card.m_projectName = first;
  // Without a second name the record carries "\n" in this field and m_has_2 is false, while
  // RestoreState is passed an empty string.
  card.m_projectName_2 = second != nullptr ? *second : std::string("\n");
  card.m_has_2 = second != nullptr;
  GetCore()->GetCardManager()->RestoreState(card, second != nullptr ? *second : std::string());

  auto self = shared_from_this();
  // `second` points into `fields`, which is gone once Execute returns, so the worker gets copies
  // of both names and takes the address of its own copy.
  std::string secondName = second != nullptr ? *second : std::string();
  const bool two = second != nullptr;
  TaskManager::GetInstance().AddTask([self, this, first, secondName, two] {
    WaitUntilOpen(first, two ? &secondName : nullptr);
  });
}

bool OpenProjectCommand::IsAlreadyOpen(const std::string& first, const std::string* second) const {
  const BaseProject* main = GetCore()->GetProject();
  const VoxelProject* attached = GetCore()->GetAttachedProject();
  return (main != nullptr && main->GetProjectName() == first) ||
         (second != nullptr && attached != nullptr && attached->GetProjectName() == *second);
}

void OpenProjectCommand::WaitUntilOpen(const std::string& first, const std::string* second) {
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  // Reads the render thread's slots without a lock, as the card restore's
  // other observers do: the pointer is only compared and asked for its
  // name and busy flag.
  for (;;) {
    // Tested first in every round, so an abandoned command ends without a reply and before the
    // core is asked for its project again.
    if (IsAbandoned()) return Finish();
    const VoxelProject* current = GetCore()->GetCurrentProject();
    // Comes before the deadline test, so a project that is ready in the last round still counts as
    // opened.
    if (current != nullptr && current->GetProjectName() == first && !current->IsBusy()) break;
    if (std::chrono::steady_clock::now() >= deadline) return FinishWith("Failed to open project " + first + ".");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string reply = "Opened project " + first;
  if (second != nullptr) reply += " and project " + *second;
  FinishWith(reply + ".");
}
