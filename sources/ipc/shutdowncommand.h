#pragma once
// ShutDownCommand (type 10): replies "Velquor is shutting down.", finishes,
// and only then hands the close request to the host (render thread), so the
// channel can close the command before the engine goes down. A host that
// gave no way to close it (Core's close callback; the command-line host
// gives none) is answered kNoHostClose and left running. The argument is
// ignored.
#include "ipc/channel/remotecommand.h"

class ShutDownCommand : public RemoteCommand {
 public:
  static constexpr const char* kNoHostClose =
      "Velquor cannot be shut down from here: its host gave no way to close it.";

  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
