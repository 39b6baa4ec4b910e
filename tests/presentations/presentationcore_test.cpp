// The presentation manager inside a whole Core without a display: the
// remote commands that start, stop and record library presentations,
// answered on the engine's channel to a peer, the video a show is recorded
// into, and the narration player and slide services asking the Core's
// manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "datalibraries/presentationlibrary.h"
#include "ipc/channel/remoteaddress.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "supplementalfiles/coreslideservices.h"
#include "support/freshsettings.h"
#include "support/rawnngpeer.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;
using testing_support::MakeNarration;
using testing_support::MakePresentation;

namespace {

// Runs a whole Core on temporary user folders and drives its presentation manager in two ways: by
// commands sent from a peer on the engine's channel, and by direct calls. Each test starts with
// the show "Talk" already imported into the library. Commands go through Send, which keeps the
// Core's tasks running on the test's thread while a second thread waits for the answer. Text
// replies arrive with their terminating null included, which Z adds to the expected text, and a
// closing message ends each exchange. The remaining tests look at video naming, slide services and
// the conversion of old files.
std::string Z(const std::string& text) { return text + std::string(1, '\0'); }

// Holds the Core and what it needs around it. Members are built from top to bottom and destroyed
// in reverse, so the redirected folders and fresh settings are in place before the Core starts and
// outlast it.
class PresentationCoreTest : public testing::Test {
 protected:
  void SetUp() override {
    PresentationFile talk = MakePresentation("Talk", 5, {MakeNarration("Intro", 30)}, {0});
    talk.files.resize(1);
    talk.files[0].name = "slide.png";
    talk.files[0].format = PresentationFile::PNG;
    const boost::filesystem::path source = staging_.Path() / "Talk.vqp";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before ImportFile reads it.
    std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(talk);
    core_.GetPresentationLibrary()->ImportFile(source);
  }

  // Sends one command from the peer's thread while this thread runs the
  // render thread's task updates; the replies up to the closing message.
  std::vector<std::string> Send(testing_support::RawNNGPeer& peer, const std::string& text, int32_t type = 5) {
    std::vector<std::string> replies;
    std::atomic<bool> done{false};
    // Receiving blocks, so on the test's own thread it would hold up the very updates the command
    // waits for. Only this thread writes the replies, and they are read after the join. They stay
    // empty if the command could not be sent.
    std::thread caller([&] {
      if (peer.SendCommand(type, text)) replies = peer.ReceiveUntilClosing();
      done = true;
    });
    while (!done) {
      TaskManager::GetInstance().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    caller.join();
    return replies;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  testing_support::TempFolder staging_;
  Core core_{glm::ivec2(96, 96), true, false};
};

TEST_F(PresentationCoreTest, APeerStartsAndStopsLibraryPresentationsOverTheChannel) {
  testing_support::RawNNGPeer peer(RemoteChannel::Address());
  ASSERT_TRUE(peer.Dialed());
  const std::string closing = testing_support::RawNNGPeer::Closing();
  EXPECT_THAT(Send(peer, "Talk"), ElementsAre(Z("Started playing presentation Talk"), closing));
  PresentationManager& manager = *core_.GetPresentationManager();
  EXPECT_EQ(manager.GetState(), PresentationManager::Playing);
  EXPECT_EQ(core_.GetNarrationPlayer()->GetState(), NarrationPlayer::Playing);
  // A name of one blank stops the running show instead of looking one up.
  EXPECT_THAT(Send(peer, " "), ElementsAre(Z("The current presentation is stopped."), closing));
  EXPECT_EQ(manager.GetState(), PresentationManager::Idle);
  EXPECT_EQ(core_.GetNarrationPlayer()->GetState(), NarrationPlayer::Idle);
  EXPECT_THAT(Send(peer, "X"), ElementsAre(Z("No presentation named X was found."), closing));
  // A path that leads out of the library's folder gets the same answer as an unknown name.
  EXPECT_THAT(Send(peer, "../Talk"), ElementsAre(Z("No presentation named ../Talk was found."), closing));
}

TEST_F(PresentationCoreTest, AShowsVideoIsNamedAfterItsTitleWithTheNextFreeNumber) {
  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  const auto video = [](const char* name) { return NQ::FileSystem::GetAbsolutePath(name, NQ::Location::UserVideos); };
  boost::filesystem::create_directories(video("Talk.mp4").parent_path());
  // With Talk.mp4 and Talk2.mp4 taken, the next free name is Talk3.mp4. The first file has no
  // number and counting goes on from 2.
  for (const char* taken : {"Talk.mp4", "Talk2.mp4"}) std::ofstream(video(taken).string()) << "x";
  PresentationManager& manager = *core_.GetPresentationManager();
  ASSERT_TRUE(manager.PlayPresentation("Talk"));
  manager.RecordVideo("");
  const std::shared_ptr<CaptureReciever> receiver = core_.GetCaptureManager()->GetCaptureReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(boost::filesystem::path(receiver->GetFilePath()), video("Talk3.mp4"));
  // The setting gives the height and the width follows at 16 to 9: 72 * 16 / 9 = 128. The square
  // size handed to the Core plays no part.
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(128, 72));
  // The manager lets go of the receiver here, while the local pointer keeps it alive until the
  // test returns.
  core_.GetCaptureManager()->SetReciever(nullptr);
}

TEST_F(PresentationCoreTest, ARecordingThatNeverCapturesIsGivenUpAndAnUnknownNameIsRefused) {
  testing_support::RawNNGPeer peer(RemoteChannel::Address());
  ASSERT_TRUE(peer.Dialed());
  const std::string closing = testing_support::RawNNGPeer::Closing();
  EXPECT_THAT(Send(peer, "X", 12), ElementsAre(Z("No presentation named X was found."), closing));
  // Without frames drawn the capture never begins.
  ConfigManager::SetIntVariable("remoteRecordTimeoutSeconds", 1);
  // Send runs task updates but draws no frames, so the command waits out its one second and
  // reports failure. The show it started goes on playing.
  EXPECT_THAT(Send(peer, "Talk", 12), ElementsAre(Z("Failed to record Talk."), closing));
  EXPECT_EQ(core_.GetPresentationManager()->GetState(), PresentationManager::Playing) << "the show was started";
  core_.GetCaptureManager()->SetReciever(nullptr);
}

TEST_F(PresentationCoreTest, TheCoresServicesAskItsManager) {
  PresentationManager& manager = *core_.GetPresentationManager();
  ASSERT_TRUE(manager.PlayPresentation("Talk"));
  const SlideServices slides = CoreSlideServices(&core_);
  EXPECT_EQ(slides.playback->GetPresentationState(), 1);
  // An assertion rather than an expectation, as the next line indexes the first file.
  ASSERT_EQ(slides.playback->GetPresentationFiles().size(), 1u);
  EXPECT_EQ(slides.playback->GetPresentationFiles()[0].name, "slide.png");
  EXPECT_FALSE(slides.playback->HasExercises());
  // Slides follow a learning module while one of its exercises is open.
  LearningModuleState& modules = *core_.GetLearningModuleState();
  LearningModule module("Quiz");
  module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>()));
  // The module is run directly through the Core's state, not by the show, so the slide services
  // must ask that state as well.
  modules.RunPresentationLearningModule(module);
  EXPECT_TRUE(slides.playback->HasExercises());
  modules.Stop();
  EXPECT_FALSE(slides.playback->HasExercises());
  // A library narration played by itself ends the show first.
  core_.GetNarrationPlayer()->StopPlaying();
  // The test adds no narration of this name, yet asking for one is enough to end the show.
  core_.GetNarrationPlayer()->Play("Nowhere");
  EXPECT_EQ(manager.GetState(), PresentationManager::Idle);
  EXPECT_EQ(slides.playback->GetPresentationState(), 0);
}

TEST_F(PresentationCoreTest, AnOldPresentationsNarrationsAreConvertedOneByOneAndTheFileBecomesCurrent) {
  std::vector<PresentationFile::Narration> narrations;
  for (const char* name : {"A", "B", "C"}) {
    narrations.push_back(MakeNarration(name, 1));
    // Both the narrations and the file around them carry version 2, so each of the three has to be
    // converted.
    narrations.back().narrationFormatVersion = 2;
  }
  const boost::filesystem::path source = staging_.Path() / "Old.vqp";
  // The narrations are passed by value, so this vector remains for the comparison at the end.
  std::ofstream(source.string(), std::ios::binary) << testing_support::FileBytes(MakePresentation("Old", 2, narrations));
  core_.GetPresentationLibrary()->ImportFile(source);
  PresentationManager& manager = *core_.GetPresentationManager();
  NarrationPlayer& player = *core_.GetNarrationPlayer();
  // Conversion takes the file's name with its extension, whereas PlayPresentation above takes the
  // bare title.
  ASSERT_TRUE(manager.ConvertPresentationToNewFormat("Old.vqp"));
  EXPECT_EQ(manager.GetState(), PresentationManager::Converting);
  EXPECT_TRUE(player.GetIsConverting());
  // The loop stops as soon as the manager leaves Converting, and 40 frames bound it if that does
  // not happen. The player is updated first, so the manager sees in the same frame what the player
  // has just finished.
  for (int frame = 0; frame < 40 && manager.GetState() == PresentationManager::Converting; ++frame) {
    player.Update(1.0f / 60.0f);
    manager.Update(1.0 / 60.0);
  }
  EXPECT_EQ(manager.GetState(), PresentationManager::Idle);
  EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
  const PresentationFile converted = core_.GetPresentationLibrary()->GetPresentationFile("Old.vqp");
  EXPECT_EQ(converted.header.formatVersion, 5);
  // The old record was written without an order, so these three entries come from the conversion.
  EXPECT_EQ(converted.presentationOrder.size(), 3u);
  for (PresentationFile::PresentationItemType item : converted.presentationOrder) {
    EXPECT_EQ(item, PresentationFile::NarrationItem);
  }
  ASSERT_EQ(converted.narrations.size(), 3u);
  for (size_t i = 0; i < narrations.size(); ++i) {
    EXPECT_EQ(converted.narrations[i].narrationName, narrations[i].narrationName);
    EXPECT_EQ(converted.narrations[i].narrationFormatVersion, 5);
    const NQ::FileHandle& recording = converted.narrations[i].narrationRecording;
    const NQ::FileHandle& original = narrations[i].narrationRecording;
    // The strings are built with explicit sizes, so zero bytes inside a recording do not cut the
    // comparison short.
    EXPECT_EQ(std::string(recording.GetPointerConst(), recording.GetSize()),
              std::string(original.GetPointerConst(), original.GetSize()));
  }
}

}  // namespace
