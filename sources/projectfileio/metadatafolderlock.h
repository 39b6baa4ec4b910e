#pragma once
// Whether a metadata database folder is another program's live database:
// LevelDB locks the folder it has open, and a second program (the viewer
// while a command reads the project) must neither rebuild nor remove it.
// Any thread; nothing is made or written.
#include <boost/filesystem/path.hpp>

namespace ProjectIO {

class MetadataFolderLock {
 public:
  // True when the lock of `folder` is taken by another program (or by a
  // database of this one opened outside the metadata registry).
  static bool IsHeld(const boost::filesystem::path& folder);
  // The database folder beside `projectFile` ("<stem>_metadata").
  static boost::filesystem::path FolderBeside(const boost::filesystem::path& projectFile);
};

}  // namespace ProjectIO
