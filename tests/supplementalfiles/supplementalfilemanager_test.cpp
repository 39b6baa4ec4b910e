// The supplemental file manager with doubles for the room client, the TV,
// the video decoder and the players: what reaches the TV, what is shared
// with the room, how slides are stepped and how the TV follows the room.
#include "supplementalfiles/supplementalfilemanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core.h"
#include "datalibraries/supplementallibrary.h"
#include "misc/base64.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "foundation/voxels/renderschemes/palettepng.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/supplementalfolder.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace fs = boost::filesystem;
using path = SupplementalFileManager::path;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// What the doubles saw, shared with the test after the manager owns them.
struct Seen {
  // One entry for each picture sent to the TV, as width, height and depth; the same position in
  // pictures holds its pixels.
  std::vector<glm::ivec3> shown;
  std::vector<Raster> pictures;
  std::vector<int32_t> states;
  std::vector<std::string> opened;
  int closes = 0;
  std::vector<std::pair<std::string, std::string>> shared;  // name, bytes
  std::vector<std::string> prompts;
  // The button actions of the latest prompt, kept so that a test can press a button by calling
  // one.
  std::vector<SlidePlayback::PromptAction> lastActions;
  int previewMarks = 0;
  // The room state, the shared name and bytes and the narration state run the other way: a test
  // sets them and the doubles hand them to the manager.
  int32_t roomState = 0;
  std::string sharedName;
  std::string sharedBytes;
  int32_t narrationState = 0;
};

// Copies a whole file from its start, wherever its position was, and leaves the position moved. An
// empty file gives an empty string without a read.
std::string Bytes(const NQ::FileHandle& file) {
  std::string bytes(file.GetSize(), '\0');
  file.Seek(0);
  if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
  return bytes;
}

// Like the other doubles, it keeps a reference to Seen and no state of its own, because the
// manager owns the double and the test has no other way to look inside.
class RecordingVideo : public SlideVideo {
 public:
  explicit RecordingVideo(Seen& seen) : m_seen(seen) {}
  void Open(const std::string& file) override { m_seen.opened.push_back(file); }
  void Close() override { ++m_seen.closes; }

 private:
  Seen& m_seen;
};

class RecordingRoom : public SlideRoom {
 public:
  explicit RecordingRoom(Seen& seen) : m_seen(seen) {}
  int32_t GetState() const override { return m_seen.roomState; }
  void UpdateSupplementalImage(const std::string& name, NQ::FileHandle data) override {
    // The bytes are copied out during the call, so a test can compare them after the handle is
    // gone.
    m_seen.shared.emplace_back(name, Bytes(data));
  }
  std::string GetSharedName() const override { return m_seen.sharedName; }
  NQ::FileHandle GetSharedData() const override {
    // Each call builds a new memory file from the current sharedBytes, so a test can change the
    // bytes between two calls.
    NQ::FileHandle data(new NQ::MemoryFileAppenable());
    data.Write(m_seen.sharedBytes.data(), m_seen.sharedBytes.size());
    return data;
  }

 private:
  Seen& m_seen;
};

class RecordingScreen : public SlideScreen {
 public:
  explicit RecordingScreen(Seen& seen) : m_seen(seen) {}
  void DisplayRaster(const Raster& picture, bool) override {
    m_seen.shown.push_back(picture.GetSize());
    m_seen.pictures.push_back(picture);
  }
  void SetDisplayState(int32_t state) override { m_seen.states.push_back(state); }

 private:
  Seen& m_seen;
};

class RecordingPlayback : public SlidePlayback {
 public:
  explicit RecordingPlayback(Seen& seen) : m_seen(seen) {}
  int32_t GetNarrationState() const override { return m_seen.narrationState; }
  // The title and the button labels are dropped; the message and the actions are what the tests
  // compare.
  void ShowPrompt(const std::string& message, const std::string&, const std::vector<std::string>&,
                  const std::vector<PromptAction>& actions) override {
    m_seen.prompts.push_back(message);
    m_seen.lastActions = actions;
  }
  void MarkPreviewDirty() override { ++m_seen.previewMarks; }

 private:
  Seen& m_seen;
};

class SupplementalFileManagerTest : public testing_support::SupplementalFolder {
 protected:
  // The library's active folder holds `files` in this order.
  void Slides(const std::vector<std::string>& files) {
    // Pictures have to be real PNG files because they get decoded. Other formats receive a short
    // text naming the file, which is enough for a video whose path is merely recorded.
    for (const std::string& file : files) {
      const path entry = path("supplemental/Show") / file;
      if (SupplementalLibrary::GetFileFormat(entry) == SupplementalLibrary::PNG) {
        WritePicture(Absolute(entry), 30, 20);
      } else {
        Make(entry, "bytes of " + file);
      }
    }
    // The files are on disk before the Core is built, so that its library can find them. The loop
    // below then moves each entry from the index the library gave it to its position in files.
    core_ = std::make_unique<Core>();
    SupplementalLibrary* library = core_->GetSupplementalLibrary();
    for (size_t i = 0; i < files.size(); ++i) {
      const path entry = path("supplemental/Show") / files[i];
      library->UpdateIndex(static_cast<int>(i), library->GetIndexByPath(entry), entry);
    }
    library->SetActiveFilesList("Show");
    SlideServices services;
    services.video = std::make_unique<RecordingVideo>(seen_);
    services.room = std::make_unique<RecordingRoom>(seen_);
    services.screen = std::make_unique<RecordingScreen>(seen_);
    services.playback = std::make_unique<RecordingPlayback>(seen_);
    // The manager takes over the services but gets a plain pointer to the Core, which therefore
    // has to outlive it.
    manager_ = std::make_unique<SupplementalFileManager>(core_.get(), std::move(services));
  }
  // Waits for the background work first, then lets Update deliver the completions on this thread;
  // the other order could leave some undelivered.
  static void FinishTasks() {
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }
  // The share's completion reaches the room client on this thread.
  testing::AssertionResult SharesReachTheRoom(size_t count) {
    // Update has to run inside the polled condition, since a share is recorded when its completion
    // is delivered. The wait gives up after ten seconds and returns a failure.
    return testing_support::WaitUntil(
        [&] {
          TaskManager::GetInstance().Update();
          return seen_.shared.size() >= count;
        },
        std::chrono::seconds(10), "the share");
  }

  // Members are destroyed in reverse order, so the manager goes first, then the Core, and Seen
  // outlives the doubles that refer to it.
  Seen seen_;
  testing_support::LogCapture log_;
  std::unique_ptr<Core> core_;
  std::unique_ptr<SupplementalFileManager> manager_;
};

TEST_F(SupplementalFileManagerTest, SlidesAreShownLetterboxedAndTheIndexWrapsOrClears) {
  Slides({"a.png", "b.png", "c.png"});
  // An index equal to the number of slides means that none is selected: 3 for three slides.
  EXPECT_EQ(manager_->GetSlideIndex(), 3);
  manager_->SetSlideIndex(1);
  EXPECT_EQ(manager_->GetSlideIndex(), 1);
  EXPECT_EQ(manager_->GetDisplayImageName(), "b.png");
  // A 30 x 20 picture is 3 : 2 already.
  ASSERT_EQ(seen_.shown.size(), 1u);
  EXPECT_EQ(seen_.shown[0], glm::ivec3(30, 20, 1));
  // Rows reach the TV bottom-up: the picture's white top is the last row.
  EXPECT_EQ(seen_.pictures[0].GetScanLinePtr(19)[0], 255);
  EXPECT_EQ(seen_.pictures[0].GetScanLinePtr(0)[0], 0);

  struct Case {
    int32_t index;
    int32_t expected;
    std::string name;
  };
  // With three slides, 3 and both negative indices select nothing, while 6 comes round to slide 0.
  for (const Case& c : {Case{3, 3, ""}, Case{-1, 3, ""}, Case{-7, 3, ""}, Case{6, 0, "a.png"}, Case{2, 2, "c.png"}}) {
    seen_.states.clear();
    manager_->SetSlideIndex(c.index);
    EXPECT_EQ(manager_->GetSlideIndex(), c.expected) << c.index;
    EXPECT_EQ(manager_->GetDisplayImageName(), c.name) << c.index;
    // Selecting nothing sends the TV state 0 exactly once.
    if (c.name.empty()) {
      EXPECT_THAT(seen_.states, ElementsAre(0)) << c.index;
    }
  }
}

TEST_F(SupplementalFileManagerTest, PicturesOfOtherShapesArePaddedToThreeByTwo) {
  Slides({});
  struct Case {
    glm::ivec2 size;
    glm::ivec3 shown;
  };
  // The picture keeps its size and one side is padded: 1920 wide needs 1920 * 2 / 3 = 1280 rows,
  // and 1000 high needs 1000 * 3 / 2 = 1500 columns.
  for (const Case& c : {Case{{1920, 1080}, {1920, 1280, 1}}, Case{{1000, 1000}, {1500, 1000, 1}}}) {
    const path file = "supplemental/wide.png";
    WritePicture(Absolute(file), c.size.x, c.size.y);
    seen_.shown.clear();
    manager_->SetDisplayImage(file);
    // Only listed pictures are shown; this one is not listed yet.
    EXPECT_THAT(seen_.shown, IsEmpty());
    core_->GetSupplementalLibrary()->AddPath(file);
    manager_->SetDisplayImage(file);
    ASSERT_EQ(seen_.shown.size(), 1u);
    EXPECT_EQ(seen_.shown[0], c.shown);
    // Both rounds use the same path, so it is taken off the list to make the next round start
    // unlisted again.
    core_->GetSupplementalLibrary()->RemoveFile(file);
  }
}

TEST_F(SupplementalFileManagerTest, InARoomVideoSlidesAreSkippedWithAWarningUntilTheUserDeclines) {
  Slides({"a.png", "b.mp4", "c.mp4", "d.png"});
  seen_.roomState = SlideRoom::kConnected;
  // The flag gives the direction of the step. Going forward from 1 passes the videos at 1 and 2
  // and lands on 3, with one prompt for the whole step.
  manager_->SetSlideIndex(1, true);
  EXPECT_EQ(manager_->GetSlideIndex(), 3);
  ASSERT_THAT(seen_.prompts, ElementsAre(SupplementalFileManager::kSkippedVideoMessage));
  // In a room the picture goes to the room, not to the TV.
  EXPECT_THAT(seen_.shown, IsEmpty());
  // The share is made in the background, so the list may still be empty until this wait succeeds.
  ASSERT_TRUE(SharesReachTheRoom(1));
  EXPECT_EQ(seen_.shared[0].first, "d.png");
  EXPECT_EQ(seen_.shared[0].second, Read(Absolute("supplemental/Show/d.png")));

  // Stepping back from 2 passes 2 and 1 and lands on slide 0, with a second prompt.
  manager_->SetSlideIndex(2, false);
  EXPECT_EQ(manager_->GetSlideIndex(), 0);
  ASSERT_EQ(seen_.prompts.size(), 2u);
  ASSERT_EQ(seen_.lastActions.size(), 3u);
  EXPECT_FALSE(seen_.lastActions[1]);
  seen_.lastActions[0]();  // "Do Not Warn"
  // The same step as the first one, again over two videos, now adds no prompt.
  manager_->SetSlideIndex(1, true);
  EXPECT_EQ(seen_.prompts.size(), 2u);
  // Shares begun by the later steps may still be running; they are finished before the fixture is
  // torn down.
  FinishTasks();
}

TEST_F(SupplementalFileManagerTest, SteppingForwardOverTrailingVideosInARoomSelectsNothing) {
  Slides({"a.png", "b.mp4"});
  seen_.roomState = SlideRoom::kConnected;
  // The video is the last slide, so the step ends at 2, the index for no slide, and does not wrap
  // to a.png.
  manager_->SetSlideIndex(1, true);
  EXPECT_EQ(manager_->GetSlideIndex(), 2);
  EXPECT_EQ(manager_->GetDisplayImageName(), "");
  // Videos are not shared, nor played, in a room.
  manager_->SetDisplayImage("supplemental/Show/b.mp4");
  EXPECT_THAT(seen_.opened, IsEmpty());
  // Outside a room the same call does open the video, which shows that the room state made the
  // difference.
  seen_.roomState = 0;
  manager_->SetDisplayImage("supplemental/Show/b.mp4");
  EXPECT_THAT(seen_.opened, ElementsAre(Absolute("supplemental/Show/b.mp4").string()));
}

// A narration carries the name of what it shows; played back, that name
// must not open a file outside the supplemental files' folder.
TEST_F(SupplementalFileManagerTest, ANameLeadingOutsideTheFolderOpensNothing) {
  Slides({"a.png"});
  const fs::path outside = Absolute("..") / "outside.mp4";
  std::ofstream(outside.string()) << "private video";
  // The link's own path lies inside the folder, so comparing names is not enough to notice that
  // its target lies outside.
  fs::create_symlink(outside, Absolute("supplemental/Show/link.mp4"));
  // Three ways out: parent steps in the name, a link, and an absolute path. The first climbs from
  // supplemental to the fixture's folder and then to its parent, where outside.mp4 really exists,
  // so a missing file cannot explain the empty list.
  for (const path& name : {path("supplemental/../../outside.mp4"), path("supplemental/Show/link.mp4"),
                           path(outside)}) {
    SCOPED_TRACE(name.string());
    manager_->SetDisplayImage(name);
    EXPECT_THAT(seen_.opened, IsEmpty());
  }
  EXPECT_TRUE(log_.Contains("Refused to show supplemental/../../outside.mp4")) << log_.Text();
  // The file lies above the fixture's own folder, so the test removes it itself.
  fs::remove(outside);
  // A name inside still plays.
  Make("supplemental/Show/b.mp4", "bytes");
  manager_->SetDisplayImage("supplemental/Show/b.mp4");
  EXPECT_THAT(seen_.opened, ElementsAre(Absolute("supplemental/Show/b.mp4").string()));
}

TEST_F(SupplementalFileManagerTest, TheTVFollowsTheRoomsPictureAndClearsWithIt) {
  Slides({"a.png"});
  seen_.roomState = SlideRoom::kConnected;
  seen_.sharedName = "received.png";
  seen_.sharedBytes = PictureBytes(60, 40);
  // Following happens in Update: the name is polled from the room client, not pushed by it. At 60
  // x 40 the picture is 3 : 2 and needs no padding.
  manager_->Update(0.f);
  EXPECT_EQ(manager_->GetDisplayImageName(), "received.png");
  ASSERT_EQ(seen_.shown.size(), 1u);
  EXPECT_EQ(seen_.shown[0], glm::ivec3(60, 40, 1));
  EXPECT_EQ(Read(Absolute(SupplementalFileManager::kImageWorkFile)), seen_.sharedBytes);
  // The same name again shows nothing new.
  manager_->Update(0.f);
  EXPECT_EQ(seen_.shown.size(), 1u);

  // An empty shared name means that the room shows nothing, so the TV is cleared.
  seen_.sharedName.clear();
  manager_->Update(0.f);
  EXPECT_EQ(manager_->GetDisplayImageName(), "");
  EXPECT_THAT(seen_.states, ElementsAre(0));
  // Leaving the room: the next following starts afresh.
  seen_.roomState = 0;
  manager_->Update(0.f);
  // The room state stays 0 here; with narration state 2 the shared name is followed again. It is
  // the name shown before, yet the picture is shown a second time because nothing was remembered.
  seen_.narrationState = 2;
  seen_.sharedName = "received.png";
  manager_->Update(0.f);
  EXPECT_EQ(seen_.shown.size(), 2u);
}

TEST_F(SupplementalFileManagerTest, BytesReceivedForAnotherFileNeverStandInForAVideo) {
  Slides({"clip.mp4"});
  // The shared name differs from the slide's, so its bytes are ignored and the library's own file
  // is opened.
  seen_.sharedName = "earlier.png";
  seen_.sharedBytes = PictureBytes(10, 10);
  manager_->SetSlideIndex(0);
  EXPECT_THAT(seen_.opened, ElementsAre(Absolute("supplemental/Show/clip.mp4").string()));
  // Now the names agree, so the received bytes are written to the work file and that file is
  // opened instead.
  seen_.sharedName = "clip.mp4";
  seen_.sharedBytes = "received video";
  manager_->SetSlideIndex(0);
  ASSERT_EQ(seen_.opened.size(), 2u);
  EXPECT_EQ(seen_.opened[1], Absolute(SupplementalFileManager::kVideoWorkFile).string());
  EXPECT_EQ(Read(Absolute(SupplementalFileManager::kVideoWorkFile)), "received video");
}

// Received bytes the disk cannot take whole are not played cut: the video
// is the library's file, and no work file is left.
TEST_F(SupplementalFileManagerTest, ReceivedBytesTheDiskCannotTakeAreNotPlayedCut) {
  Slides({"clip.mp4"});
  seen_.sharedName = "clip.mp4";
  seen_.sharedBytes = "received video";
  testing_support::LogCapture log;
  {
    // The faulty storage wraps the real disk and is in force for this block alone, so the checks
    // below look at the disk undisturbed.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The first write fails as on a full disk, which is the moment the received video is being
    // saved.
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    manager_->SetSlideIndex(0);
  }
  EXPECT_THAT(seen_.opened, ElementsAre(Absolute("supplemental/Show/clip.mp4").string()));
  EXPECT_FALSE(fs::exists(Absolute(SupplementalFileManager::kVideoWorkFile)));
  EXPECT_TRUE(log.Contains(std::string(" cannot be written: ") + std::strerror(ENOSPC))) << log.Text();
}

TEST_F(SupplementalFileManagerTest, CardsShowTheirPictureLocallyAndGoToTheRoomSmall) {
  Slides({});
  CardRecord card;
  const std::string picture = PictureBytes(90, 60);
  // The card carries its picture as Base64 text, so the manager has to decode it before anything
  // can be shown.
  card.m_imageDataFull = Base64Encode(reinterpret_cast<const unsigned char*>(picture.data()),
                                      static_cast<unsigned>(picture.size()));
  {
    // The inner block releases the handle before the card is listed and read back.
    NQ::FileHandle file =
        NQ::FileSystem::OpenFile("supplemental/view.vqc", NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
    NQSerialisation::Serialise(file, card);
  }
  core_->GetSupplementalLibrary()->AddPath("supplemental/view.vqc");
  manager_->SetDisplayImage("supplemental/view.vqc");
  EXPECT_EQ(manager_->GetDisplayImageName(), "view.vqc");
  ASSERT_EQ(seen_.shown.size(), 1u);
  EXPECT_EQ(seen_.shown[0], glm::ivec3(90, 60, 1));
  EXPECT_EQ(Read(Absolute(SupplementalFileManager::kCardWorkFile)), picture);

  // Removed so that its absence at the end proves that sharing did not write it again.
  fs::remove(Absolute(SupplementalFileManager::kCardWorkFile));
  seen_.roomState = SlideRoom::kConnected;
  manager_->SetDisplayImage("supplemental/view.vqc");
  ASSERT_TRUE(SharesReachTheRoom(1));
  EXPECT_EQ(seen_.shared[0].first, "view.vqc");
  PalettePng shared;
  // The room gets a palette PNG of 640 x 360, not the card's own 90 x 60 picture.
  ASSERT_TRUE(DecodePalettePng(seen_.shared[0].second, shared));
  EXPECT_EQ(shared.width, 640u);
  EXPECT_EQ(shared.height, 360u);
  // The top of the picture stays on top.
  EXPECT_EQ(shared.pixels[0], 255);
  // The card's picture file is the render thread's alone.
  EXPECT_FALSE(fs::exists(Absolute(SupplementalFileManager::kCardWorkFile)));
}

TEST_F(SupplementalFileManagerTest, ANewActiveListResetsTheSlideIndexOnTheNextUpdate) {
  Slides({"a.png"});
  manager_->SetSlideIndex(0);
  SupplementalLibrary* library = core_->GetSupplementalLibrary();
  // Cleared first, so that a reset seen below can come from nothing but the file added next.
  library->SetIsActiveDirectoryDirty(false);
  WritePicture(Outside("c.png"), 8, 8);
  library->AddFile(Outside("c.png"), "Show/");
  manager_->Update(0.f);
  // The list now has two slides, so 2 means that none is selected, although slide 0 was before.
  EXPECT_EQ(manager_->GetSlideIndex(), 2);
  // The count covers the whole test, so choosing slide 0 earlier marked nothing.
  EXPECT_EQ(seen_.previewMarks, 1);
  EXPECT_FALSE(library->GetIsActiveDirectoryDirty());
}

}  // namespace
