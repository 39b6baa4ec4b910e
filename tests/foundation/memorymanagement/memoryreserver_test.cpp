/*
 * Checks a byte budget: a MemoryReserver grants MemoryReservation objects against a limit, and the
 * bytes go back when the last object that refers to them is gone. A test sets a limit, reserves,
 * gives bytes back by assigning an empty MemoryReservation, and reads GetUsed to see what
 * returned. The second constructor callback is how the reserver makes room; here it pops
 * reservations from a vector the test owns, so destroying one is what frees bytes. Refusals are
 * told apart by their message boxes, their log text and the time they take.
 */
#include "foundation/memorymanagement/memoryreserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/logcapture.h"

namespace {

using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

// The recorders are members, so they are in place before a test body creates its reserver and are
// still there when that reserver is destroyed.
class MemoryReserverTest : public testing::Test {
 protected:
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(MemoryReserverTest, GrantsBelowTheLimitAndWaitsAtIt) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  // 999 is the largest grant under a limit of 1000, since usage has to stay below the limit and
  // not merely within it.
  MemoryReservation first = reserver.Reserve(999);
  EXPECT_EQ(first.GetSize(), 999u);
  EXPECT_EQ(reserver.GetUsed(), 999u);

  // One byte more would reach the limit: the reservation waits until the
  // 999 bytes go back.
  std::atomic<bool> granted{false};
  // The waiter's reservation is local to the lambda, so its byte is returned when the thread ends;
  // that is why usage reads 0 after the join.
  std::thread waiter([&] {
    MemoryReservation more = reserver.Reserve(1);
    granted = more.IsInitialized();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(granted);
  // Has to come before the join: the waiter waits for these bytes, and joining while still holding
  // them would never return.
  first = MemoryReservation();
  waiter.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(reserver.GetUsed(), 0u);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(MemoryReserverTest, RequestThatCanNeverFitFailsAtOnceAndReportsOnce) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  const auto start = std::chrono::steady_clock::now();
  // Equal to the limit, so it would not fit even with nothing in use, and waiting for others to
  // release could not help.
  MemoryReservation refused = reserver.Reserve(1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(refused.IsInitialized());
  EXPECT_EQ(reserver.GetUsed(), 0u);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_NE(boxes_.Boxes()[0].text.find("Critical error. Trying to allocate more memory than allowed"),
            std::string::npos);
}

TEST_F(MemoryReserverTest, FreeMemoryRunsWhileAReservationDoesNotFit) {
  // Declared before the reserver because the callback refers to it. It is also destroyed after the
  // reserver, so the reservations left in it are released once that object is gone.
  std::vector<MemoryReservation> held;
  MemoryReserver reserver({}, [&] {
    if (!held.empty()) held.pop_back();
  });
  reserver.SetLimit(1000);
  held.push_back(reserver.Reserve(400));
  held.push_back(reserver.Reserve(400));
  // 400 + 400 + 400 = 1200 does not fit. One callback leaves 400, and 400 + 400 = 800 does, so a
  // single pop is enough.
  MemoryReservation third = reserver.Reserve(400);  // frees one of the others
  EXPECT_TRUE(third.IsInitialized());
  EXPECT_EQ(held.size(), 1u);
  EXPECT_EQ(reserver.GetUsed(), 800u);
}

// Without waiting: granted when the bytes fit or freeing makes room for
// them, refused at once when neither does (the limit unset, the bytes held,
// or more than the limit), and nothing is reported.
TEST_F(MemoryReserverTest, ReservingNowFreesWhatItCanAndNeverWaits) {
  std::vector<MemoryReservation> freeable;
  MemoryReserver reserver({}, [&] {
    if (!freeable.empty()) freeable.pop_back();
  });
  EXPECT_FALSE(reserver.ReserveNow(1).IsInitialized());
  reserver.SetLimit(1000);
  const MemoryReservation held = reserver.ReserveNow(500);
  ASSERT_TRUE(held.IsInitialized());
  freeable.push_back(reserver.ReserveNow(400));
  const auto start = std::chrono::steady_clock::now();
  // 500 + 400 + 300 = 1200 is too much; the callback gives up the 400, and 500 + 300 = 800 fits.
  MemoryReservation more = reserver.ReserveNow(300);  // room once the 400 go
  EXPECT_TRUE(more.IsInitialized());
  EXPECT_TRUE(freeable.empty());
  EXPECT_EQ(reserver.GetUsed(), 800u);
  // 800 + 200 = 1000 would reach the limit, and the vector is empty by now, so calling the
  // callback frees nothing.
  EXPECT_FALSE(reserver.ReserveNow(200).IsInitialized());  // the rest is held
  EXPECT_FALSE(reserver.ReserveNow(1000).IsInitialized());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(reserver.GetUsed(), 800u);
  more = MemoryReservation();
  // With the 300 returned, 500 + 200 = 700 fits. The temporary gives its 200 back at the end of
  // this statement.
  EXPECT_TRUE(reserver.ReserveNow(200).IsInitialized());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A loader that evicts a block to make room must get that room: were the
// freed bytes open to another reserving thread before the evicting one took
// them, the evicting one would sleep a poll period with its room gone.
TEST_F(MemoryReserverTest, BytesFreedForAReservationGoToIt) {
  std::vector<MemoryReservation> held;
  std::mutex order;
  std::condition_variable changed;
  bool competitorMayStart = false;
  std::vector<char> grantedOrder;  // guarded by order
  MemoryReserver reserver({}, [&] {
    // The competitor's own reservation can also run this callback; with nothing left to evict it
    // returns at once instead of waiting.
    if (held.empty()) return;
    held.pop_back();
    // Gives a competitor every chance to take the freed bytes first.
    std::unique_lock<std::mutex> lock(order);
    competitorMayStart = true;
    changed.notify_all();
    // Waiting releases the mutex, which lets the competitor get past its own wait. When the bytes
    // stay with the evicting thread, the full 100 ms pass.
    changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !grantedOrder.empty(); });
  });
  reserver.SetLimit(1000);
  held.push_back(reserver.Reserve(600));

  std::thread competitor([&] {
    {
      std::unique_lock<std::mutex> lock(order);
      changed.wait(lock, [&] { return competitorMayStart; });
    }
    MemoryReservation taken = reserver.Reserve(600);
    std::lock_guard<std::mutex> lock(order);
    grantedOrder.push_back('c');
    changed.notify_all();
  });
  MemoryReservation evicting = reserver.Reserve(600);
  {
    std::lock_guard<std::mutex> lock(order);
    grantedOrder.push_back('e');
  }
  // The competitor's 600 cannot fit beside these 600, so they are released before the join.
  evicting = MemoryReservation();
  competitor.join();
  ASSERT_EQ(grantedOrder.size(), 2u);
  EXPECT_EQ(grantedOrder[0], 'e');
  EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST_F(MemoryReserverTest, ChildrenAndSiblingsReturnTheirBytesToTheRightPlace) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  MemoryReservation holder = reserver.Reserve(300);
  {
    // The child is carved out of the holder: 300 becomes 200 + 100 while the reserver still counts
    // 300.
    MemoryReservation child = holder.MakeAReservation(100);
    EXPECT_EQ(holder.GetSize(), 200u);
    EXPECT_EQ(child.GetSize(), 100u);
    EXPECT_EQ(reserver.GetUsed(), 300u);
  }
  EXPECT_EQ(holder.GetSize(), 300u);
  EXPECT_EQ(reserver.GetUsed(), 300u);

  // Unlike a child, a split-off part does not go back to the holder; it stays counted after the
  // holder is gone.
  MemoryReservation sibling = holder.SplitOff(100);
  EXPECT_EQ(holder.GetSize(), 200u);
  holder = MemoryReservation();
  EXPECT_EQ(reserver.GetUsed(), 100u);
  sibling = MemoryReservation();
  EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST_F(MemoryReserverTest, ChildOutlivingItsHolderKeepsTheHolderBytes) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  MemoryReservation child;
  {
    MemoryReservation holder = reserver.Reserve(300);
    child = holder.MakeAReservation(100);
  }
  // The child's 100 bytes keep the holder's other 200 counted as well, so usage is 300 and not
  // 100.
  EXPECT_EQ(reserver.GetUsed(), 300u);
  child = MemoryReservation();
  EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST_F(MemoryReserverTest, ChildLargerThanItsHolderIsRefused) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  MemoryReservation holder = reserver.Reserve(100);
  MemoryReservation child = holder.MakeAReservation(200);
  EXPECT_FALSE(child.IsInitialized());
  EXPECT_EQ(holder.GetSize(), 100u);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_NE(boxes_.Boxes()[0].text.find("Initial reservation happened to be not enough."),
            std::string::npos);
}

TEST_F(MemoryReserverTest, UninitialisedReservationIsReportedAndReleasesNothing) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  {
    MemoryReservation empty;
    // Even zero bytes are refused, because the holder itself was never granted.
    MemoryReservation child = empty.MakeAReservation(0);
    EXPECT_FALSE(child.IsInitialized());
  }
  EXPECT_EQ(reserver.GetUsed(), 0u);
  ASSERT_FALSE(boxes_.Boxes().empty());
  EXPECT_NE(boxes_.Boxes()[0].text.find("Uninitialized MemoryReservation was used!"),
            std::string::npos);
}

TEST_F(MemoryReserverTest, CopiesReleaseOnceWhenTheLastGoes) {
  MemoryReserver reserver;
  reserver.SetLimit(1000);
  MemoryReservation first = reserver.Reserve(300);
  MemoryReservation copy = first;
  first = MemoryReservation();
  EXPECT_EQ(reserver.GetUsed(), 300u);
  copy = MemoryReservation();
  EXPECT_EQ(reserver.GetUsed(), 0u);
}

TEST_F(MemoryReserverTest, LoweringTheLimitFreesUntilUsageFitsAndStopsWithoutProgress) {
  std::vector<MemoryReservation> held;
  int calls = 0;
  MemoryReserver reserver({}, [&] {
    ++calls;
    if (held.size() > 1) held.pop_back();  // the first one is never given up
  });
  reserver.SetLimit(1000);
  for (int i = 0; i < 4; ++i) held.push_back(reserver.Reserve(200));
  // Two pops are needed: 800, then 600, then 400, which is below 450.
  reserver.SetLimit(450);
  EXPECT_EQ(reserver.GetUsed(), 400u);
  EXPECT_EQ(reserver.GetLimit(), 450u);

  // One pop goes from 400 to 200; the next call changes nothing, and that ends the loop although
  // 200 is still above 100.
  reserver.SetLimit(100);  // only the unfreeable 200 bytes remain
  EXPECT_EQ(reserver.GetUsed(), 200u);
  EXPECT_TRUE(log_.Contains("nothing more can be freed"));
  EXPECT_LT(calls, 10);
}

TEST_F(MemoryReserverTest, EmptyCallbacksAreNoOps) {
  MemoryReserver reserver(nullptr, nullptr);
  reserver.SetLimit(100);
  MemoryReservation held = reserver.Reserve(60);
  reserver.SetLimit(50);  // cannot free: returns instead of throwing
  EXPECT_EQ(reserver.GetUsed(), 60u);
}

}  // namespace
