#pragma once
// UnavailableCommand: the answer of a command type whose engine service
// this build does not have (confetti, the room's TV, video
// capture, project creation from image files, the cell finder). It replies
// "<name> is not available." and finishes; nothing else happens.
#include <string>

#include "ipc/channel/remotecommand.h"

class UnavailableCommand : public RemoteCommand {
 public:
  UnavailableCommand(Core* core, std::string name) : RemoteCommand(core), m_name(std::move(name)) {}
  void Execute(const char*, size_t) override { FinishWith(m_name + " is not available."); }

 private:
  std::string m_name;
};
