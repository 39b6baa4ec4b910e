#pragma once
// The command types of the remote channel and the factory that makes a
// command for a type. The values travel on the wire as signed 32-bit
// numbers and never change.
#include <cstdint>
#include <memory>

class Core;
class RemoteCommand;

enum class RemoteCommandType : int32_t {
  OpenProject = 0,
  CreateProject = 1,
  ImportShaderSettings = 2,
  ExportShaderSettings = 3,
  RefreshLists = 4,
  PlayPresentation = 5,
  ConnectMultiplayer = 6,
  ShootConfetti = 7,
  DisplayMessage = 8,
  Authenticate = 9,
  ShutDown = 10,
  CloseProjects = 11,
  RecordPresentation = 12,
  RunVqFind = 13,
  SetTVSlide = 14,
};

// A new command of `type` acting on `core`; null for a type outside 0 to 14.
std::shared_ptr<RemoteCommand> CreateRemoteCommand(int32_t type, Core* core);
