#pragma once
// RunVqFindCommand (type 13): checks a cell diameter (1 to 200) and a
// channel (1 to 4, within the current project) given as two blank-separated
// decimal numbers, storing the diameter in "vqFindCellSize" before the
// channel is checked. This engine runs no cell finder: a request that
// passes the checks is answered "vqFind is not available.".
#include "ipc/channel/remotecommand.h"

class RunVqFindCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  std::string GetInvalidArgumentText() const override {
    return "Invalid argument for running vqFind; arguments must be positive integers.";
  }
};
