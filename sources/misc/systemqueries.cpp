/*
 * Answers each question afresh from /proc or the C library and keeps nothing between calls. The
 * memory queries parse a /proc file into a map of names to bytes, then look up the figures they
 * need. A failed query shows as 0, an empty string or a fallback count, not as an exception of its
 * own.
 */
#include "misc/systemqueries.h"

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// User address space of an x86-64 process with 4-level page tables.
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// "Name:   value kB" lines of a /proc file, in bytes.
std::map<std::string, uint64_t> ReadProcSizes(const char* path) {
  std::map<std::string, uint64_t> sizes;
  // A file that cannot be opened ends the loop at once, leaving an empty map, which Get reads as
  // zeros.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream value(line.substr(colon + 1));
    uint64_t number = 0;
    std::string unit;
    // Skips lines whose value is text. Where several numbers follow the colon, the first is kept.
    if (!(value >> number)) continue;
    value >> unit;
    sizes[line.substr(0, colon)] = unit == "kB" ? number * 1024 : number;
  }
  return sizes;
}

uint64_t Get(const std::map<std::string, uint64_t>& sizes, const char* name) {
  const auto found = sizes.find(name);
  return found == sizes.end() ? 0 : found->second;
}

}  // namespace

std::string GetWorkingDirectory() {
  // Paths have no fixed limit here: grow the buffer until the path fits.
  for (std::vector<char> buffer(256);; buffer.resize(buffer.size() * 2)) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    // ERANGE alone means the buffer was too small; retrying on another error would never end.
    if (errno != ERANGE) return {};
  }
}

SystemMemoryStatus GetSystemMemoryStatus() {
  const auto memory = ReadProcSizes("/proc/meminfo");
  const auto process = ReadProcSizes("/proc/self/status");
  SystemMemoryStatus status;
  status.totalPhysical = Get(memory, "MemTotal");
  status.freePhysical = Get(memory, "MemAvailable");
  // Guards against dividing by zero and against an unsigned difference that wraps. With 16000 in
  // all and 4000 available, the load is 12000 * 100 / 16000 = 75.
  if (status.totalPhysical > 0 && status.freePhysical <= status.totalPhysical)
    status.memoryLoad = (status.totalPhysical - status.freePhysical) * 100 / status.totalPhysical;
  status.totalPageFile = status.totalPhysical + Get(memory, "SwapTotal");
  status.freePageFile = status.freePhysical + Get(memory, "SwapFree");
  status.totalVirtual = kUserAddressSpace;
  const uint64_t mapped = Get(process, "VmSize");
  status.freeVirtual = mapped < kUserAddressSpace ? kUserAddressSpace - mapped : 0;
  return status;
}

uint64_t GetProcessMemoryUsage() {
  const auto process = ReadProcSizes("/proc/self/status");
  return Get(process, "RssAnon") + Get(process, "VmSwap");
}

std::string GetLoggedOnUserName() {
  // The name fits the 257-character buffer the engine has always offered.
  constexpr size_t kMaxName = 256;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return value 0 with `found` null, so both are tested. The name
  // points into `buffer` and is copied before that goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return std::string(found->pw_name).substr(0, kMaxName);
}

unsigned GetUsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}
