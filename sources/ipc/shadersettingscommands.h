#pragma once
// ImportShaderSettingsCommand (type 2) and ExportShaderSettingsCommand
// (type 3): load and save the render schemes of the open main project as a
// file holding one length-prefixed string, the schemes' compact JSON and a
// line feed. The whole argument is the file's path; it must lie inside the
// allowed folders (RemotePaths), else the command refuses it as a file it
// cannot open; it is opened without following a symbolic link below the
// allowed folder (RemotePaths::OpenConfined). Both run wholly on the
// caller's thread.
#include "ipc/channel/remotecommand.h"

class VoxelProject;

class ImportShaderSettingsCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};

class ExportShaderSettingsCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
};
