#pragma once
// ConnectMultiplayerCommand (type 6): joins a private multiplayer room by
// its access code, or leaves the current room when the first tab-separated
// field is a single blank. The room look-up blocks the caller's thread; the
// client is changed on the render thread, the old connection closed first,
// and joins with the code (which the room checks). A look-up that finds
// nothing (an empty name or "DNE") is refused, and so is a room whose own
// code differs ("Could not connect to the selected server.").
#include "ipc/channel/remotecommand.h"

class ConnectMultiplayerCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
