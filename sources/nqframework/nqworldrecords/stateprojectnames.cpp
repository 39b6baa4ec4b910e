/*
 * Replaces project names inside a recorded world state: both project sections are looked up in a
 * map of new names, and a match is written back with the state stream trimmed to fit.
 */
#include "nqframework/nqworldrecords/stateprojectnames.h"

#include <stdexcept>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "statesync/statebuffer.h"

namespace StateProjectNames {

void SetProjectSection(NarrationIndexEntry& entry, int section, const std::string& name) {
  StateBuffer& buffer = entry.state.GetStateBuffer();
  // Both sizes are taken before SetString changes the section. A 100-byte stream whose name
  // section goes from 12 to 8 bytes keeps 96.
  const uint64_t oldSize = buffer.m_data.GetSize();
  const uint64_t oldLength = buffer.GetSectionLength(section);
  buffer.SetString(section, name);
  const uint64_t newLength = buffer.GetSectionLength(section);
  if (newLength >= oldLength) return;
  NQ::FileHandle shrunk(new NQ::MemoryFileAppenable());
  const uint64_t keptSize = oldSize - (oldLength - newLength);
  if (keptSize > 0 && !shrunk.Write(buffer.m_data.GetPointerConst(), keptSize)) {
    throw std::runtime_error("Cannot copy the renamed world state");
  }
  buffer.m_data = shrunk;
}

bool RenameProjects(NarrationIndexEntry& entry, const std::map<std::string, std::string>& newNames) {
  bool renamed = false;
  for (const int section : {StateBuffer::OpenedProject, StateBuffer::AttachedProject}) {
    std::string name;
    // One lookup per section: with A to B and B to C in the map, an A becomes B, not C.
    entry.state.GetStateBuffer().ReadSection(section, name);
    const auto newName = newNames.find(name);
    if (newName == newNames.end() || newName->second == name) continue;
    SetProjectSection(entry, section, newName->second);
    renamed = true;
  }
  return renamed;
}

}  // namespace StateProjectNames
