// A presentation in the application's frame: the frame's update carries the
// show along its narration to its end, a project its narration names by
// the author's name opens under the name the local library gives its hash,
// and the remote recording command renders the show into a video that
// shows the project it opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "audio/mp3utils.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guilabel.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "projects/baseproject.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/pythonoutput.h"
#include "support/testapplication.h"
#include "support/tonewav.h"
#include "vqapplication.h"

namespace {

// Plays and records presentations inside the whole application, with frames updated and, for
// recordings, drawn on a hidden GL context. A test writes a show to the staging folder, imports it
// into the library, then either steps frames until a condition holds or runs the recording command
// on a second thread while the test's thread keeps rendering. Results are read from the Core's
// state, the prompt on screen, and the finished video as ffprobe and ffmpeg see it. The context
// must be valid before the application starts, the Core is taken only after Init, and the
// application is freed in TearDown while the context still exists.
class PresentationFrameGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    app_.SetScreenViewportSize({64, 64, 64, 64});
    core_ = app_.GetCore();
    ASSERT_NE(core_->GetPresentationManager(), nullptr);
  }
  void TearDown() override { app_.Free(); }

  // Frames of `seconds` each until `done` holds; false after 500.
  template <class Done>
  bool FramesUntil(float seconds, Done done) {
    // The pause gives background threads real time to load. 500 frames of 0.1 seconds are 50
    // seconds of show time, but only about 2.5 seconds of pauses.
    for (int frame = 0; frame < 500; ++frame) {
      if (done()) return true;
      app_.Update(seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asks once more, since the last update may have been the one that fulfilled the condition.
    return done();
  }

  // Runs the remote recording command of the show `name` on a thread of
  // its own (a peer's receive would time out while the show renders), with
  // the application's frames meanwhile; the command's reply. An unanswered
  // probe gives up soon.
  std::string RecordRemotely(const std::string& name, const std::function<void()>& eachFrame = [] {}) {
    ConfigManager::SetIntVariable("remoteCommandTimeout", 5);
    const std::shared_ptr<RemoteCommand> command = CreateRemoteCommand(12, core_);
    if (command == nullptr) return "<no command>";
    // The terminating null is part of the argument and counts in its size, so "Talk" is passed as
    // 5 bytes.
    const std::string argument = name + '\0';
    std::atomic<bool> done{false};
    // The command blocks until the recording is over, while the frames it depends on have to come
    // from the thread that owns the GL context. That is why it runs on a thread of its own.
    std::thread caller([&] {
      RunRemoteCommand(*command, argument.data(), argument.size());
      done = true;
    });
    // Stops early once the command returns. The bound is 300 frames, or 30 seconds of show time.
    for (int frame = 0; frame < 300 && !done; ++frame) {
      app_.Update(0.1f);
      app_.DrawAll();
      eachFrame();
    }
    // Must come before the reply is read, as the other thread works on the command until then.
    caller.join();
    return command->HasReply() ? command->PopReply() : "<no reply>";
  }

  std::string PromptTitle() const {
    GUIElement* const prompt = core_->GetMenuStateMachine()->GetPromptRoot();
    // A missing prompt, a missing child and a child that is no label all end in the same null, so
    // the comparison fails with a readable text instead of a crash.
    const auto* const title = prompt != nullptr ? dynamic_cast<const Label*>(prompt->FindChild("promptTitle")) : nullptr;
    return title != nullptr ? title->GetText() : "<no prompt>";
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder staging_;
  vqApplication app_;
  Core* core_ = nullptr;
};

TEST_F(PresentationFrameGLTest, TheFrameCarriesTheShowToItsEndAndOpensItsProjectByTheLocalName) {
  const std::string cube = testing_support::ConvertGreyCubeProject(staging_.Path(), "cube", 1);
  VolumeLibrary& library = *core_->GetVolumeLibrary();
  ASSERT_TRUE(library.ImportProject(cube));
  // Lists the local project under a hash. The show's project table below gives the same hash to
  // "Author's cube", so the recording's name leads to cafe0001 and from there to the local "cube".
  library.PutEntry(library.GetEntry("cube"), "cafe0001");

  PresentationFile talk = testing_support::MakePresentation("Talk", 5, {testing_support::MakeNarration("Intro", 1.0)}, {0});
  // Replaces the recording MakeNarration built with one that names a project at its start and
  // still lasts one second.
  talk.narrations[0].narrationRecording =
      testing_support::RecordingBuilder().Packet(0.0).Project("Author's cube").Packet(1.0).Masks(2).Build();
  talk.projects.push_back({"Author's cube", "cafe0001", ""});
  const boost::filesystem::path source = staging_.Path() / "Talk.vqp";
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
  core_->GetPresentationLibrary()->ImportFile(source);

  PresentationManager& presentations = *core_->GetPresentationManager();
  ASSERT_TRUE(presentations.PlayPresentation("Talk"));
  // The project opens in the course of the frames and not within PlayPresentation, so it has to be
  // waited for.
  ASSERT_TRUE(FramesUntil(0.1f, [this] { return core_->GetProject() != nullptr; }))
      << "the author's name, renamed by its hash, opens the local project";
  EXPECT_EQ(core_->GetProject()->GetProjectName(), "cube");
  EXPECT_EQ(presentations.GetState(), PresentationManager::Playing);

  // Ends on any state other than Playing. The prompt checked below tells that the show reached its
  // end.
  ASSERT_TRUE(FramesUntil(0.1f, [&] { return presentations.GetState() != PresentationManager::Playing; }))
      << "the frames' seconds take the show past its one narration";
  EXPECT_EQ(PromptTitle(), "End of Narration");
}

TEST_F(PresentationFrameGLTest, TheRemoteRecordingRendersTheShowWithoutItsModuleIntoAVideo) {
  testing_support::UsePlainCaptures(app_);
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  // Ten pictures a second match the 0.1 seconds by which RecordRemotely advances each frame.
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  PresentationFile talk = testing_support::MakePresentation(
      "Talk", 5, {testing_support::MakeNarration("A", 1.0), testing_support::MakeNarration("B", 1.5)}, {0, 1, 0},
      {testing_support::MakeModule("Quiz")});
  // Voices the video's sound comes from.
  for (PresentationFile::Narration& narration : talk.narrations) {
    narration.narrationAudioTrack = MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 1.5));
  }
  const boost::filesystem::path source = staging_.Path() / "Talk.vqp";
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
  core_->GetPresentationLibrary()->ImportFile(source);

  std::vector<std::string> played;
  const std::string reply = RecordRemotely("Talk", [&] {
    const std::string name = core_->GetNarrationPlayer()->GetPlayingNarrationName();
    // A name is added only when it differs from the last one, so many frames of A followed by many
    // of B give just A and B.
    if (core_->GetNarrationPlayer()->GetState() == NarrationPlayer::Playing && (played.empty() || played.back() != name)) {
      played.push_back(name);
    }
  });
  EXPECT_EQ(reply, "Finished recording presentation: Talk.");
  EXPECT_EQ(played, (std::vector<std::string>{"A", "B"})) << "the module is left out";
  EXPECT_NE(PromptTitle(), "End of Narration") << "a video ends without the score";

  const boost::filesystem::path video = NQ::FileSystem::GetAbsolutePath("Talk.mp4", NQ::Location::UserVideos);
  const std::string streams = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + video.string());
  // The probe prints one line for each stream, so this also shows that there is one picture and
  // one sound stream, in that order.
  EXPECT_EQ(streams, "h264\naac\n");
  const std::string seconds = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 " + video.string());
  // std::stod throws on an empty text, so a probe without output has to stop the test here.
  ASSERT_FALSE(seconds.empty());
  // The narrations last 1.0 and 1.5 seconds. Had the module taken up time in the video, the sum
  // would be exceeded.
  EXPECT_NEAR(std::stod(seconds), 2.5, 0.5);
}

// A video file that cannot be made (a folder stands where it would go) is
// refused before the show films anything: the reply says which file and
// why, and the show does not play on without its video.
TEST_F(PresentationFrameGLTest, ARemoteRecordingWhoseVideoCannotBeWrittenSaysWhy) {
  testing_support::UsePlainCaptures(app_);
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  PresentationFile talk = testing_support::MakePresentation("Talk", 5, {testing_support::MakeNarration("A", 1.0)}, {0});
  const boost::filesystem::path source = staging_.Path() / "Talk.vqp";
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
  core_->GetPresentationLibrary()->ImportFile(source);
  const boost::filesystem::path video = NQ::FileSystem::GetAbsolutePath("Talk.mp4", NQ::Location::UserVideos);
  // Makes the missing parent folders too, and leaves a folder under the very name the video would
  // get.
  boost::filesystem::create_directories(video);

  // The part after the last colon is the system's own message for opening a folder for writing.
  EXPECT_EQ(RecordRemotely("Talk"),
            "Failed to record Talk: " + video.string() +
                " was not written: opening the file for writing failed: Is a directory.");
  EXPECT_NE(core_->GetPresentationManager()->GetState(), PresentationManager::Playing);
  // No receiver may be left behind, or the capture manager would still hold a recording that
  // cannot be written.
  EXPECT_EQ(core_->GetCaptureManager()->GetCaptureReceiver(), nullptr);
  EXPECT_TRUE(boost::filesystem::is_directory(video)) << "what stood there stays";
}

// A show whose narration opens a project, turns the room off and records
// no viewer of its own: the video films the project from where the camera
// stands, from its first frame on (the capture waits for the project to
// open and its view to stream in).
TEST_F(PresentationFrameGLTest, TheVideoOfAShowOverAProjectShowsTheProject) {
  testing_support::UsePlainCaptures(app_);
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  const std::string tube = testing_support::ConvertTubeProject(staging_.Path(), "tube");
  VolumeLibrary& library = *core_->GetVolumeLibrary();
  ASSERT_TRUE(library.ImportProject(tube));
  library.PutEntry(library.GetEntry("tube"), "cafe0002");
  PresentationFile talk = testing_support::MakePresentation("Tour", 5, {testing_support::MakeNarration("Tube", 1.0)}, {0});
  // This recording lasts 1.5 seconds and takes the place of the one-second one made above. The
  // project is named in the first packet, so it is wanted from the start of the show.
  talk.narrations[0].narrationRecording = testing_support::RecordingBuilder()
                                              .Packet(0.0)
                                              .Project("Author's tube")
                                              .Skybox(-1, false)
                                              .Packet(1.5)
                                              .Masks(2)
                                              .Build();
  talk.projects.push_back({"Author's tube", "cafe0002", ""});
  const boost::filesystem::path source = staging_.Path() / "Tour.vqp";
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
  core_->GetPresentationLibrary()->ImportFile(source);

  EXPECT_EQ(RecordRemotely("Tour"), "Finished recording presentation: Tour.");
  const boost::filesystem::path video = NQ::FileSystem::GetAbsolutePath("Tour.mp4", NQ::Location::UserVideos);
  const std::string raw = (staging_.Path() / "frames.grey").string();
  // Decodes the video to bare grey pictures, one byte for each pixel with no headers, so a
  // picture's place in the file is its number times its size.
  testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + video.string() + " -f rawvideo -pix_fmt gray " +
                                 raw);
  std::ifstream in(raw, std::ios::binary);
  const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One picture is 128 * 72 = 9216 bytes, the width following from the height of 72 set above.
  const size_t frameBytes = 128 * 72;
  // Also keeps the frame arithmetic below sound: with no complete picture, the last frame's number
  // would wrap around below zero.
  ASSERT_GE(pixels.size(), 10 * frameBytes) << "a picture stream of about a second";
  // Checks the first and the last picture. With 15 pictures these are numbers 0 and 14.
  for (const size_t frame : {size_t{0}, pixels.size() / frameBytes - 1}) {
    int bright = 0;
    // The cast matters where char is signed, since a brightness of 200 would otherwise be negative
    // and not count as bright.
    for (size_t i = frame * frameBytes; i < (frame + 1) * frameBytes; ++i) bright += static_cast<uint8_t>(pixels[i]) > 100;
    EXPECT_GT(bright, 20) << "the tube in frame " << frame;
    // Fewer than 4608 of the 9216 pixels may be bright, so a picture that is white all over fails
    // as surely as a black one.
    EXPECT_LT(bright, static_cast<int>(frameBytes / 2)) << "and the dark around it in frame " << frame;
  }
}

}  // namespace
