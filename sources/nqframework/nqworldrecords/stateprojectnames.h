#pragma once
// The project names a recorded world state (a narration's index entry or an
// exercise's world-state entry) holds: its opened-project and
// attached-project sections.
// Threads: a function of its arguments only.
#include <map>
#include <string>

#include "nqframework/nqworldrecords/narrationrecords.h"

namespace StateProjectNames {

// Sets the section (StateBuffer::OpenedProject or AttachedProject) to
// `name`. A shorter name drops the bytes it would leave at the end of the
// state stream, so that the last section keeps its length. The stream
// becomes a new memory file then.
void SetProjectSection(NarrationIndexEntry& entry, int section, const std::string& name);
// Each of the two sections that names a key of `newNames` takes its value.
// True when one did.
bool RenameProjects(NarrationIndexEntry& entry, const std::map<std::string, std::string>& newNames);

}  // namespace StateProjectNames
