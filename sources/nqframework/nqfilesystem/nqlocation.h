#pragma once
// Where a path given to the file system is taken from. Every location but
// Resources and WorkingDir stands for a system folder; the engine's files
// there live in its "Velquor" subfolder (FileSystem::GetSystemPath gives the
// system folder itself).
#include <cstdint>

namespace NQ {

struct Location {
  enum Type : int32_t {
    Resources = 0,        // mounted archives first, then the resource search paths
    RoamingAppData = 1,   // $XDG_CONFIG_HOME, else ~/.config
    LocalAppData = 2,     // $XDG_DATA_HOME, else ~/.local/share
    UserPictures = 3,     // XDG user folder PICTURES, else ~/Pictures
    UserVideos = 4,       // XDG user folder VIDEOS, else ~/Videos
    ProgramData = 5,      // $VELQUOR_PROGRAM_DATA, else /var/lib
    ProgramFiles = 6,     // $VELQUOR_PROGRAM_FILES, else /opt
    Documents = 7,        // XDG user folder DOCUMENTS, else ~/Documents
    Temp = 8,             // $TEMP, else $TMPDIR, else /tmp
    WorkingDir = 9,       // the path unchanged, relative to the current folder
    UserMusic = 10,       // XDG user folder MUSIC, else ~/Music
    User = 11,            // the home folder
    InstallationDir = 12  // "../.." against the current folder
  };
};

}  // namespace NQ
