#pragma once
// PlayPresentationCommand (type 5): the first tab-separated field names a
// library presentation (its file name without ".vqp"), or is a single
// blank. On the render thread a playing presentation is stopped first
// ("The current presentation is stopped."; a blank alone with nothing
// playing is answered "No presentation is playing."), then the named one
// starts ("Started playing presentation <name>", or "Failed to play
// <name>"). A name the library does not list is refused at once ("No
// presentation named <name> was found."), so a peer cannot reach files
// outside the library.
#include "ipc/channel/remotecommand.h"

class PlayPresentationCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
