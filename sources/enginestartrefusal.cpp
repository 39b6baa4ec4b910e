/*
 * Tests the worker pool first, then the address-space room, and returns the first obstacle as a
 * printable sentence.
 */
#include "enginestartrefusal.h"

#include "misc/addressspaceroom.h"
#include "taskmanager/taskmanager.h"

namespace {

// The shift rounds down: 1,572,864 bytes prints as 1 MiB.
std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string EngineStartRefusal(uint64_t glDriverBytes) {
  const std::string pool = TaskManager::GetInstance().GetStartFailure();
  if (!pool.empty()) {
    return "The engine cannot start: " + pool +
           " (the process's limits, such as an address-space cap, leave no room for threads)";
  }
  if (!AddressSpaceRoom::Left(glDriverBytes)) {
    const uint64_t cap = AddressSpaceRoom::Cap();
    const uint64_t mapped = AddressSpaceRoom::Mapped();
    // The subtraction is unsigned, so a mapped size above the cap would wrap to a huge number; 0
    // is printed.
    return "The engine cannot start: its address-space cap of " + MiB(cap) + " leaves " +
           MiB(cap > mapped ? cap - mapped : 0) + " free, less than the " + MiB(glDriverBytes) +
           " its window and GL driver take; raise the cap";
  }
  return "";
}
