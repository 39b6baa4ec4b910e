// The previews over a full Core under a hidden GL context: slide images
// from the current presentation's narrations, supplemental-file images
// from the active folder (pictures and cards, no videos), their release
// actions, stepping through the files, and the reload request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "capture/imagerender.h"
#include "capture/podium.h"
#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/supplementallibrary.h"
#include "interactiveobject/interactivebox.h"
#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "pngencoder.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "presentations/slidepreview.h"
#include "presentations/supplementalfilepreview.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

using testing::ElementsAre;

namespace {

namespace fs = boost::filesystem;

// One Core for the suite, built with the context current so that it makes
// its supplemental-file preview.
struct PreviewCore {
  // The explicit reset makes the Core go before the loader's root path is cleared; left to member
  // destruction, it would go after that line. The other members then follow in reverse order, so
  // the archive, the GL context and the redirected folders are still there while the Core shuts
  // down.
  ~PreviewCore() {
    core.reset();
    GUILoader::GetInstance().SetRootPath("");
  }

  // Members are built in the order declared, and the Core, last of all, relies on everything above
  // it: redirected folders, fresh settings, a current context and the mounted archive. Keep a new
  // member above the Core if the Core needs it.
  testing_support::RedirectedUserFolders folders;
  // Nothing the Core saved (the active supplemental folder) reaches later
  // suites.
  testing_support::FreshSettings settings;
  testing_support::RestoredMounts mounts;
  testing_support::HiddenGLContext context;
  std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchiveInUse();
  std::unique_ptr<Core> core = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
};

// The buffer starts as zeros and each third byte from the first becomes 255, so a 2 by 1 picture
// is 255,0,0,255,0,0. The cast makes the size product a size_t rather than an int.
std::string RedPicture(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;
  return EncodePng(rgb.data(), width, height);
}

// The folders are made first because an ofstream creates none. The stream is a temporary, closed
// at the end of its statement, so the bytes can be read back as soon as this returns.
void WriteProgramDataFile(const fs::path& libraryPath, const std::string& bytes) {
  const fs::path absolute = NQ::FileSystem::GetAbsolutePath(libraryPath, NQ::Location::ProgramData);
  fs::create_directories(absolute.parent_path());
  std::ofstream(absolute.string(), std::ios::binary) << bytes;
}

// Builds a card file in memory, with nothing set but its thumbnail. The card holds the picture as
// base64 text, and the seek back to the start comes before the read so that the whole record is
// returned.
std::string CardBytes(const std::string& thumbnailPng) {
  CardRecord card;
  card.m_imageDataThumbnail =
      Base64Encode(reinterpret_cast<const unsigned char*>(thumbnailPng.data()), static_cast<unsigned>(thumbnailPng.size()));
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialise(file, card);
  std::string bytes(file.GetSize(), '\0');
  file.Seek(0);
  file.Read(bytes.data(), bytes.size());
  return bytes;
}

// The raster is one layer deep, and its pixels do not matter: the slide test looks at the size and
// at which texture is used.
NQ::FileHandle ThumbnailRecord(int width, int height) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialise(file, Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1)));
  return file;
}

// The tests share one Core, so whatever a test changes in it is still there for the next: the
// active folder, the current presentation, the preview's active flag. Each test therefore sets up
// what it depends on and uses a folder name of its own.
class PreviewGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_core = new PreviewCore; }
  static void TearDownTestSuite() {
    delete s_core;
    s_core = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so without a usable context the
    // tests fail here instead of running on without one.
    ASSERT_TRUE(s_core->context.Valid());
    core_ = s_core->core.get();
    // A show played by an earlier test left the podium's slides current.
    if (Podium* podium = core_->GetPodium()) podium->SetMode(Podium::kRecorderMode);
    ASSERT_NE(core_->GetPreview(), nullptr);
    images_ = core_->GetImageRender();
  }

  // Returns the images as they are now. A list taken before a reload goes on holding the replaced
  // images, so call this again to see the new ones.
  std::vector<RenderImagePtr> Images(int type) const {
    std::vector<RenderImagePtr> shown;
    for (const ImageRender::Entry& entry : images_->GetImagesOfType(type)) shown.push_back(entry.image);
    return shown;
  }
  // A release as the object framework runs it, after a grab the arc left
  // tapped or not.
  static void Release(const RenderImagePtr& image, bool tapped) {
    // The tapped flag has to be set before the release, because the release action decides by it
    // whether to run.
    image->SetTapped(tapped);
    image->GetInteractive()->Release();
  }

  // The active folder, one of each test's own, holds these files, in this
  // order.
  void ShowFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    // Nothing is deleted from the folder, so a second call with the same name adds to what the
    // first one wrote.
    for (const auto& [name, bytes] : files) WriteProgramDataFile(fs::path("supplemental") / folder / name, bytes);
    // The library made again from the disk lists the folder's files in
    // name order.
    fs::remove(NQ::FileSystem::GetAbsolutePath(SupplementalLibrary::kFileName, NQ::Location::ProgramData));
    // The reload comes before the folder is made active, so that the active list is taken from a
    // library that already knows the new files.
    SupplementalLibrary* library = core_->GetSupplementalLibrary();
    library->ReloadLibrary();
    library->SetActiveFilesList(folder);
  }

  static inline PreviewCore* s_core = nullptr;
  Core* core_ = nullptr;
  ImageRender* images_ = nullptr;
  testing_support::TempFolder staging_;
};

TEST_F(PreviewGLTest, SlidesShowTheNarrationsThumbnailsAndATapRestartsTheShowThere) {
  // Only the first narration gets a thumbnail, so the two slides show both cases: a picture of the
  // narration's own and the default texture.
  std::vector<PresentationFile::Narration> narrations = {testing_support::MakeNarration("first", 2.0),
                                                         testing_support::MakeNarration("second", 2.0)};
  narrations[0].narrationThumbnail = ThumbnailRecord(32, 32);
  const fs::path file = staging_.Path() / "Slides.vqp";
  std::ofstream(file.string(), std::ios::binary)
      << testing_support::FileBytes(testing_support::MakePresentation("Slides", 2, narrations));
  core_->GetPresentationLibrary()->ImportFile(file);
  PresentationManager* presentations = core_->GetPresentationManager();
  // Cleared first, since a request left over from earlier would satisfy the next expectation
  // without the show having asked for anything.
  core_->GetPreview()->SetReloadRequested(false);
  presentations->PlayPresentation("Slides", 0);
  EXPECT_TRUE(core_->GetPreview()->GetReloadRequested()) << "the show asks the current preview to reload";

  // This preview is the test's own, separate from the one the Core holds, but its images land in
  // the same ImageRender, which is where Images finds them.
  SlidePreview slides;
  slides.SetCore(core_);
  slides.Init();
  std::vector<RenderImagePtr> shown = Images(RenderImage::Slide);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->GetSize(), glm::vec2(160, 90)) << "16 by 9 whatever the thumbnail's own size";
  EXPECT_EQ(shown[1]->GetSize(), glm::vec2(106, 106));
  EXPECT_EQ(shown[1]->GetTexture(),
            NQ::TextureManager::GetInstance().GetTexture(SlidePreview::kDefaultTexture, true));
  EXPECT_NE(shown[0]->GetTexture(), shown[1]->GetTexture());

  // A drag runs no action; a tap restarts the show at that narration.
  Release(shown[1], false);
  EXPECT_EQ(presentations->GetCurrentNarrationIndex(), 0);
  Release(shown[1], true);
  EXPECT_EQ(presentations->GetCurrentNarrationIndex(), 1);
  EXPECT_EQ(presentations->GetCurrentPresentation().header.title, "Slides");

  // A reload replaces the images; a show without narrations leaves none,
  // and an image taken away ignores its release.
  slides.Reload();
  // Two and not four: the images of the first Init are gone from the list.
  EXPECT_EQ(Images(RenderImage::Slide).size(), 2u);
  const std::string empty = testing_support::FileBytes(testing_support::MakePresentation(
      "Modules", 3, {}, {1}, {testing_support::MakeModule("quiz")}));
  std::ofstream((staging_.Path() / "Modules.vqp").string(), std::ios::binary) << empty;
  core_->GetPresentationLibrary()->ImportFile(staging_.Path() / "Modules.vqp");
  presentations->PlayPresentation("Modules", 0);
  slides.Reload();
  EXPECT_TRUE(Images(RenderImage::Slide).empty());
  presentations->StopPlaying(false);
  // The vector still holds the images from before the reloads. Clearing it drops the test's hold
  // on them while the interactive box lives on through the handle, so the release arrives with its
  // image gone. The title staying "Modules" shows that no show was restarted.
  shown[0]->SetTapped(true);
  const std::shared_ptr<InteractiveBox> handle = shown[0]->GetInteractive();
  shown.clear();
  handle->Release();
  EXPECT_EQ(presentations->GetCurrentPresentation().header.title, "Modules");
}

TEST_F(PreviewGLTest, SupplementalFilesArePicturesAndCardsWithoutVideos) {
  // The upper-case ending of the card checks that the file type is recognised whatever the case.
  // The card's image is expected at 20 by 40, the size of its thumbnail.
  ShowFiles("Kinds", {{"a.png", RedPicture(64, 32)}, {"b.mp4", "not a picture"}, {"c.VQC", CardBytes(RedPicture(20, 40))}});
  Preview* preview = core_->GetPreview();
  preview->Reload();
  const std::vector<RenderImagePtr> shown = Images(RenderImage::SupplementalFile);
  ASSERT_EQ(shown.size(), 2u);
  std::vector<RenderImagePtr> byName = shown;
  // Sorted by name so that the checks below do not depend on the order in which the images are
  // listed.
  std::sort(byName.begin(), byName.end(), [](const RenderImagePtr& a, const RenderImagePtr& b) {
    return a->GetName() < b->GetName();
  });
  EXPECT_EQ(byName[0]->GetName(), "supplemental/Kinds/a.png");
  EXPECT_EQ(byName[0]->GetSize(), glm::vec2(64, 32));
  EXPECT_EQ(byName[1]->GetName(), "supplemental/Kinds/c.VQC");
  EXPECT_EQ(byName[1]->GetSize(), glm::vec2(20, 40));
  // There are three textures for two images: the number matches the folder's files, with the video
  // among them.
  ASSERT_EQ(preview->GetTextures().size(), 3u);

  // A tap selects the file's own index in the folder's list, the video's
  // place counted too.
  const auto listed = [this](const RenderImagePtr& image) {
    const std::vector<fs::path> files = core_->GetSupplementalLibrary()->GetActiveFilesList();
    return static_cast<int>(std::find(files.begin(), files.end(), fs::path(image->GetName())) - files.begin());
  };
  Release(shown[1], false);
  EXPECT_FALSE(shown[1]->GetHighlighted());
  Release(shown[1], true);
  EXPECT_EQ(core_->GetSupplementalFileManager()->GetSlideIndex(), listed(shown[1]));
  EXPECT_TRUE(shown[1]->GetHighlighted());
  // Selecting another file moves the highlight, so the image chosen before must lose it.
  Release(shown[0], true);
  EXPECT_EQ(core_->GetSupplementalFileManager()->GetSlideIndex(), listed(shown[0]));
  EXPECT_FALSE(shown[1]->GetHighlighted());
  EXPECT_TRUE(shown[0]->GetHighlighted());

  // The same number of files reuses the textures.
  const std::vector<NQ::TexturePtr> textures = preview->GetTextures();
  preview->Reload();
  EXPECT_EQ(preview->GetTextures(), textures);
  EXPECT_EQ(Images(RenderImage::SupplementalFile).size(), 2u) << "the old images are replaced";
}

// Three files make a cycle of four places: indices 0 to 2 are the files and 3 shows none. Going
// forward from 2 gives 3 and then 0; going back from 0 gives 3 and then 2.
TEST_F(PreviewGLTest, NextAndPreviousStepThroughTheFilesAndNone) {
  ShowFiles("Steps", {{"a.png", RedPicture(8, 8)}, {"b.png", RedPicture(8, 8)}, {"c.png", RedPicture(8, 8)}});
  Preview* preview = core_->GetPreview();
  preview->Reload();
  const std::vector<RenderImagePtr> shown = Images(RenderImage::SupplementalFile);
  ASSERT_EQ(shown.size(), 3u);
  SupplementalFileManager* slides = core_->GetSupplementalFileManager();
  // Reads the flags anew at each call. The images are not fetched again, so this also shows that
  // stepping changes the existing images.
  const auto highlights = [&shown] {
    std::vector<bool> on;
    for (const RenderImagePtr& image : shown) on.push_back(image->GetHighlighted());
    return on;
  };
  slides->SetSlideIndex(2, true);
  preview->ShowNext();
  EXPECT_EQ(slides->GetSlideIndex(), 3);
  EXPECT_THAT(highlights(), ElementsAre(false, false, false));
  preview->ShowNext();
  EXPECT_EQ(slides->GetSlideIndex(), 0);
  EXPECT_THAT(highlights(), ElementsAre(true, false, false));
  preview->ShowPrevious();
  EXPECT_EQ(slides->GetSlideIndex(), 3);
  preview->ShowPrevious();
  EXPECT_EQ(slides->GetSlideIndex(), 2);
  EXPECT_THAT(highlights(), ElementsAre(false, false, true));
}

TEST_F(PreviewGLTest, AReloadRequestWaitsUntilThePreviewIsActive) {
  ShowFiles("Requests", {{"a.png", RedPicture(8, 8)}});
  Preview* preview = core_->GetPreview();
  preview->SetActive(false);
  // A direct reload works on an inactive preview too; it is the requested one, carried out in
  // Update, that waits.
  preview->Reload();
  ShowFiles("Requests", {{"a.png", RedPicture(8, 8)}, {"d.png", RedPicture(8, 8)}});
  // The file manager notices the changed folder and asks for a reload.
  core_->GetSupplementalFileManager()->Update(0.0f);
  EXPECT_TRUE(preview->GetReloadRequested());
  // While inactive, Update must neither reload nor drop the request: the flag stays set and the
  // one old image stays in place.
  preview->Update();
  EXPECT_TRUE(preview->GetReloadRequested());
  EXPECT_EQ(Images(RenderImage::SupplementalFile).size(), 1u);
  preview->SetActive(true);
  preview->Update();
  EXPECT_FALSE(preview->GetReloadRequested());
  EXPECT_EQ(Images(RenderImage::SupplementalFile).size(), 2u);
  // The preview belongs to the shared Core, so it is not left active for the tests that follow.
  preview->SetActive(false);
}

}  // namespace
