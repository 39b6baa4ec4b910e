#pragma once
// CloseProjectsCommand (type 11): closes the main and the attached project
// on the render thread and leaves the idle state alone on the menu stack,
// then replies "Closed opened projects.". The argument is ignored.
#include "ipc/channel/remotecommand.h"

class CloseProjectsCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
