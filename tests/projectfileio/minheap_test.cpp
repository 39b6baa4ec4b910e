// The resident-block heap: least priority first, priorities that change
// after the push, and the refused push.
#include "projectfileio/minheap.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/logcapture.h"

namespace {

using ProjectIO::MinHeap;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

// Pops until PopLeast returns false, so the caller's heap is left empty; the failed pop checked
// after draining relies on that.
std::vector<uint64_t> Drain(MinHeap& heap) {
  std::vector<uint64_t> order;
  uint64_t index = 0;
  while (heap.PopLeast(index)) order.push_back(index);
  return order;
}

TEST(MinHeapTest, PopsByPriorityEvenAfterPrioritiesChange) {
  std::vector<int64_t> priorities = {50, 10, 40, 30, 20};
  MinHeap heap(&priorities);
  for (uint64_t i = 0; i < priorities.size(); ++i) heap.Push(i);
  EXPECT_EQ(heap.Size(), 5u);
  // A use re-stamps entries without telling the heap.
  priorities[1] = 99;
  priorities[0] = 1;
  // By now the table reads 1, 99, 40, 30, 20, so ascending priority gives 0, 4, 3, 2, 1; the
  // values at push time would have put 1 first.
  EXPECT_EQ(Drain(heap), (std::vector<uint64_t>{0, 4, 3, 2, 1}));
  // 7 is no pushed index, so finding it unchanged shows that a failed pop leaves its argument
  // alone.
  uint64_t index = 7;
  EXPECT_FALSE(heap.PopLeast(index));
  EXPECT_EQ(index, 7u);
}

TEST(MinHeapTest, TakeAllEmptiesAndSetValuesStartsAfresh) {
  std::vector<int64_t> priorities = {3, 2, 1};
  MinHeap heap(&priorities);
  heap.Push(0);
  heap.Push(2);
  EXPECT_EQ(heap.TakeAll().size(), 2u);
  EXPECT_EQ(heap.Size(), 0u);
  // Gives SetValues an entry to drop; the heap was already empty after TakeAll.
  heap.Push(1);
  std::vector<int64_t> other = {5};
  heap.SetValues(&other);
  EXPECT_EQ(heap.Size(), 0u);
}

TEST(MinHeapTest, PushOutsideThePriorityTableIsReportedAndIgnored) {
  LogCapture log;
  MessageBoxRecorder boxes;
  std::vector<int64_t> priorities = {1, 2};
  MinHeap heap(&priorities);
  // One past the end: a table of two takes indexes 0 and 1.
  heap.Push(2);
  EXPECT_EQ(heap.Size(), 0u);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(log.Contains("Invalid position"));
}

}  // namespace
