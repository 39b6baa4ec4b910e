/*
 * Checks the process and machine queries against what the system itself reports or against changes
 * the test makes: a new working directory, touched memory, a narrowed processor set.
 */
#include "misc/systemqueries.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <thread>
#include <vector>

#include "support/tempfolder.h"

namespace {

TEST(SystemQueriesTest, WorkingDirectoryFollowsTheProcess) {
  testing_support::TempFolder folder;
  const std::string before = GetWorkingDirectory();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  // The canonical form resolves symbolic links, as the system does when it reports the working
  // directory.
  EXPECT_EQ(GetWorkingDirectory(), boost::filesystem::canonical(folder.Path()).string());
  // The directory belongs to the whole process, so it is put back for later tests.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(SystemQueriesTest, MemoryFiguresAreConsistent) {
  const SystemMemoryStatus status = GetSystemMemoryStatus();
  EXPECT_GT(status.totalPhysical, 0u);
  EXPECT_LE(status.freePhysical, status.totalPhysical);
  EXPECT_LE(status.memoryLoad, 100u);
  EXPECT_GE(status.totalPageFile, status.totalPhysical);
  EXPECT_LT(status.freeVirtual, status.totalVirtual);
  EXPECT_EQ(status.freeExtendedVirtual, 0u);

  // Touching 64 MiB of private memory shows in the process figure.
  const uint64_t before = GetProcessMemoryUsage();
  EXPECT_GT(before, 0u);
  // Filling with 1 writes to every page, which makes the memory resident and not merely reserved.
  std::vector<char> touched(64 << 20, 1);
  // Asking for 48 of the 64 MiB leaves room for other memory being given back meanwhile.
  EXPECT_GE(GetProcessMemoryUsage(), before + (48 << 20));
  EXPECT_EQ(touched[touched.size() / 2], 1);
}

// A thread held to some of the machine's processors (as taskset holds a
// process) counts only those.
TEST(SystemQueriesTest, UsableProcessorsFollowTheAffinity) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(GetUsableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE && processors.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  for (size_t held = 1; held <= processors.size(); ++held) {
    unsigned counted = 0;
    // Affinity set with id 0 applies to the calling thread alone, so a short-lived thread takes
    // the limit and the test's own keeps its processors. If setting it fails, the count stays 0
    // and the check fails.
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (size_t i = 0; i < held; ++i) CPU_SET(processors[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) == 0) counted = GetUsableProcessorCount();
    }).join();
    EXPECT_EQ(counted, held);
  }
}

}  // namespace
