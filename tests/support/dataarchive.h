#pragma once
// Mounts the data archive the build packed (resources, shaders, fonts) into
// the engine file system, as start-up does. Answers false when the archive
// cannot be opened.
namespace testing_support {

bool MountTestDataArchive();

}  // namespace testing_support
