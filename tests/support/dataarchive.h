#pragma once
// Mounts the data archive the build packed (resources, shaders, fonts) into
// the engine file system, as start-up does, for the lifetime of the mount
// returned. Null when the archive cannot be opened.
#include <memory>

#include "support/scopedmount.h"

namespace testing_support {

std::unique_ptr<ScopedMount> MountTestDataArchive();
// The archive's folders for programs, textures and GUI files (and the GUI
// palette), as the application sets them.
void UseArchiveResourceFolders();
// Both at once, for a fixture whose members load resources while they are
// built (a whole Core): the archive first in its members.
std::unique_ptr<ScopedMount> MountTestDataArchiveInUse();

}  // namespace testing_support
