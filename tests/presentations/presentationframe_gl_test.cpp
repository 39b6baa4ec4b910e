// A presentation in the application's frame: the frame's update carries the
// show along its narration to its end, a project its narration names by
// the author's name opens under the name the local library gives its hash,
// and the remote recording command renders the show into a video.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "audio/mp3utils.h"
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
    for (int frame = 0; frame < 500; ++frame) {
      if (done()) return true;
      app_.Update(seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  std::string PromptTitle() const {
    GUIElement* const prompt = core_->GetMenuStateMachine()->GetPromptRoot();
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
  library.PutEntry(library.GetEntry("cube"), "cafe0001");

  PresentationFile talk = testing_support::MakePresentation("Talk", 5, {testing_support::MakeNarration("Intro", 1.0)}, {0});
  talk.narrations[0].narrationRecording =
      testing_support::RecordingBuilder().Packet(0.0).Project("Author's cube").Packet(1.0).Masks(2).Build();
  talk.projects.push_back({"Author's cube", "cafe0001", ""});
  const boost::filesystem::path source = staging_.Path() / "Talk.vqp";
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
  core_->GetPresentationLibrary()->ImportFile(source);

  PresentationManager& presentations = *core_->GetPresentationManager();
  ASSERT_TRUE(presentations.PlayPresentation("Talk"));
  ASSERT_TRUE(FramesUntil(0.1f, [this] { return core_->GetProject() != nullptr; }))
      << "the author's name, renamed by its hash, opens the local project";
  EXPECT_EQ(core_->GetProject()->GetProjectName(), "cube");
  EXPECT_EQ(presentations.GetState(), PresentationManager::Playing);

  ASSERT_TRUE(FramesUntil(0.1f, [&] { return presentations.GetState() != PresentationManager::Playing; }))
      << "the frames' seconds take the show past its one narration";
  EXPECT_EQ(PromptTitle(), "End of Narration");
}

TEST_F(PresentationFrameGLTest, TheRemoteRecordingRendersTheShowWithoutItsModuleIntoAVideo) {
  testing_support::UsePlainCaptures(app_);
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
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

  // The command as the channel runs it, on a thread of its own (a peer's
  // receive would time out while the show renders); an unanswered probe
  // gives up soon.
  ConfigManager::SetIntVariable("remoteCommandTimeout", 5);
  const std::shared_ptr<RemoteCommand> command = CreateRemoteCommand(12, core_);
  ASSERT_NE(command, nullptr);
  const std::string argument = std::string("Talk") + '\0';
  std::atomic<bool> done{false};
  std::thread caller([&] {
    RunRemoteCommand(*command, argument.data(), argument.size());
    done = true;
  });
  std::vector<std::string> played;
  for (int frame = 0; frame < 300 && !done; ++frame) {
    app_.Update(0.1f);
    app_.DrawAll();
    const std::string name = core_->GetNarrationPlayer()->GetPlayingNarrationName();
    if (core_->GetNarrationPlayer()->GetState() == NarrationPlayer::Playing && (played.empty() || played.back() != name)) {
      played.push_back(name);
    }
  }
  caller.join();
  ASSERT_TRUE(command->HasReply());
  EXPECT_EQ(command->PopReply(), "Finished recording presentation: Talk.");
  EXPECT_EQ(played, (std::vector<std::string>{"A", "B"})) << "the module is left out";
  EXPECT_NE(PromptTitle(), "End of Narration") << "a video ends without the score";

  const boost::filesystem::path video = NQ::FileSystem::GetAbsolutePath("Talk.mp4", NQ::Location::UserVideos);
  const std::string streams = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + video.string());
  EXPECT_EQ(streams, "h264\naac\n");
  const std::string seconds = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 " + video.string());
  ASSERT_FALSE(seconds.empty());
  EXPECT_NEAR(std::stod(seconds), 2.5, 0.5);
}

}  // namespace
