#pragma once
// CreateProjectCommand (type 1): converts a TIFF image set into a new
// project, puts it into the project library and sets an optional voxel
// size. Argument: five tab-separated fields, the source file, the output
// folder, the project name, "8" to convert to 8 bits, and the voxel size as
// three comma-separated numbers (may be empty).
//
// Safety: the source and the output folder must lie inside the allowed
// folders (RemotePaths) and the name must be one plain path component. An
// existing target is only ever replaced when it is an engine project
// folder (it holds "<name>.vqg"); the project creation then replaces that
// project's own files and nothing else. Any other existing target ends the
// command with a refusal; no folder tree is ever removed. A project open
// from the target is closed first (with the attached one; the menus go
// back to the idle state), so no open project reads files being replaced.
//
// The conversion runs on a task-manager worker; the library entry and the
// voxel size follow. A conversion that does not end within the remote
// command time-out is cancelled.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "ipc/channel/remotecommand.h"

namespace ProjectIO {
class Project;
}

class CreateProjectCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  // Two paths and a name, and the short fields.
  size_t GetArgumentLimit() const override { return 3 * kDefaultArgumentLimit + 256; }
  std::string GetInvalidArgumentText() const override { return "Invalid argument for creating a project."; }

 private:
  void Convert(const std::vector<std::string>& fields, const std::string& folder,
               const std::vector<std::string>& files);
  // False when the render thread did not get to it within the time-out.
  bool CloseProjectsIn(const boost::filesystem::path& target);
  void ApplyVoxelSize(ProjectIO::Project& project, const std::string& field);
};
