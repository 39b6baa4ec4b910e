#pragma once
// AuthenticateCommand (type 9): signs the user in with a token. Argument:
// blank-separated fields, the two login texts and optionally an
// administrator id, which is set whatever the login's result. Fewer than two
// fields are refused. The fields are secrets: never logged.
#include "ipc/channel/remotecommand.h"

class AuthenticateCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  std::string GetInvalidArgumentText() const override { return "Invalid argument for authentication."; }
};
