#pragma once
// The steps of the application's file-system set-up: finding the packed data
// archive "data.nq" and reading the build information it carries
// ("buildInfo.txt"). vqApplication::SetupFileSystem runs them at start-up on
// the render thread, before anything else of the application.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqzipreader.h"

// Names the archive to mount ahead of the usual places.
inline constexpr const char* kDataArchiveVariable = "VELQUOR_DATA_ARCHIVE";

struct BuildInfo {
  std::string buildNumber;
  std::string describe;
};

struct DataArchiveCandidate {
  boost::filesystem::path path;
  NQ::FileHandle file;
};

// The places "data.nq" is looked for, in order: the file named by
// VELQUOR_DATA_ARCHIVE when set, "../data.nq", "data.nq", then "data.nq"
// beside the executable, two folders above it (where the build puts it for
// the command-line host) and in the folder above it; last, when the engine
// runs from a shared library (the Python module, the C# binding's
// library), beside that library and in the folder above it.
std::vector<boost::filesystem::path> DataArchiveCandidates();
// The first candidate that opens as a valid file; an invalid handle and the
// last path tried when none does.
DataArchiveCandidate FindDataArchive();

// The folder of the Python packages and scripts that ship with the engine:
// "python" in the installation folder when there is one, else "python"
// beside the data archive FindDataArchive finds (where a build tree keeps
// them). It may not exist.
boost::filesystem::path ShippedPythonFolder();

// Mounts the first archive FindDataArchive finds in the engine file
// system and returns it, for its run to take out again; null, with the
// places looked at logged, when there is none or it cannot be read.
NQ::ZipReaderPtr MountDataArchive();
// Mounts the archive and loads the settings over the defaults packed in it
// (the user's config.xml, or the defaults alone without one): what a host
// that runs no engine, such as a session server, reads its settings from.
// False when no archive could be mounted (logged as MountDataArchive does).
bool LoadPackedSettings();

// Logs every line of `text` at level 0 as it stands and takes the values of
// "BUILD: %s" and "GIT_DESCRIBE: %s" lines (the text after the keyword up to
// the first white space; the last such line wins). Lines without a value
// change nothing.
void ReadBuildInfo(const std::string& text, BuildInfo& info);

// The build number of the last file-system set-up as a number; -1 before one
// has read a numeric build number. Any thread.
int GetLoadedBuildNumber();
void SetLoadedBuildNumber(const std::string& buildNumber);
