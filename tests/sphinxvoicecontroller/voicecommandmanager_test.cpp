// The voice command grammar: which command a sentence is, what its tokens
// capture, what reaches the handlers and what a sentence nobody understood
// leaves behind.
#include "sphinxvoicecontroller/voicecommandmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "sphinxvoicecontroller/voicecommandevent.h"
#include "sphinxvoicecontroller/voicecommandhandler.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using VoiceCmd::VoiceCommandEvent;
using VoiceCmd::VoiceCommandManager;
using Arguments = VoiceCommandManager::Arguments;

// Follows a transcribed sentence through the grammar: Parse picks a command number and captures
// its tokens, while HandleTranscription also sends a VoiceCommandEvent to the subscribed listeners
// and files the sentence under valid or invalid. A single Core serves the whole suite, so the
// log's lists carry over from test to test and sizes are compared with one taken beforehand.
// EventRecorder copies each event it hears, which lets a test examine it after the dispatch.
struct EventRecorder : NQ::EventListener<VoiceCommandEvent> {
  void OnEvent(const VoiceCommandEvent& event) override { events.push_back(event); }
  std::vector<VoiceCommandEvent> events;
};

class VoiceCommandManagerTest : public testing::Test {
 protected:
  // Runs once for the suite. The folders are redirected before the Core exists, so that paths it
  // looks up while starting already lead there.
  static void SetUpTestSuite() {
    s_folders = new testing_support::RedirectedUserFolders;
    s_core = new Core(glm::ivec2(96, 96), true, false);
  }
  // Reverse order of creation: the Core goes while the folders are still redirected, so anything
  // it writes on the way out stays inside them.
  static void TearDownTestSuite() {
    delete s_core;
    delete s_folders;
  }
  static VoiceCommandManager& Manager() { return *s_core->GetVoiceCommandManager(); }
  static std::pair<int, Arguments> Parsed(const std::string& sentence) {
    // Starts at a number no command has, so a Parse that sets nothing cannot pass for command 0.
    int command = -1;
    Arguments arguments;
    Manager().Parse(sentence, command, arguments);
    return {command, arguments};
  }

  static testing_support::RedirectedUserFolders* s_folders;
  static Core* s_core;
};

testing_support::RedirectedUserFolders* VoiceCommandManagerTest::s_folders = nullptr;
Core* VoiceCommandManagerTest::s_core = nullptr;

// One sentence with the outcome it must have. The map is keyed by token number and lists each
// token the command looks for, with an empty string for one that caught nothing.
struct ParseCase {
  const char* sentence;
  int command;
  Arguments captured;  // besides entry 0
};

TEST_F(VoiceCommandManagerTest, SentencesAreTheFirstMatchingCommandWithTheirTokens) {
  // "set the window to 40" is command 5, which looks for tokens 8, 7, 10 and 5. It names no
  // channel and no bound, so 8 and 7 are present but empty. "reset the room" is command 20, yet
  // adding "labels" makes it command 0, because a lower-numbered pattern now matches as well.
  const ParseCase cases[] = {
      {"toggle the key frames", 9, {{1, "toggle"}}},
      {"show channel 2 please", 8, {{1, "show"}, {4, "2"}}},
      {"turn on channel one", 8, {{1, "on"}, {4, "one"}}},
      {"set the upper threshold of channel 2 to 45", 5, {{8, "channel 2"}, {7, "upper"}, {10, "threshold"}, {5, "45"}}},
      {"set the brightness of channel 3", 4, {{8, "channel 3"}, {11, "brightness"}, {5, ""}}},
      {"increase the lower window by 12.5 percent", 7,
       {{3, "increase"}, {8, ""}, {7, "lower"}, {10, "window"}, {6, "12.5"}}},
      {"turn the podium on.", 26, {{1, "on"}}},
      {"use the depth map", 19, {{2, "use"}, {9, "depth map"}}},
      {"hide unmasked voxels", 1, {{1, "hide"}, {12, "unmasked voxels"}}},
      {"disable trace cuts", 11, {{1, "disable"}, {13, "trace cuts"}}},
      {"turn off the bounding box", 0, {{1, "off"}, {14, "bounding box"}}},
      {"auto threshold", 3, {{10, "threshold"}}},
      {"close the project", 18, {}},
      // Precedence: the lower number wins where patterns overlap.
      {"reset the room", 20, {}},
      {"trace cuts", 11, {{1, ""}, {13, "trace cuts"}}},
      {"mesh cuts", 13, {{1, ""}}},
      {"show labels", 0, {{1, "show"}, {14, "labels"}}},
      {"set the window to 40", 5, {{8, ""}, {7, ""}, {10, "window"}, {5, "40"}}},
      {"surface", 19, {{2, ""}, {9, "surface"}}},
      {"surfaces", 14, {{1, ""}}},
      {"reset the room labels", 0, {{1, ""}, {14, "labels"}}},
  };
  for (const ParseCase& c : cases) {
    const auto [command, arguments] = Parsed(c.sentence);
    EXPECT_EQ(command, c.command) << c.sentence;
    Arguments expected = c.captured;
    // Parse puts the whole sentence in entry 0. The maps are compared as a whole, so a token too
    // many fails just like a missing one.
    expected[0] = c.sentence;
    EXPECT_EQ(arguments, expected) << c.sentence;
  }
}

TEST_F(VoiceCommandManagerTest, TheStrictVerbRefusesAFullStopAndNumbersNeverFollowChannel) {
  // Tokens 1 and 2 both return the verb, but with a full stop after it only token 1 does; token 2
  // finds it once the stop is gone.
  EXPECT_EQ(Manager().CaptureToken(1, "turn the podium on."), "on");
  EXPECT_EQ(Manager().CaptureToken(2, "turn the podium on."), "");
  EXPECT_EQ(Manager().CaptureToken(2, "turn the podium on"), "on");
  // The 2 belongs to "channel" and is passed over in favour of 0.4. In the next sentence no other
  // number remains, so the capture is empty.
  EXPECT_EQ(Manager().CaptureToken(5, "set channel 2 to 0.4"), "0.4");
  EXPECT_EQ(Manager().CaptureToken(5, "show channel 2"), "");
  // The capture holds the digits without the percent sign.
  EXPECT_EQ(Manager().CaptureToken(6, "raise it by 10% now"), "10");
  // One past 14, the highest token in the table above. An unknown number throws instead of looking
  // like a token that caught nothing.
  EXPECT_THROW(Manager().CaptureToken(15, "anything"), std::out_of_range);
  EXPECT_TRUE(VoiceCmd::RegexMatchWhole("channel 3", VoiceCmd::VoicePattern("channel ([1-4])")));
  // The pattern occurs inside this text, but a whole match allows nothing before it.
  EXPECT_FALSE(VoiceCmd::RegexMatchWhole("the channel 3", VoiceCmd::VoicePattern("channel ([1-4])")));
}

TEST_F(VoiceCommandManagerTest, OnlyShowEnableOnAndUseAreOnWords) {
  for (const char* word : {"show", "enable", "on", "use"}) EXPECT_TRUE(VoiceCmd::IsOnWord(word)) << word;
  // The comparison is exact: "on." and "shown" contain an on word and are still refused.
  for (const char* word : {"toggle", "off", "hide", "disable", "", "on.", "shown"})
    EXPECT_FALSE(VoiceCmd::IsOnWord(word)) << word;
}

TEST_F(VoiceCommandManagerTest, RecognisedSentencesReachEveryListenerAndTheValidList) {
  EventRecorder recorder;
  s_core->GetEventManager()->Subscribe<VoiceCommandEvent>(&recorder, NQ::kAllEventCategories);
  // Taken before the sentence, since other tests may already have added to the shared log.
  const size_t valid = Manager().GetLog().GetValid().size();
  Manager().HandleTranscription(s_core->GetEventManager(), "show channel 2 please");
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].command, 8);
  EXPECT_EQ(recorder.events[0].arguments, (Arguments{{0, "show channel 2 please"}, {1, "show"}, {4, "2"}}));
  ASSERT_EQ(Manager().GetLog().GetValid().size(), valid + 1);
  EXPECT_EQ(Manager().GetLog().GetValid().back(), "show channel 2 please");

  // The recorder stays subscribed but hears no more. The sentence still reaches the valid list, so
  // filing does not depend on this listener having received the event.
  recorder.SetInactive(true);
  Manager().HandleTranscription(s_core->GetEventManager(), "reset the room");
  EXPECT_EQ(recorder.events.size(), 1u) << "an inactive listener hears nothing";
  EXPECT_EQ(Manager().GetLog().GetValid().back(), "reset the room");
}

TEST_F(VoiceCommandManagerTest, ASentenceNobodyUnderstoodIsStoredTrimmedAndWarnedAboutAsHeard) {
  EventRecorder recorder;
  s_core->GetEventManager()->Subscribe<VoiceCommandEvent>(&recorder, NQ::kAllEventCategories);
  const size_t invalid = Manager().GetLog().GetInvalid().size();
  testing_support::LogCapture log;
  // An empty transcription is not dropped: it adds an empty entry, which is why the list grows by
  // two.
  Manager().HandleTranscription(s_core->GetEventManager(), "");
  Manager().HandleTranscription(s_core->GetEventManager(), "  xyzzy  ");
  EXPECT_TRUE(recorder.events.empty());
  const std::vector<std::string>& stored = Manager().GetLog().GetInvalid();
  ASSERT_EQ(stored.size(), invalid + 2);
  EXPECT_EQ(stored[invalid], "");
  EXPECT_EQ(stored[invalid + 1], "xyzzy");
  // The warning keeps the sentence as heard: of the three spaces after the colon one is the
  // separator and two are the sentence's own. The stored entry has lost them.
  EXPECT_TRUE(log.Contains("Unknown voice command:   xyzzy  \nFile:")) << log.Text();
  EXPECT_TRUE(log.Contains("voicecommandmanager.cpp")) << "with the place it was logged";
  // The apostrophe is the single byte 0x92, as in Windows-1252, and not a UTF-8 sequence. The
  // escape ends before the t, which is no hexadecimal digit.
  EXPECT_EQ(VoiceCommandManager::NotUnderstoodReply(""), "I didn\x92t catch that. I heard: \"\"");
  EXPECT_EQ(VoiceCommandManager::NotUnderstoodReply("xyzzy"), "I didn\x92t catch that. I heard: \"xyzzy\"");
}

}  // namespace
