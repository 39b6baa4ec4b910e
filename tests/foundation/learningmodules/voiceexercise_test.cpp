// The voice exercise: the voice prompt it sets up, which answers it saves,
// where the recording goes and which uploads it queues.
#include "foundation/learningmodules/voiceexercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/learningmodules/recordingexerciseservices.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using Upload = std::pair<std::string, std::string>;

namespace exercise_test {
namespace {

// Runs a VoiceExercise against services that only record what they are told, then reads the
// copies, uploads, prompt and menu state they collected. The fixture prepares one exercise with a
// save name; Answer starts it and calls one of the two callbacks the exercise gave the voice
// prompt. What services_ records adds up within a test, so counts after a second run include the
// first. A further run begins with Reset and then Start, and the exercise remembers its last
// answer across them.
class VoiceExerciseTest : public ExerciseTest {
 protected:
  VoiceExerciseTest() {
    // A bare file name: it becomes the target of the copy into Documents and the last part of each
    // upload's name.
    exercise_.SetSaveLocation("name.wav");
    exercise_.Init(nullptr);
  }
  // Starts the exercise and answers `text` with the accept ("Save") or the
  // decline ("Skip") button.
  void Answer(const std::string& text, bool save = true) {
    // Start hands the prompt its accept and decline callbacks, so it has to run before either is
    // called. The text is set before the press because the callback reads it.
    exercise_.Start();
    services_->voiceText = text;
    (save ? services_->voice.accept : services_->voice.decline)();
  }
  // Sets everything that decides where an answer is uploaded. It always signs in, so a signed-out
  // case has to overwrite loggedIn afterwards.
  void SignIn(const std::string& admin, bool autoBind, bool joined) {
    services_->loggedIn = true;
    services_->adminId = admin;
    services_->autoBind = autoBind;
    services_->joinedClass = joined;
    services_->classCode = "CLASS";
  }

  // The last argument is the points an answer with a text earns.
  VoiceExercise exercise_{nullptr, "Name the organ", "", 2};
  testing_support::LogCapture log_;
};

TEST_F(VoiceExerciseTest, StartShowsTheVoicePromptOverAClosedMenu) {
  services_->menuOpen = true;
  exercise_.Start();
  EXPECT_TRUE(exercise_.GetIsStarted());
  EXPECT_EQ(services_->voice.prompt, "Name the organ");
  EXPECT_EQ(services_->voice.acceptLabel, "Save");
  EXPECT_EQ(services_->voice.declineLabel, "Skip");
  EXPECT_FLOAT_EQ(services_->voice.silenceTimeout, 3.0f);
  EXPECT_EQ(services_->menuButtonPresses, 1);
  EXPECT_FALSE(services_->menuButtonEnabled);
  EXPECT_FALSE(services_->forcePromptFocus);
  EXPECT_THAT(services_->afterTasks, IsEmpty()) << "nothing to show before a first answer";
}

TEST_F(VoiceExerciseTest, EitherButtonWithATextSavesItOnceAndEarnsThePoints) {
  // The decline button is used on purpose: with a text present it must save just as the accept
  // button does.
  Answer("liver", false);
  EXPECT_TRUE(exercise_.GetIsCompleted());
  // The results carry the answer in quotation marks, while GetLastAnswer gives the bare text.
  EXPECT_EQ(exercise_.GetResults().selectedAnswer, "\"liver\"");
  EXPECT_EQ(exercise_.GetResults().earnedPoints, 2);
  EXPECT_EQ(exercise_.GetResults().explanation, "\"Name the organ\"");
  EXPECT_EQ(exercise_.GetLastAnswer(), "liver");
  ASSERT_EQ(services_->copies.size(), 1u);
  EXPECT_EQ(services_->copies[0].source, "/audio/voicePrompt.wav");
  EXPECT_EQ(services_->copies[0].sourceLocation, NQ::Location::WorkingDir);
  EXPECT_EQ(services_->copies[0].target, "name.wav");
  EXPECT_EQ(services_->copies[0].targetLocation, NQ::Location::Documents);
  EXPECT_FALSE(services_->views[ExerciseServices::kPromptView]) << "the prompt view is hidden";
  EXPECT_EQ(services_->voiceResets, 1);
  EXPECT_TRUE(services_->menuButtonEnabled);
  EXPECT_TRUE(services_->forcePromptFocus);

  // The copy list is not cleared, so a size of 1 after the second answer means that answer added
  // nothing.
  exercise_.Reset();
  Answer("liver");
  EXPECT_EQ(services_->copies.size(), 1u) << "the same text again saves nothing";
  ASSERT_EQ(services_->afterTasks.size(), 1u);
  // The status text is set by a queued task, not by Start itself, so the test runs the task by
  // hand.
  services_->afterTasks[0]();
  EXPECT_EQ(services_->voiceStatus, "liver") << "the second run shows the last answer";
}

// The recording's copy failing left the save path with an earlier answer,
// or nothing, which went up as this one without a word.
TEST_F(VoiceExerciseTest, AnAnswerWhoseRecordingCannotBeCopiedIsSaidAndNotUploaded) {
  // Both upload routes are open, so an empty upload list can only come from the failed copy.
  SignIn("ADMIN", true, true);
  services_->copiesSucceed = false;
  Answer("an answer");
  EXPECT_THAT(services_->uploads, IsEmpty());
  ASSERT_FALSE(services_->headUpTexts.empty());
  EXPECT_EQ(services_->headUpTexts.back().text, VoiceExercise::kAnswerNotSavedText);
  EXPECT_TRUE(log_.Contains("The spoken answer could not be saved to /location7/name.wav"));

  services_->copiesSucceed = true;
  exercise_.Reset();
  Answer("an answer");
  // The failed attempt is counted too: one copy refused, one done. A failed answer must not be
  // remembered as saved, or the repeat would be skipped. The two uploads are the user's and the
  // class's.
  EXPECT_EQ(services_->copies.size(), 2u) << "the same text tries the copy again";
  EXPECT_EQ(services_->uploads.size(), 2u);
}

TEST_F(VoiceExerciseTest, AnEmptyTextOrAStopSavesNothing) {
  Answer("");
  EXPECT_TRUE(exercise_.GetIsCompleted());
  EXPECT_EQ(exercise_.GetResults().earnedPoints, 0);
  EXPECT_EQ(exercise_.GetResults().selectedAnswer, "N/A");
  exercise_.Reset();
  exercise_.Start();
  // A text is waiting when Stop is called, so it is the stop, not a lack of words, that keeps it
  // from being saved.
  services_->voiceText = "kidney";
  exercise_.Stop();
  EXPECT_THAT(services_->copies, IsEmpty());
  EXPECT_FALSE(services_->views[ExerciseServices::kPromptView]);
  // One reset from the empty answer and one from the stop.
  EXPECT_EQ(services_->voiceResets, 2);
  EXPECT_TRUE(services_->menuButtonEnabled);
}

TEST_F(VoiceExerciseTest, TheAnswerIsUploadedForTheUserAndTheJoinedClass) {
  struct Case {
    const char* what;
    bool loggedIn;
    const char* admin;
    bool autoBind;
    bool joined;
    // Local file and remote name, in the order they are queued: the user's first, then the
    // class's.
    std::vector<Upload> uploads;
  };
  const std::string file = "/location7/name.wav";
  const Case cases[] = {
      {"user and class", true, "ADMIN", true, true,
       {{file, "ADMIN/FOLDER/name.wav"}, {file, "CLASS/FOLDER/name.wav"}}},
      {"no administrator", true, "", true, false, {{file, "FOLDER/name.wav"}}},
      {"class only without automatic binding", true, "ADMIN", false, true, {{file, "CLASS/FOLDER/name.wav"}}},
      {"signed out", false, "ADMIN", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The services are shared by all cases, so the uploads of the case before have to go.
    services_->uploads.clear();
    SignIn(c.admin, c.autoBind, c.joined);
    // Has to follow SignIn, which sets this to true.
    services_->loggedIn = c.loggedIn;
    // Each case needs a new exercise: one that remembered "an answer" from the case before would
    // upload nothing.
    VoiceExercise exercise(nullptr, "Say it", "", 1);
    exercise.SetSaveLocation("name.wav");
    exercise.Init(nullptr);
    exercise.Start();
    services_->voiceText = "an answer";
    exercise.Complete();
    EXPECT_EQ(services_->uploads, c.uploads);
    exercise.Reset();
    exercise.Start();
    exercise.Complete();
    // The list was not cleared before the second run, so equality shows that nothing was added.
    EXPECT_EQ(services_->uploads, c.uploads) << "the same text is uploaded once";
  }
}

TEST_F(VoiceExerciseTest, TheDefaultRecordingIsVoiceExerciseWavInDocuments) {
  VoiceExercise exercise("Speak");
  EXPECT_EQ(exercise.GetSavePath(), "voiceExercise.wav");
  EXPECT_EQ(exercise.GetSaveLocation(), NQ::Location::Documents);
  EXPECT_EQ(exercise.GetPossiblePoints(), 1);
  exercise.Init(nullptr);
  exercise.Start();
  services_->voiceText = "words";
  exercise.Complete();
  ASSERT_EQ(services_->copies.size(), 1u);
  EXPECT_EQ(services_->copies[0].target, "voiceExercise.wav");
  EXPECT_EQ(services_->copies[0].targetLocation, NQ::Location::Documents);
  // A copied exercise takes the last answer with it.
  const VoiceExercise copy(exercise);
  EXPECT_EQ(copy.GetLastAnswer(), "words");
}

}  // namespace
}  // namespace exercise_test
