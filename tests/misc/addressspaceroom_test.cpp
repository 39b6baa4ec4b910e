#include "misc/addressspaceroom.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kRoomMiB = uint64_t{1} << 20;

// Under a cap 64 MiB above what the process maps, 16 MiB more fit and
// 256 MiB do not. Tried in a child, which the cap then binds; it maps
// nothing else (the sanitisers' allocator would find no room).
TEST(AddressSpaceRoomTest, RoomIsWhatTheCapLeavesAboveTheMappings) {
  const uint64_t cap = AddressSpaceRoom::Mapped() + 64 * kRoomMiB;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(9);
    const bool small = AddressSpaceRoom::Left(16 * kRoomMiB);
    const bool large = AddressSpaceRoom::Left(256 * kRoomMiB);
    const bool told = AddressSpaceRoom::Cap() == cap;
    _exit((small ? 1 : 0) | (large ? 2 : 0) | (told ? 4 : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1 | 4) << "1: 16 MiB fit, 2: 256 MiB fit, 4: the cap is told";
}

}  // namespace
