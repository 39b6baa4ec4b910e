#pragma once
// ShutDownCommand (type 10): replies "Velquor is shutting down.", finishes,
// and only then hands the close request to the host (render thread), so the
// channel can close the command before the engine goes down. The argument
// is ignored.
#include "ipc/channel/remotecommand.h"

class ShutDownCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
