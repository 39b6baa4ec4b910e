#include "misc/hugepages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// A mapping of this process and whether huge pages were advised for it
// ("hg" among its VmFlags).
struct Mapping {
  uintptr_t begin;
  uintptr_t end;
  bool advised;
};

std::vector<Mapping> MappingsOverlapping(uintptr_t begin, uintptr_t end) {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t first = 0;
    uintptr_t last = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> first >> dash >> last && dash == '-') {
      inside = first < end && begin < last;
      if (inside) mappings.push_back({first, last, false});
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      mappings.back().advised = (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return mappings;
}

// The advised part of [begin, end), as one range (empty when none is).
std::pair<uintptr_t, uintptr_t> AdvisedWithin(uintptr_t begin, uintptr_t end) {
  uintptr_t low = end;
  uintptr_t high = begin;
  for (const Mapping& mapping : MappingsOverlapping(begin, end)) {
    if (!mapping.advised) continue;
    low = std::min(low, std::max(mapping.begin, begin));
    high = std::max(high, std::min(mapping.end, end));
  }
  return low < high ? std::make_pair(low, high) : std::make_pair(uintptr_t{0}, uintptr_t{0});
}

// Anonymous memory of the test's own, so no other allocation shares its
// mappings, starting on a huge page.
class OwnMemory {
 public:
  explicit OwnMemory(size_t bytes) : m_length(bytes + kHugePage) {
    m_mapping = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~OwnMemory() {
    if (m_mapping != MAP_FAILED) munmap(m_mapping, m_length);
  }
  bool Mapped() const { return m_mapping != MAP_FAILED; }
  uintptr_t Start() const { return (reinterpret_cast<uintptr_t>(m_mapping) + kHugePage - 1) & ~(kHugePage - 1); }

 private:
  size_t m_length;
  void* m_mapping;
};

// Whether this kernel takes the advice at all.
bool KernelAdvisesHugePages() {
  OwnMemory memory(kHugePage);
  return memory.Mapped() && madvise(reinterpret_cast<void*>(memory.Start()), kHugePage, MADV_HUGEPAGE) == 0;
}

TEST(HugePagesTest, OnlyTheWholeHugePagesInsideALargeRangeAreAdvisedAndItsBytesStay) {
  if (!KernelAdvisesHugePages()) GTEST_SKIP() << "this kernel has no transparent huge pages";
  OwnMemory memory(16 * kHugePage);
  ASSERT_TRUE(memory.Mapped());
  // From three small pages into the second huge page to 5000 bytes past
  // the tenth: whole huge pages 3 to 10 lie inside.
  auto* data = reinterpret_cast<uint8_t*>(memory.Start() + kHugePage + 3 * 4096);
  const size_t bytes = 9 * kHugePage + 5000 - 3 * 4096;
  for (size_t i = 0; i < bytes; i += 4096) data[i] = static_cast<uint8_t>(i / 4096 + 1);

  AdviseHugePages(data, bytes);

  const uintptr_t begin = memory.Start();
  const auto advised = AdvisedWithin(begin, begin + 16 * kHugePage);
  EXPECT_EQ(advised.first, begin + 2 * kHugePage);
  EXPECT_EQ(advised.second, begin + 10 * kHugePage);
  for (size_t i = 0; i < bytes; i += 4096) ASSERT_EQ(data[i], static_cast<uint8_t>(i / 4096 + 1)) << i;
}

TEST(HugePagesTest, RangesBelowTheMinimumAndNoRangeAreLeftAlone) {
  if (!KernelAdvisesHugePages()) GTEST_SKIP() << "this kernel has no transparent huge pages";
  OwnMemory memory(8 * kHugePage);
  ASSERT_TRUE(memory.Mapped());
  const uintptr_t begin = memory.Start();
  // Whole huge pages, but fewer bytes than the minimum.
  AdviseHugePages(reinterpret_cast<void*>(begin), kHugePageAdviceMinimum - 1);
  AdviseHugePages(nullptr, 16 * kHugePage);
  const auto advised = AdvisedWithin(begin, begin + 8 * kHugePage);
  EXPECT_EQ(advised.first, advised.second);
}

// An array to be filled has its whole huge pages advised below the
// minimum too; a list given room keeps its elements, and every whole huge
// page of its room past them is advised (a heap list's own pages may have
// been advised by an earlier owner of its memory, so those are not asked
// about).
TEST(HugePagesTest, RoomToBeFilledIsAdvisedWhateverItsSizeAndPastTheListsElements) {
  if (!KernelAdvisesHugePages()) GTEST_SKIP() << "this kernel has no transparent huge pages";
  OwnMemory memory(4 * kHugePage);
  ASSERT_TRUE(memory.Mapped());
  const uintptr_t begin = memory.Start();
  AdviseHugePagesToBeFilled(reinterpret_cast<void*>(begin + 4096), 3 * kHugePage);
  const auto advised = AdvisedWithin(begin, begin + 4 * kHugePage);
  EXPECT_EQ(advised.first, begin + kHugePage);
  EXPECT_EQ(advised.second, begin + 3 * kHugePage);

  std::vector<uint64_t> list(100000);
  for (size_t i = 0; i < list.size(); ++i) list[i] = i * 7;
  ReserveOnHugePages(list, size_t{3} << 20);
  ASSERT_GE(list.capacity(), size_t{3} << 20);
  for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], i * 7) << i;
  const auto held = reinterpret_cast<uintptr_t>(list.data());
  const uintptr_t roomBegin = (held + list.size() * sizeof(uint64_t) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t roomEnd = (held + list.capacity() * sizeof(uint64_t)) & ~(kHugePage - 1);
  ASSERT_LT(roomBegin, roomEnd);
  const std::vector<Mapping> room = MappingsOverlapping(roomBegin, roomEnd);
  ASSERT_FALSE(room.empty());
  for (const Mapping& mapping : room) EXPECT_TRUE(mapping.advised) << std::hex << mapping.begin;
}

// Room for a buffer written whole: from one huge page on it starts on one
// and its whole huge pages are advised (the part page past them may have
// been advised by an earlier owner of that memory, so it is not asked
// about); a small one is plain room. Both are std::free's (ASan checks).
TEST(HugePagesTest, RoomForAWholeWrittenBufferStartsOnAHugePageWithItsWholePagesAdvised) {
  if (!KernelAdvisesHugePages()) GTEST_SKIP() << "this kernel has no transparent huge pages";
  const size_t bytes = 2 * kHugePage + 5000;
  uint8_t* room = AllocateOnHugePages(bytes);
  ASSERT_NE(room, nullptr);
  const auto begin = reinterpret_cast<uintptr_t>(room);
  EXPECT_EQ(begin % kHugePage, 0u);
  std::memset(room, 7, bytes);
  const auto advised = AdvisedWithin(begin, begin + 2 * kHugePage);
  EXPECT_EQ(advised.first, begin);
  EXPECT_EQ(advised.second, begin + 2 * kHugePage);
  EXPECT_EQ(room[bytes - 1], 7);
  std::free(room);

  uint8_t* small = AllocateOnHugePages(100);
  ASSERT_NE(small, nullptr);
  small[99] = 1;
  std::free(small);
}

}  // namespace
