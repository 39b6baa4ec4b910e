/*
 * Drives remote commands directly, with no channel between. RunRemoteCommand passes a message's
 * bytes to a command, Execute queues replies, and the test pops them and asks whether the command
 * is finished. The factory is covered too, by the types it knows and by a command whose service is
 * unavailable.
 */
#include "ipc/channel/remotecommand.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ipc/remotecommandfactory.h"
#include "support/logcapture.h"

namespace {

// Records its argument and queues one reply without finishing, so a test decides when Finish is
// called. It works with a null Core because its Execute does not use one.
class ScriptedCommand : public RemoteCommand {
 public:
  ScriptedCommand() : RemoteCommand(nullptr) {}
  void Execute(const char* data, size_t count) override {
    argument = ArgumentText(data, count);
    // The exception's text quotes the argument, which lets the logging test notice if that text
    // reaches the log.
    if (argument.rfind("throw", 0) == 0) throw std::invalid_argument("cannot parse " + argument);
    PushReply("one");
  }
  void Close() { Finish(); }
  std::string GetInvalidArgumentText() const override { return "Invalid argument for testing."; }
  std::string argument;
};

}  // namespace

TEST(RemoteCommandTest, FinishedOnlyOnceTheFlagIsSetAndEveryReplyTaken) {
  ScriptedCommand command;
  RunRemoteCommand(command, "ab\0", 3);
  EXPECT_EQ(command.argument, "ab");
  command.PushReply("two");
  command.Close();
  // The flag is set by now, but "one" and "two" still wait.
  EXPECT_FALSE(command.IsFinished());
  ASSERT_TRUE(command.HasReply());
  EXPECT_EQ(command.PopReply(), "one");
  EXPECT_FALSE(command.IsFinished());
  EXPECT_EQ(command.PopReply(), "two");
  EXPECT_TRUE(command.IsFinished());
}

TEST(RemoteCommandTest, AnExceptionInExecuteBecomesTheInvalidArgumentReply) {
  ScriptedCommand command;
  testing_support::LogCapture log;
  // 19 counts the 18 characters and the literal's NUL.
  RunRemoteCommand(command, "throw secret-token", 19);
  ASSERT_TRUE(command.HasReply());
  EXPECT_EQ(command.PopReply(), "Invalid argument for testing.");
  EXPECT_TRUE(command.IsFinished());
  EXPECT_TRUE(log.Contains("Remote command refused its argument."));
  EXPECT_FALSE(log.Contains("secret-token")) << "an exception quoting the argument is not logged";
}

// The message's length says where the argument ends: a terminating NUL is
// dropped, a missing one costs nothing, one inside stays.
TEST(RemoteCommandTest, TheArgumentIsEveryByteButATerminatingNul) {
  // Messages with a NUL inside are built with an explicit length, since a std::string made from
  // the bare literal would end at the first NUL.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("ab\0", 3), "ab"},
      {"xyz", "xyz"},
      {std::string("a\0b\0", 4), std::string("a\0b", 3)},
      {std::string("\0", 1), ""},
  };
  for (const auto& [message, argument] : cases) {
    ScriptedCommand command;
    RunRemoteCommand(command, message.data(), message.size());
    EXPECT_EQ(command.argument, argument);
  }
  ScriptedCommand empty;
  RunRemoteCommand(empty, nullptr, 0);
  EXPECT_EQ(empty.argument, "");
}

TEST(RemoteCommandTest, AnArgumentBeyondTheLimitIsRefusedBeforeExecute) {
  const size_t limit = RemoteCommand::kDefaultArgumentLimit;
  ScriptedCommand within;
  const std::string longest = std::string(limit, 'a') + std::string(1, '\0');
  RunRemoteCommand(within, longest.data(), longest.size());
  EXPECT_EQ(within.argument.size(), limit);
  EXPECT_EQ(within.PopReply(), "one");

  ScriptedCommand beyond;
  testing_support::LogCapture log;
  // The message is 4098 bytes, but the log says 4097: the limit of 4096 is held against the
  // argument without its terminating NUL.
  const std::string tooLong = std::string(limit + 1, 'a') + std::string(1, '\0');
  RunRemoteCommand(beyond, tooLong.data(), tooLong.size());
  EXPECT_EQ(beyond.argument, "") << "Execute never ran";
  EXPECT_EQ(beyond.PopReply(), "Invalid argument for testing.");
  EXPECT_TRUE(beyond.IsFinished());
  EXPECT_TRUE(log.Contains("refused an argument of 4097 bytes"));
}

TEST(RemoteCommandFactoryTest, EveryTypeFrom0To14HasACommandAndNoOtherDoes) {
  for (int32_t type = 0; type <= 14; ++type) EXPECT_NE(CreateRemoteCommand(type, nullptr), nullptr) << type;
  for (int32_t type : {-1, 15, 1 << 30}) EXPECT_EQ(CreateRemoteCommand(type, nullptr), nullptr) << type;
}

TEST(RemoteCommandFactoryTest, UnavailableServicesSayThatAndFinish) {
  auto command = CreateRemoteCommand(static_cast<int32_t>(RemoteCommandType::PlayPresentation), nullptr);
  RunRemoteCommand(*command, "talk", 5);
  EXPECT_EQ(command->PopReply(), "Playing presentations is not available.");
  EXPECT_TRUE(command->IsFinished());
}

TEST(RemoteCommandTest, WorkKnowsWhenNoCallerHoldsTheCommandAnyMore) {
  auto caller = std::make_shared<ScriptedCommand>();
  std::shared_ptr<RemoteCommand> work = caller;
  EXPECT_FALSE(work->IsAbandoned());
  // This leaves `work` as the only owner of the shared command.
  caller.reset();
  EXPECT_TRUE(work->IsAbandoned());
}
