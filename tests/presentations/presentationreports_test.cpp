// What a presentation makes besides its show: the subtitles of its voice
// joined on its timeline by a scripted speech-to-text runner, and the
// exercise score report a show with learning modules writes at its end,
// both read back by Python's own readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <boost/filesystem/operations.hpp>

#include "datalibraries/iexercise.h"
#include "foundation/voxels/autoannotation/voicetotext/speechtotextmodel.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "presentations/presentationfixture.h"
#include "presentations/scorereport.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;
using testing_support::MakeModule;
using testing_support::MakeNarration;
using testing_support::MakePresentation;
using testing_support::ReadWhole;

namespace {

namespace fs = boost::filesystem;

// Drives the presentation manager through two jobs that write files and checks what reaches the
// disk, the log and the HUD. The subtitle tests add a show, put transcripts in the scripted
// runner's table and call Generate, which steps the task manager until the job reports its end;
// the transcripts written in place of Whisper's are then joined, kept or deleted by the code under
// test. The score tests hand exercise doubles to the fixture's menus, play a show, and compare the
// prompt, the CSV and the upload. Storage faults are injected within a narrow scope, and the
// folders are examined after it closes.
constexpr const char* kGenerating = "We are generating subtitles for this presentation\nit may take a few minutes";
constexpr const char* kDone = "We are done generating subtitles";
constexpr const char* kFailed = "We failed to generate subtitles.\nPlease contact us for support";

fs::path ProgramData(const std::string& relative) {
  return NQ::FileSystem::GetAbsolutePath(relative, NQ::Location::ProgramData);
}

// Writes the transcript its table holds for the input's file name, and
// remembers each call and whether its input was there.
class ScriptedRunner {
 public:
  // One launch as the job asked for it. The input's bytes are copied at launch because the job
  // deletes its MP3s, so a test could not read them afterwards.
  struct Call {
    std::string input;
    std::string output;
    std::string inputBytes;
  };

  // Makes a real WhisperRunner with its script launch replaced, so the command words come from the
  // code under test. The launcher keeps a pointer to this object, which must therefore stay in
  // place for as long as the runner may launch.
  std::shared_ptr<WhisperRunner> Make() {
    std::shared_ptr<WhisperRunner> runner = WhisperRunner::Create(WhisperRunner::Links{}, nullptr);
    runner->SetScriptLauncher([this](const std::string&, const std::string&, const std::vector<std::string>& words) {
      // Guards the call list and the table should launches overlap. The tests read the calls
      // without the lock, which holds because they do so after Generate has seen the job's end.
      std::lock_guard<std::mutex> lock(mutex);
      // "--inputPath" IN "--outputPath" OUT "--model" NAME
      const Call call{words[1], words[3], fs::exists(words[1]) ? ReadWhole(words[1]) : "<missing>"};
      // Recorded before the lookup, so a launch that finds no transcript and fails is still
      // counted.
      calls.push_back(call);
      const auto found = transcripts.find(fs::path(call.input).filename().string());
      if (found == transcripts.end()) return false;
      // The unnamed stream closes at the end of this statement, so the transcript is whole on disk
      // before success is returned.
      std::ofstream(call.output) << found->second;
      return true;
    });
    return runner;
  }

  // Keyed by file name without its folder, such as "Talk0.mp3": the show's title and the
  // narration's index. Fill it before Generate; a name without an entry makes that launch fail.
  std::map<std::string, std::string> transcripts;
  std::mutex mutex;
  std::vector<Call> calls;
};

// Builds a narration with a stated length and, when the track is not empty, recorded audio. The
// length is what moves later narrations along the joined timeline, so it is set apart from the
// track, whose few bytes are no real sound.
PresentationFile::Narration Voiced(const std::string& name, int seconds, const std::string& track) {
  PresentationFile::Narration narration = MakeNarration(name, seconds);
  narration.narrationDurationSeconds = seconds;
  if (!track.empty()) {
    narration.narrationAudioTrack = NQ::FileHandle(new NQ::MemoryFileAppenable());
    narration.narrationAudioTrack.Write(track.data(), track.size());
  }
  return narration;
}

class PresentationSubtitlesTest : public testing_support::PresentationFixture {
 protected:
  void SetUp() override { services_->speechToText = runner_.Make(); }

  // Runs the job to its end; the HUD's texts.
  std::vector<std::pair<std::string, int>> Generate(const std::string& fileName) {
    // The job puts up its first text when it starts and its second when it ends, so two texts mean
    // it is over, whether done or failed. The texts accumulate: a second call in the same test
    // would find two already there and not wait.
    manager_->GenerateSubtitles(fileName);
    EXPECT_TRUE(testing_support::StepUntil([] { TaskManager::GetInstance().Update(); },
                                           [this] { return menus_->texts.size() >= 2; },
                                           std::chrono::seconds(20), "the job's end"));
    return menus_->texts;
  }
  // The joined file as Python's json reads it: "key text end" lines.
  static std::string Joined(const std::string& title) {
    // Python prints 1 and 1.0 differently, which shows whether an end time was recomputed or left
    // as it was written. Keys sort as strings, so "10" would come before "2"; the tests stay below
    // ten entries.
    return testing_support::Python3Output(
        "import json,sys; d=json.load(open(sys.argv[1])); "
        "print(\" \".join(k + \"=\" + d[k][\"text\"] + \"@\" + str(d[k][\"end\"]) for k in sorted(d)))",
        ProgramData("whisperTranscriptions/" + title + "Transcription.json").string());
  }

  ScriptedRunner runner_;
};

TEST_F(PresentationSubtitlesTest, EachNarrationsTranscriptJoinsTheShowsTimelineAndOnlyTheJoinedFileStays) {
  Add(MakePresentation("Talk", 5, {Voiced("A", 12, "track of A"), Voiced("B", 30, "track of B")}, {0, 0}));
  runner_.transcripts["Talk0.mp3"] = R"({"0": {"text": "a", "end": 4.5}, "1": {"text": "b", "end": 11}})";
  runner_.transcripts["Talk1.mp3"] = R"({"0": {"text": "c", "end": 2}})";
  // The order matters as much as the words: the notice of work first, then the outcome, each with
  // its own display time.
  EXPECT_THAT(Generate("Talk.vqp"), ElementsAre(std::make_pair(std::string(kGenerating), 300000),
                                                std::make_pair(std::string(kDone), 5000)));
  ASSERT_EQ(runner_.calls.size(), 2u);
  EXPECT_EQ(fs::path(runner_.calls[0].input), ProgramData("whisperInput/Talk0.mp3"));
  EXPECT_EQ(runner_.calls[0].inputBytes, "track of A");
  EXPECT_EQ(runner_.calls[1].inputBytes, "track of B");
  EXPECT_EQ(fs::path(runner_.calls[1].output), ProgramData("whisperTranscriptions/Talk1Transcription.json"));

  // Keys run on across narrations and ends are shifted by the lengths before them: A lasts 12 s,
  // so B's "0" ending at 2 becomes key 2 ending at 14.0, while A's own ends keep their values.
  EXPECT_EQ(Joined("Talk"), "0=a@4.5 1=b@11.0 2=c@14.0\n") << "the second narration starts at 12 s";
  const std::string text = ReadWhole(ProgramData("whisperTranscriptions/TalkTranscription.json"));
  // Skips the opening brace's line and takes four characters of the next: three blanks and the
  // quote that begins the first key.
  EXPECT_EQ(text.substr(text.find('\n') + 1, 4), "   \"") << "indented by three blanks";
  EXPECT_TRUE(fs::is_empty(ProgramData("whisperInput"))) << "every MP3 is deleted";
  EXPECT_FALSE(fs::exists(ProgramData("whisperTranscriptions/Talk0Transcription.json")));
  EXPECT_FALSE(fs::exists(ProgramData("whisperTranscriptions/Talk1Transcription.json")));
}

// Subtitles are joined beside the file a user's earlier run left and take
// its place once whole: a folder that refuses the new name fails the job,
// says why and keeps the earlier subtitles, with nothing beside them.
TEST_F(PresentationSubtitlesTest, SubtitlesThatCannotTakeTheirPlaceKeepTheEarlierOnes) {
  Add(MakePresentation("Talk", 5, {Voiced("A", 12, "track of A")}, {0}));
  runner_.transcripts["Talk0.mp3"] = R"({"0": {"text": "a", "end": 4.5}})";
  const fs::path joined = ProgramData("whisperTranscriptions/TalkTranscription.json");
  // No job has run yet in this test, so the folder has to be made here or the earlier file could
  // not be written.
  fs::create_directories(joined.parent_path());
  std::ofstream(joined.string()) << R"({"0": {"text": "earlier", "end": 1}})";
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The rename is the last step of replacing the joined file. Failing it leaves the new
    // subtitles complete but unable to take the old name, the moment at which the earlier file
    // could be lost.
    faults.FailNth(testing_support::FaultStorage::Operation::kRename, 1, EACCES);
    EXPECT_EQ(Generate("Talk.vqp").back().first, kFailed);
  }
  EXPECT_TRUE(log_.Contains("Cannot replace " + joined.string())) << log_.Text();
  // The end is still the whole number 1 written above, where a joined entry would read 1.0.
  EXPECT_EQ(Joined("Talk"), "0=earlier@1\n");
  // Counts every entry, so neither the half-finished replacement nor the narration's own
  // transcript may remain beside the earlier file.
  EXPECT_EQ(std::distance(fs::directory_iterator(joined.parent_path()), {}), 1);
}

// A track the disk cannot take whole is not transcribed as if it were the
// narration's voice: the job fails, says why, and joins nothing.
TEST_F(PresentationSubtitlesTest, ATrackTheDiskCannotTakeFailsTheJob) {
  Add(MakePresentation("Talk", 5, {Voiced("A", 12, "track of A")}, {0}));
  runner_.transcripts["Talk0.mp3"] = R"({"0": {"text": "a", "end": 4.5}})";
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The first write through the storage is the narration's audio. The scripted runner writes its
    // transcript with a plain stream, which this fault does not touch.
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_EQ(Generate("Talk.vqp").back().first, kFailed);
  }
  EXPECT_TRUE(log_.Contains(std::string("Failed to write the audio of narration 'A' for its subtitles: ") +
                            std::strerror(ENOSPC)))
      << log_.Text();
  EXPECT_FALSE(fs::exists(ProgramData("whisperTranscriptions/TalkTranscription.json")));
}

// Reading a transcript starts at key "0" and stops at the first key that is absent, so one that
// begins at "1" is valid but empty. The one that is not JSON fails the job, yet the join goes on:
// both narrations still count for time, and C's entry ends at 12 + 30 + 2 = 44.
TEST_F(PresentationSubtitlesTest, ATranscriptFromOneOnAddsNothingAndAnUnreadableOneFailsTheJob) {
  Add(MakePresentation("Talk", 5, {Voiced("A", 12, "a"), Voiced("B", 30, "b"), Voiced("C", 5, "c")}, {0, 0, 0}));
  runner_.transcripts["Talk0.mp3"] = R"({"1": {"text": "late", "end": 4.5}})";
  runner_.transcripts["Talk1.mp3"] = "not JSON";
  runner_.transcripts["Talk2.mp3"] = R"(// comments pass
    {"0": {"text": "c", "end": 2}})";
  EXPECT_EQ(Generate("Talk.vqp").back().first, kFailed);
  EXPECT_TRUE(log_.Contains("We failed to properly process subtitles for the narration"));
  EXPECT_EQ(Joined("Talk"), "0=c@44.0\n") << "the others are still joined";
}

// Unlike a transcript that cannot be read, a narration without a transcript stops the join
// altogether. A's transcript then stays on disk as the job's only result.
TEST_F(PresentationSubtitlesTest, ANarrationWithoutAudioFailsTheJobAndTheTranscriptsStayWithoutAJoin) {
  Add(MakePresentation("Talk", 5, {Voiced("A", 12, "a"), Voiced("B", 30, "")}, {0, 0}));
  runner_.transcripts["Talk0.mp3"] = R"({"0": {"text": "a", "end": 1}})";
  // Scripted although B has no audio, so the failure cannot be put down to a gap in the runner's
  // table.
  runner_.transcripts["Talk1.mp3"] = R"({"0": {"text": "b", "end": 1}})";
  EXPECT_EQ(Generate("Talk.vqp").back().first, kFailed);
  EXPECT_TRUE(log_.Contains("Audio recording for presentation named 'Talk' not found. Now playing silently."));
  EXPECT_TRUE(log_.Contains("Whisper didn't generate subtitles from an mp3 for some reason"));
  EXPECT_TRUE(fs::exists(ProgramData("whisperTranscriptions/Talk0Transcription.json")));
  EXPECT_FALSE(fs::exists(ProgramData("whisperTranscriptions/TalkTranscription.json")));
}

TEST_F(PresentationSubtitlesTest, AnOldPresentationsVoiceIsGatheredIntoOneWaveFileThatIsTranscribedWhole) {
  // One full voice buffer, filled with a letter that identifies the narrator; the other user's
  // block is filled with 'o' to tell the two apart in the wave file.
  const std::string block(NarrationPlayer::kVoiceBufferBytes, 'v');
  PresentationFile::Narration first = MakeNarration("A", 1);
  first.narrationRecording = testing_support::RecordingBuilder()
                                 .Packet(0.0).Masks(1).Voice(0, 0.0, block)
                                 .Packet(0.5).Voice(1, 0.5, std::string(block.size(), 'o')).Voice(0, 0.5, block)
                                 .Build();
  PresentationFile::Narration second = MakeNarration("B", 1);
  second.narrationRecording = testing_support::RecordingBuilder().Packet(0.0).Voice(0, 0.0, block).Build();
  Add(MakePresentation("Old", 3, {first, second}, {0, 0}));
  runner_.transcripts["Old.wav"] = R"({"0": {"text": "old", "end": 1}})";
  EXPECT_EQ(Generate("Old.vqp").back().first, kDone);
  ASSERT_EQ(runner_.calls.size(), 1u);
  EXPECT_EQ(fs::path(runner_.calls[0].input), ProgramData("whisperInput/Old.wav"));
  // The runner writes straight to the show's final name, without an index, since a single
  // transcript needs no join.
  EXPECT_EQ(fs::path(runner_.calls[0].output), ProgramData("whisperTranscriptions/OldTranscription.json"));
  const std::string wave = runner_.calls[0].inputBytes;
  // A 44-byte WAV header, then two narrator blocks from the first recording and one from the
  // second.
  ASSERT_EQ(wave.size(), 44u + 3 * block.size()) << "the narrator's three blocks, the other user's left out";
  uint32_t rate = 0;
  // The sample rate stands at byte 24 of a WAV header, little-endian. Copying it out avoids an
  // unaligned read, and the comparison assumes a little-endian host.
  std::memcpy(&rate, wave.data() + 24, sizeof rate);
  EXPECT_EQ(rate, 12000u);
  EXPECT_EQ(wave.substr(44, 4), "vvvv");
  EXPECT_TRUE(fs::exists(ProgramData("whisperInput/Old.wav"))) << "the old format's input stays";
  // The end reads 1 and not 1.0 because the transcript was left as the runner wrote it.
  EXPECT_EQ(Joined("Old"), "0=old@1\n");
}

// An exercise that reports what the test gives it.
class ExerciseDouble : public IExercise {
 public:
  // Starts out as an exercise the user has reached but not completed; the setters below change
  // either state.
  ExerciseDouble(int32_t type, int32_t earned, int32_t possible, std::string header = {})
      : m_type(type), m_header(std::move(header)) {
    m_results.earnedPoints = earned;
    m_results.possiblePoints = possible;
    m_started = true;
  }
  // Records the owner and does nothing else, so a test can see whether the report started the
  // exercise up.
  void Init(Core* owner) override { initialisedWith = owner; }
  bool GetIsFailable() const override { return false; }
  int32_t GetExerciseType() const override { return m_type; }
  Json::Value GetAsJson() const override { return Json::Value(); }
  bool LoadFromJson(const Json::Value&) override { return false; }
  std::string GetDetailedResultsHeader() const override { return m_header; }
  // Begins with a line break and an empty first column, so the report has to add neither; Python
  // reads the row back as "|details of 3".
  std::string GetDetailedResults(int32_t number) const override { return "\n,details of " + std::to_string(number); }

  Results& Edit() { return m_results; }
  void SetStarted(bool started) { m_started = started; }
  void SetCompleted(bool completed) { m_completed = completed; }

  Core* initialisedWith = nullptr;

 private:
  int32_t m_type;
  std::string m_header;
};

class ScoreReportTest : public testing_support::PresentationFixture {
 protected:
  // Lists finished reports in no particular order, and none when the folder does not exist yet.
  // Files with another extension are passed over, so a check for leftovers must count the folder's
  // entries itself.
  std::vector<fs::path> Reports() const {
    std::vector<fs::path> reports;
    const fs::path folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents);
    if (!fs::exists(folder)) return reports;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".csv") reports.push_back(entry.path());
    }
    return reports;
  }
};

TEST_F(ScoreReportTest, AShowWithModulesEndsWithItsScoreAndAReportPythonsCsvReadsRowByRow) {
  auto first = std::make_shared<ExerciseDouble>(1, 1, 1);
  // The comma here and the quotes in the selected answer would split or garble the row unless the
  // report escapes them.
  first->Edit().explanation = "a, b";
  first->Edit().elapsedTimeSeconds = 59.5f;
  first->Edit().selectedAnswer = "say \"yes\"";
  first->SetCompleted(true);
  auto second = std::make_shared<ExerciseDouble>(1, 0, 1);
  // Stands for a question the user never got to: the report has to initialise it before reading
  // its results, while the first one, already started, must not be initialised again.
  second->SetStarted(false);
  auto third = std::make_shared<ExerciseDouble>(6, 3, 5, "\nLabels,Question Number");
  third->Edit().elapsedTimeSeconds = 187.0f;
  menus_->exercises["M1"] = {first, second};
  menus_->exercises["M2"] = {third};
  Add(MakePresentation("Quiz", 5, {}, {1, 1}, {MakeModule("M1"), MakeModule("M2")}));

  ASSERT_TRUE(manager_->PlayPresentation("Quiz"));
  // Ending the running module and stepping one frame moves the show on. The first round leads to
  // M2 and the second ends the show, which writes the report and prompts with the score.
  menus_->moduleRunning = false;
  RunFrames(1);
  menus_->moduleRunning = false;
  RunFrames(1);
  ASSERT_EQ(manager_->GetState(), PresentationManager::Idle);
  ASSERT_EQ(menus_->prompts.size(), 1u);
  // Points are summed over both modules: 1 + 0 + 3 earned of 1 + 1 + 5 possible.
  EXPECT_EQ(menus_->prompts[0].message, "You scored 4 / 7.");
  EXPECT_EQ(second->initialisedWith, &core_) << "an exercise never reached reports after its start-up";
  EXPECT_EQ(first->initialisedWith, nullptr);

  const std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0].filename().string(), testing::MatchesRegex("Quiz_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.csv"));
  const std::vector<std::string> rows = testing_support::CommandOutputLines(
      "/usr/bin/python3 -c 'import csv,sys; [print(\"|\".join(r)) for r in csv.reader(open(sys.argv[1]))]' " +
      reports[0].string());
  // Question numbers run on across modules, so M2's exercise is number 3. The detailed view has
  // rows for that one alone: the others return an empty header, and their details are left out
  // although the double would supply them.
  EXPECT_THAT(rows, ElementsAre("Total Score| 4/7", "", "Quick View",
                                "Number|Question Type|Explanation|Completed|Time (mins:secs)|Chosen Answer|Correct "
                                "Answer|Points Earned|Possible Points",
                                "1|Multiple Choice|a, b|Yes|01:00|say \"yes\"|N/A|1|1",
                                "2|Multiple Choice|N/A|No|00:00|N/A|N/A|0|1",
                                "3|Label Dragging|N/A|No|03:07|N/A|N/A|3|5", "", "Detailed View", "Labels|Question Number",
                                "|details of 3"));
  ASSERT_EQ(menus_->uploads.size(), 1u);
  EXPECT_EQ(fs::path(menus_->uploads[0].first), reports[0]);
  EXPECT_EQ(menus_->uploads[0].second, reports[0].filename().string());
}

TEST_F(ScoreReportTest, AShowWithoutModulesOrExercisesScoresNothing) {
  Add(MakePresentation("Talk", 5, {MakeNarration("A", 1)}, {0}));
  ASSERT_TRUE(manager_->PlayPresentation("Talk"));
  // Without modules no file is written at all, and the show ends with the plain narration message
  // in place of a score.
  EXPECT_EQ(manager_->WriteScoreReport(), std::make_pair(0, 0));
  EXPECT_TRUE(Reports().empty());
  services_->FinishNarration();
  RunFrames(1);
  ASSERT_EQ(menus_->prompts.size(), 1u);
  EXPECT_EQ(menus_->prompts[0].message, "You have completed the narration.");

  Add(MakePresentation("Empty", 5, {}, {1}, {MakeModule("M")}));
  ASSERT_TRUE(manager_->PlayPresentation("Empty"));
  EXPECT_EQ(manager_->WriteScoreReport(), std::make_pair(0, 0)) << "modules without exercises";
  // The score is 0 of 0 here too, but a show with modules does get its report file, even when they
  // hold no exercises.
  EXPECT_EQ(Reports().size(), 1u);
}

// A report the disk cannot take whole scores nothing, leaves no report and
// uploads none, and says which file failed and why.
TEST_F(ScoreReportTest, AReportTheDiskCannotTakeIsNeitherLeftNorUploaded) {
  auto exercise = std::make_shared<ExerciseDouble>(1, 1, 1);
  exercise->SetCompleted(true);
  menus_->exercises["M"] = {exercise};
  Add(MakePresentation("Quiz", 5, {}, {1}, {MakeModule("M")}));
  ASSERT_TRUE(manager_->PlayPresentation("Quiz"));
  testing_support::LogCapture log;
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_EQ(manager_->WriteScoreReport(), std::make_pair(0, 0));
  }
  const fs::path folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents);
  // The file name carries the time of writing, which the test cannot know, so the message is
  // checked in two pieces around it.
  EXPECT_TRUE(log.Contains("The score report in " + folder.string() + " was not saved: Cannot write Quiz_"))
      << log.Text();
  EXPECT_TRUE(log.Contains(std::string(".csv: ") + std::strerror(ENOSPC))) << log.Text();
  EXPECT_TRUE(Reports().empty());
  // Counts entries of any kind, so a partly written file under another extension would be caught
  // as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 0);
  EXPECT_TRUE(menus_->uploads.empty());
}

// Seconds are rounded before they are split, so 59.5 gives 01:00 and not 00:60. Minutes do not
// roll over into hours (7500 s is 125:00), and a negative time counts as zero. Types without a
// name, negative ones included, give "Unknown".
TEST(ScoreReportFieldsTest, TimesAndTypeNames) {
  for (const auto& [seconds, text] : std::vector<std::pair<float, std::string>>{
           {59.5f, "01:00"}, {0.4f, "00:00"}, {187.0f, "03:07"}, {7500.0f, "125:00"}, {-2.0f, "00:00"}}) {
    EXPECT_EQ(ScoreReport::FormatTime(seconds), text) << seconds;
  }
  EXPECT_EQ(ScoreReport::TypeName(6), "Label Dragging");
  EXPECT_EQ(ScoreReport::TypeName(IExercise::kNoExerciseType), "Unknown");
  EXPECT_EQ(ScoreReport::TypeName(-1), "Unknown");
}

}  // namespace
