#pragma once
// CreateProjectCommand (type 1): converts a TIFF image set into a new
// project, puts it into the project library and sets an optional voxel
// size. Argument: five tab-separated fields, the source file, the output
// folder, the project name, "8" to convert to 8 bits, and the voxel size as
// three comma-separated numbers (may be empty).
//
// Safety: the source and the output folder must lie inside the allowed
// folders (RemotePaths) and the name must be one plain path component.
// Both folders are opened below the allowed folder without following a
// symbolic link and held (NQ::HeldPath) from the checks on, and every
// source file is opened the same way before it is read: no link, dangling
// or swapped in while the command runs, takes a read or a write out of the
// allowed folders. The project is built in a private folder beside the
// target and takes the target's place in one step once it is finished, so
// a failed conversion leaves an older project whole. An existing target is
// only ever replaced when it is an engine project folder (it holds
// "<name>.vqg"); the older project then goes with everything in it. Any
// other existing target ends the command with a refusal. A project open
// from the target is closed first (with the attached one; the menus go
// back to the idle state), so no open project reads files being replaced.
//
// A source the reader refuses, on opening or while converting, is named
// in the reply as the peer named it, with the reader's cause.
//
// The conversion runs on a task-manager worker and stores the display the
// source suggests (its window, contrast and optical model, see
// ConversionDriver), so the new project opens with it; the library entry
// and the voxel size follow. A conversion that does not end within the remote
// command time-out is cancelled.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "ipc/channel/remotecommand.h"
#include "nqframework/nqfilesystem/nqheldpath.h"

class DataProvider;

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
  // What the conversion works on, held open from the checks on.
  struct Work {
    std::vector<std::string> fields;
    // The output folder joined with the name, as checked: for the library
    // and the open projects, never opened by this name.
    boost::filesystem::path target;
    NQ::HeldPath folder;                // the output folder
    std::vector<NQ::HeldPath> sources;  // the source files, in stacking order
    std::vector<std::string> sourceNames;  // the same files by the peer's names
  };

  // The refusal text; empty when `work` is ready to convert.
  std::string Prepare(const std::vector<std::string>& fields, Work& work);
  void Convert(Work& work);
  // Converts into the project `name` in `staging`; the failure text, empty
  // on success. The voxel size reply, if any, goes to `voxelReply`.
  std::string ConvertInto(const NQ::HeldPath& staging, const DataProvider& provider,
                          const std::vector<std::string>& fields, std::string& voxelReply);
  // False when the render thread did not get to it within the time-out.
  bool CloseProjectsIn(const boost::filesystem::path& target);
  // `text` with each source's held name ("/proc/self/fd/N") put back as
  // the peer named the file.
  static std::string NamedAsGiven(std::string text, const Work& work);
  // The reply to the voxel-size field.
  static std::string ApplyVoxelSize(ProjectIO::Project& project, const std::string& field);
};
