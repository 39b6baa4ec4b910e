#pragma once
// RefreshListsCommand (type 4): asks the host to refresh its project and
// presentation lists (render thread), then replies "Refreshed project and
// presentation list.". The argument is ignored.
#include "ipc/channel/remotecommand.h"

class RefreshListsCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
