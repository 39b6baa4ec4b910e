/*
 * Measures the process's address space against its RLIMIT_AS cap, by asking the kernel and by a
 * trial mapping; no state is kept between calls.
 */
#include "misc/addressspaceroom.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace AddressSpaceRoom {

bool Left(uint64_t bytes) {
  // mmap refuses a length of 0, which would read as no room.
  if (Cap() == 0 || bytes == 0) return true;
  void* reserved = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  ::munmap(reserved, bytes);
  return true;
}

uint64_t Cap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur;
}

uint64_t Mapped() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  // The first field of statm counts pages: 1000 pages of 4096 bytes give 4096000.
  return read ? pages * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace AddressSpaceRoom
