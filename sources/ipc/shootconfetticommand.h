#pragma once
// ShootConfettiCommand (type 7): fires confetti. Argument: the first
// tab-separated field, a count of decimal digits, held to 1 to 50: that
// many celebrations go off on the render thread, answered "Shooting
// confetti.". A Core without confetti answers "Confetti is not
// available.".
#include <optional>
#include <string>

#include "ipc/channel/remotecommand.h"

class ShootConfettiCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  std::string GetInvalidArgumentText() const override { return "Invalid argument for shooting confetti."; }
  // The bursts a field asks for; empty when it is not a decimal count.
  static std::optional<int> BurstCount(const std::string& field);
};
