#pragma once
// Questions about project files on disk, asked before or without opening a
// project, through the current storage. Any thread.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "projectfileio/project.h"

namespace ProjectIO {

// True when the path is a regular file that starts with the project magic
// "velq": ".vqg" data files and ".vqr" placeholders such as "empty.vqr".
bool IsAProjectFile(const boost::filesystem::path& path);

// True when another program (the viewer showing the project) holds the
// metadata database beside the project file at `path` open: this process
// would be refused it (MetadataFolderLock).
bool IsMetadataInUse(const boost::filesystem::path& path);

// Opens the standard project at `path` with its metadata database. The
// returned handle is not Valid when the data file is refused (the reason is
// logged), also when it is signed by a key that `trustedKeys` does not hold
// (an empty list accepts every key), and when its metadata says its
// conversion did not finish (logged as OpenProject refuses it).
Project OpenStandardProject(const boost::filesystem::path& path,
                            const std::vector<std::string>& trustedKeys = {});

}  // namespace ProjectIO

// True when the project file carries a signature. A file that does not open
// as a project raises the assertion "Project file is invalid" and gives
// false.
bool IsProjectSigned(const boost::filesystem::path& path);
