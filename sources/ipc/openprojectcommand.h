#pragma once
// OpenProjectCommand (type 0): opens a library project, or two as main and
// attached project. Argument: the first name, optionally a tab and the
// second name. The card restore opens them on the render thread; a worker
// waits until the first project is current and idle, or gives up after the
// remote command time-out with "Failed to open project <name>.".
#include <string>

#include "ipc/channel/remotecommand.h"

class OpenProjectCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  // Two names.
  size_t GetArgumentLimit() const override { return 2 * kDefaultArgumentLimit; }

 private:
  bool IsAlreadyOpen(const std::string& first, const std::string* second) const;
  void WaitUntilOpen(const std::string& first, const std::string* second);
};
