// A thread's kept scratch: the same array from one use to the next, each
// thread its own, and released after a use beyond what a thread keeps.
#include "foundation/voxels/marchingcubes/threadscratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct KeptUse {};
struct LargeUse {};

TEST(ThreadScratchTest, KeptScratchStaysWithItsThreadUnlessTheUseWasTooLarge) {
  {
    KeptScratch<std::vector<int>, KeptUse> scratch(1000);
    scratch->assign(1000, 7);
  }
  EXPECT_EQ((ThreadScratch<std::vector<int>, KeptUse>().size()), 1000u);
  // Another thread has its own, untouched.
  size_t otherSize = 1;
  std::thread([&] { otherSize = ThreadScratch<std::vector<int>, KeptUse>().size(); }).join();
  EXPECT_EQ(otherSize, 0u);

  const uint64_t large = (uint64_t{1} << 20) + 1;
  {
    KeptScratch<std::vector<char>, LargeUse> scratch(large);
    scratch->resize(large);
    // Held for the use itself.
    EXPECT_EQ((ThreadScratch<std::vector<char>, LargeUse>().size()), large);
  }
  EXPECT_EQ((ThreadScratch<std::vector<char>, LargeUse>().capacity()), 0u);
}

}  // namespace
