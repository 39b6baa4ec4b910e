/*
 * Starts ReaderProcess children that serve requests through Handle, and checks what the parent
 * sees when a child answers, logs, crashes, hangs, throws or asks for too much memory. A request
 * carries an action and a value; Handle reads them in that order in the child and either writes
 * one integer or fails as the action says. Call hands the reply to a lambda that reads the integer
 * back, while the child's log lines arrive in the parent's LogCapture. The time limit and the
 * memory budget are set through static functions and outlast a test, so they are put back to 0.
 */
#include "foundation/voxels/readers/shared/readerprocess.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqbase/nqlog.h"
#include "support/logcapture.h"

using NQSerialisation::Serialiser;
using testing_support::LogCapture;

namespace {

// What the test child does with a request's value.
enum Action : int32_t { kDouble = 1, kLog, kCrash, kHang, kThrow, kIsDescriptorOpen, kAllocateMiB };

// The reads follow the order in which the tests build a request: Request puts in the action, then
// the test writes the value. kCrash, kHang and kThrow write nothing, so their caller has no reply
// to read.
void Handle(Serialiser& in, Serialiser& out) {
  int32_t action = 0, value = 0;
  NQSerialisation::ReadInt(in, action);
  NQSerialisation::ReadInt(in, value);
  switch (action) {
    case kDouble: NQSerialisation::WriteInt(out, value * 2); return;
    case kLog:
      Log(2, "child line %d", value);
      NQSerialisation::WriteInt(out, value);
      return;
    case kCrash: raise(SIGSEGV); return;
    case kHang:
      // pause() returns once a signal handler has run, so the loop keeps the child silent until a
      // signal ends it.
      for (;;) pause();
    case kThrow: throw std::runtime_error("request refused");
    // fcntl gives -1 for a number that is no open descriptor, so the reply is 1 for open and 0 for
    // closed.
    case kIsDescriptorOpen: NQSerialisation::WriteInt(out, fcntl(value, F_GETFD) != -1); return;
    case kAllocateMiB: {
      // The cast comes before the shift: 2048 MiB is already 2^31 bytes, one more than int32_t
      // holds.
      void* block = std::malloc(size_t(value) << 20);
      NQSerialisation::WriteInt(out, block != nullptr);
      std::free(block);
      return;
    }
  }
}

class ReaderProcessTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(process_.Start(Handle)); }
  // Without this the 20000 ms set by the last failing case would stay in force for later tests.
  void TearDown() override { ReaderProcess::SetTimeLimit(std::chrono::milliseconds(0)); }

  // Sends `action` and `value`; the reply's number goes to `answer`, and
  // a reply without one fails.
  bool Send(int32_t action, int32_t value, int32_t* answer = nullptr) {
    Serialiser request;
    NQ::FileHandle message = ReaderMessages::Request(action, request);
    NQSerialisation::WriteInt(request, value);
    int32_t ignored = 0;
    return process_.Call(message, 0, [&](Serialiser& reply) {
      NQSerialisation::ReadInt(reply, answer ? *answer : ignored);
    });
  }

  // Declared before process_, so it is built first and destroyed last, and also captures what the
  // process logs while it is being destroyed.
  LogCapture log_;
  ReaderProcess process_{"test reader for cells.ims"};
};

TEST_F(ReaderProcessTest, AnswersEachRequestAndLogsTheChildsLinesInOrder) {
  int32_t answer = 0;
  ASSERT_TRUE(Send(kDouble, 21, &answer));
  EXPECT_EQ(answer, 42);
  ASSERT_TRUE(Send(kLog, 7, &answer));
  Log(0, "parent line");
  ASSERT_TRUE(Send(kLog, 8, &answer));
  const std::string text = log_.Text();
  // The three positions must rise, which holds only if a child's lines are in the parent's log by
  // the time its Call returns.
  const size_t first = text.find("E: child line 7\n");
  const size_t parent = text.find("I: parent line\n");
  const size_t second = text.find("E: child line 8\n");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, parent);
  EXPECT_LT(parent, second);
  EXPECT_TRUE(process_.Running());
  // Each part the child logged is handed on as a part of its own, as the
  // parent's are: the console shows a warning by its prefix part.
  const std::vector<std::string> calls = log_.Calls();
  const auto prefix = std::find(calls.begin(), calls.end(), "E: ");
  ASSERT_TRUE(prefix != calls.end() && prefix + 2 < calls.end()) << text;
  EXPECT_EQ(prefix[1], "child line 7");
  EXPECT_EQ(prefix[2], "\n");
}

TEST_F(ReaderProcessTest, CallsFromManyThreadsEachGetTheirOwnAnswer) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        int32_t answer = -1;
        // No two requests share a value, so an answer handed to the wrong thread shows: thread 3
        // at i = 7 sends 3007 and accepts only 6014.
        if (!Send(kDouble, t * 1000 + i, &answer) || answer != 2 * (t * 1000 + i)) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST_F(ReaderProcessTest, TheChildKeepsNoneOfTheParentsDescriptors) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // SetUp started process_ before the pipe existed, so only a child started now could have
  // inherited its descriptors.
  ReaderProcess late("test reader for late.ims");
  ASSERT_TRUE(late.Start(Handle));
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kIsDescriptorOpen, request);
  NQSerialisation::WriteInt(request, pipe[0]);
  int32_t open = -1;
  ASSERT_TRUE(late.Call(message, 0, [&](Serialiser& reply) { NQSerialisation::ReadInt(reply, open); }));
  EXPECT_EQ(open, 0);
  close(pipe[0]);
  close(pipe[1]);
}

// Every way a child can fail: the call fails, the log names the reader and
// the cause, and the reader stays failed without trying again.
TEST_F(ReaderProcessTest, AFailingChildFailsTheCallAndEveryLaterOne) {
  struct Case {
    const char* name;
    int32_t action;
    // Makes the reply lambda read a second integer, which kLog never writes: the child answers,
    // yet the call must fail.
    bool unreadable;
    const char* cause;
  };
  const Case cases[] = {
      {"crash", kCrash, false, "failed while reading; stopped by signal 11"},
      {"exception", kThrow, false, "ended with exit code 3"},
      {"hang", kHang, false, "did not answer within 300 ms; stopped by signal 9"},
      {"reply shorter than read", kLog, true, "sent a reply that cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the hang waits for the limit; a sanitised child's crash report
    // alone may take longer than 300 ms on a loaded machine.
    const bool hangs = c.action == kHang;
    ReaderProcess::SetTimeLimit(std::chrono::milliseconds(hangs ? 300 : 20000));
    LogCapture log;
    ReaderProcess process("test reader for cells.ims");
    ASSERT_TRUE(process.Start(Handle));
    EXPECT_EQ(process.GetFailure(), "");
    Serialiser request;
    NQ::FileHandle message = ReaderMessages::Request(c.action, request);
    NQSerialisation::WriteInt(request, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(process.Call(message, 0, [&](Serialiser& reply) {
      int32_t value = 0;
      NQSerialisation::ReadInt(reply, value);
      if (c.unreadable) NQSerialisation::ReadInt(reply, value);
    }));
    if (hangs) {
      // Leaves time to stop the child after the 300 ms, yet stays far below the 20000 ms of the
      // other cases.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    EXPECT_TRUE(log.Contains("The test reader for cells.ims ")) << log.Text();
    EXPECT_TRUE(log.Contains(c.cause)) << log.Text();
    EXPECT_THAT(process.GetFailure(), testing::StartsWith("the test reader for cells.ims "));
    EXPECT_THAT(process.GetFailure(), testing::HasSubstr(c.cause));
    EXPECT_FALSE(process.Running());
    // The log's length is kept because the second Call has to fail without logging the cause
    // again.
    const size_t logged = log.Text().size();
    EXPECT_FALSE(process.Call(message, 0, [](Serialiser&) {}));
    EXPECT_EQ(log.Text().size(), logged);
  }
}

// A request may allocate the working memory and twice its reply: a damaged
// header claiming more fails the child (or the allocation, outside the
// sanitizer builds) instead of taking the machine's memory.
TEST_F(ReaderProcessTest, ARequestMayAllocateWhatItsReplyNeedsAndNoMore) {
  ImageBounds::SetMemoryBudget(uint64_t{8} << 30);
  // In MiB, 512 above the working memory. A reply of 256 MiB allows twice that, 512, so the first
  // request just fits; a reply of 0 leaves the second one 512 short.
  const int32_t wanted = int32_t(ReaderProcess::kWorkingMemory >> 20) + 512;
  const auto allocate = [&](ReaderProcess& process, uint64_t replyBytes, int32_t& allocated) {
    Serialiser request;
    NQ::FileHandle message = ReaderMessages::Request(kAllocateMiB, request);
    NQSerialisation::WriteInt(request, wanted);
    return process.Call(message, replyBytes, [&](Serialiser& reply) {
      NQSerialisation::ReadInt(reply, allocated);
    });
  };
  int32_t allocated = -1;
  ASSERT_TRUE(allocate(process_, uint64_t{256} << 20, allocated));
  EXPECT_EQ(allocated, 1);
  // The same child is asked again, so the limit has to follow each request. Either malloc returns
  // null and the reply is 0, replacing the 1 left in `allocated`, or the child ends and the call
  // fails with the logged cause.
  const bool answered = allocate(process_, 0, allocated);
  if (answered)
    EXPECT_EQ(allocated, 0);
  else
    EXPECT_TRUE(log_.Contains("ended asking for more memory than the request allows"))
        << log_.Text();
  ImageBounds::SetMemoryBudget(0);
}

TEST_F(ReaderProcessTest, TheChildsLastLinesAreLoggedWhenItFails) {
  EXPECT_FALSE(Send(kThrow, 0));
  EXPECT_TRUE(log_.Contains("E: The reader failed: request refused")) << log_.Text();
}

}  // namespace
