#include "ipc/refreshlistscommand.h"

#include "cards/cardmanager.h"
#include "core.h"
#include "ipc/remotecommandjobs.h"

void RefreshListsCommand::Execute(const char*, size_t) {
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    if (CardManager* cards = GetCore()->GetCardManager()) {
      cards->RefreshProjectTreeView();
      cards->RefreshPresentationTreeView();
    }
    FinishWith("Refreshed project and presentation list.");
  });
}
