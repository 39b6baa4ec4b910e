#pragma once
// Questions to the operating system: the working folder, memory figures
// and processors. Stateless; any thread.
#include <cstdint>
#include <string>

// The machine's memory as the system reports it, sizes in bytes.
struct SystemMemoryStatus {
  uint64_t memoryLoad = 0;  // percent of physical memory in use
  uint64_t totalPhysical = 0;
  uint64_t freePhysical = 0;  // available to new allocations without swapping
  // Physical memory plus swap: what may be committed in all.
  uint64_t totalPageFile = 0;
  uint64_t freePageFile = 0;
  // This process's user address space, and the part it has not mapped.
  uint64_t totalVirtual = 0;
  uint64_t freeVirtual = 0;
  uint64_t freeExtendedVirtual = 0;  // always 0: no such space here
};

// The process's current folder, UTF-8; empty when it cannot be asked
// (for example when the folder was removed).
std::string GetWorkingDirectory();

// Missing figures stay 0.
SystemMemoryStatus GetSystemMemoryStatus();

// The memory private to this process: anonymous pages in RAM or in swap.
uint64_t GetProcessMemoryUsage();

// The name of the user the process runs as, from the password database; at
// most 256 characters; empty when the database has no entry.
std::string GetLoggedOnUserName();

// The processors this process may run on (taskset, a container's cpuset), at
// least 1: more busy threads than those only take turns on them.
unsigned GetUsableProcessorCount();
