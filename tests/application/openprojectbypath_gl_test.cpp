// Opening projects by path with a window's application: the library entries
// each path gets, the card handed to the card manager, and the project
// streaming and drawing in the frames after the call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <thread>

#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "projectfileio/projectcreation.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

namespace fs = boost::filesystem;

namespace {

// Converts a 32-voxel cube into a new project and returns the path of its file, which repeats the
// name as folder and stem: "sample" gives sample/sample.vqg under `folder`. The project is closed
// before its path is handed out. A failed conversion is reported with EXPECT, since ASSERT cannot
// be used in a function that returns a value.
std::string Convert(const fs::path& folder, const std::string& name) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  ConversionDriver driver;
  driver.SetInput(OpenSampleVolume(glm::ivec3(32)));
  driver.SetOutput(created);
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  created.Close();
  return (folder / name / (name + ".vqg")).string();
}

// The GL context and the converted projects are made once and shared by the suite, while each test
// gets a fresh application with redirected user folders, so library entries made by one test are
// not there in the next.
class OpenProjectByPathGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_folder = new testing_support::TempFolder;
    s_sample = new std::string(Convert(s_folder->Path(), "sample"));
    // Shares the stem "sample" with the first project but lies in another folder, so the two
    // compete for one library name.
    s_second = new std::string(Convert(s_folder->Path() / "elsewhere", "sample"));
    s_other = new std::string(Convert(s_folder->Path(), "other"));
  }
  static void TearDownTestSuite() {
    // Background tasks may still be using the project files or the context, so they finish before
    // either is deleted.
    TaskManager::GetInstance().WaitForAll();
    delete s_sample;
    delete s_second;
    delete s_other;
    delete s_folder;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    ConfigManager::SetBoolVariable("MSAA", false);
    ConfigManager::SetBoolVariable("FXAA", false);
  }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  VolumeLibrary& Library() { return *app_.GetCore()->GetVolumeLibrary(); }
  // The card the last open handed to the card manager (outside a room the
  // manager keeps it as its shared card until its restore has run).
  CardRecord HandedCard() { return app_.GetCore()->GetCardManager()->GetIsRestoringSharedCard().second; }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static std::string* s_sample;
  static std::string* s_second;
  static std::string* s_other;
  // Members are constructed in this order and destroyed in reverse, so the folders are redirected
  // before the application exists and stay so until it is gone.
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

testing_support::HiddenGLContext* OpenProjectByPathGLTest::s_context = nullptr;
testing_support::TempFolder* OpenProjectByPathGLTest::s_folder = nullptr;
std::string* OpenProjectByPathGLTest::s_sample = nullptr;
std::string* OpenProjectByPathGLTest::s_second = nullptr;
std::string* OpenProjectByPathGLTest::s_other = nullptr;

TEST_F(OpenProjectByPathGLTest, ANewStemGetsAnEntryAndTheCardNamesNoAttachedProject) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_sample));
  const VolumeLibrary::LibraryEntry entry = Library().GetEntry("sample");
  EXPECT_EQ(entry.path, *s_sample);
  EXPECT_EQ(entry.isSigned, 2);
  EXPECT_TRUE(entry.local);
  // A second library object shares no memory with the application's, so it can find the entry only
  // if it was written to disk.
  VolumeLibrary reread;
  reread.ReloadLibrary();
  EXPECT_TRUE(reread.HasEntry("sample")) << "saved before the call returns";
  // Read before any frame runs, because a later Update restores the card and ends its time as the
  // shared card.
  const CardRecord card = HandedCard();
  EXPECT_EQ(card.m_projectName, "sample");
  // No attached project is written as a newline, not as an empty name, so a check for an empty
  // string would take it for a name.
  EXPECT_EQ(card.m_projectName_2, "\n");
  EXPECT_FALSE(card.m_has_2);
}

TEST_F(OpenProjectByPathGLTest, AnAttachedPathIsCheckedAndNamedOnTheCard) {
  testing_support::TempFolder junk;
  // Has the project extension but plain text inside, so it is the content that gets it refused.
  // The first call below pairs it with a good main project, which must not enter the library
  // either.
  const std::string text = junk.WriteFile("notes.vqg", "no project").string();
  EXPECT_FALSE(app_.OpenProjectByPath(*s_sample, text));
  EXPECT_FALSE(app_.OpenProjectByPath(text));
  EXPECT_FALSE(Library().HasEntry("sample")) << "a refused call changes nothing";
  ASSERT_TRUE(app_.OpenProjectByPath(*s_sample, *s_other));
  EXPECT_EQ(HandedCard().m_projectName_2, "other");
  EXPECT_TRUE(HandedCard().m_has_2);
  EXPECT_EQ(Library().GetEntry("other").path, *s_other);
}

TEST_F(OpenProjectByPathGLTest, AKnownStemKeepsItsEntryUnlessItNamesAnotherFile) {
  VolumeLibrary::LibraryEntry known;
  known.name = "sample";
  known.path = *s_sample;
  // Serves as a marker: an entry rebuilt from the path instead of kept would lose this note.
  known.notes = "mine";
  Library().PutEntry(known);
  ASSERT_TRUE(app_.OpenProjectByPath(*s_sample));
  EXPECT_EQ(Library().GetEntry("sample").notes, "mine");
  EXPECT_EQ(HandedCard().m_projectName, "sample");

  // Another project file with the same stem opens as itself.
  ASSERT_TRUE(app_.OpenProjectByPath(*s_second));
  // The name "sample" already belongs to a different path, so the second file gets "sample (2)"
  // and the first entry stays as it was. Opening it once more matches by path and does not go on
  // to "sample (3)".
  EXPECT_EQ(Library().GetEntry("sample").path, *s_sample);
  EXPECT_EQ(HandedCard().m_projectName, "sample (2)");
  EXPECT_EQ(Library().GetEntry("sample (2)").path, *s_second);
  ASSERT_TRUE(app_.OpenProjectByPath(*s_second));
  EXPECT_EQ(HandedCard().m_projectName, "sample (2)") << "found again by its path";
}

TEST_F(OpenProjectByPathGLTest, PlaceholderEntriesFollowTheFileOpened) {
  VolumeLibrary::LibraryEntry placeholder;
  placeholder.name = "empty";
  // The entry has the stem of the file opened below but a .vqr path. Unlike the entry in the test
  // above, it is redirected to that file, and no numbered second entry is needed.
  placeholder.path = "/gone/empty.vqr";
  Library().PutEntry(placeholder);
  const fs::path copy = s_folder->Path() / "placeholder" / "empty.vqg";
  fs::create_directories(copy.parent_path());
  fs::copy_file(*s_sample, copy, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(app_.OpenProjectByPath(copy.string()));
  EXPECT_EQ(Library().GetEntry("empty").path, copy.string());
}

TEST_F(OpenProjectByPathGLTest, TheProjectOpensInALaterFrameAndIsDrawn) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_sample, *s_other));
  // The call only queues the card; the project itself appears once frames run.
  EXPECT_EQ(app_.GetCore()->GetProject(), nullptr);
  VoxelProject* project = nullptr;
  // The project is fetched anew in each round, since it is null until the card has been restored.
  // With 600 rounds of 10 ms sleep, loading gets at least six seconds; if that runs out, the
  // checks after the loop fail.
  for (int frame = 0; frame < 600; ++frame) {
    app_.Update(0.016f);
    app_.DrawAll();
    project = app_.GetCore()->GetCurrentProject();
    if (project != nullptr && !project->IsBusy()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(project, nullptr);
  EXPECT_FALSE(project->IsBusy());
  EXPECT_EQ(project->GetProjectName(), "sample");
  EXPECT_EQ(project->GetPathToProjectFile(), *s_sample);
  ASSERT_NE(app_.GetCore()->GetAttachedProject(), nullptr);
  EXPECT_EQ(app_.GetCore()->GetAttachedProject()->GetProjectName(), "other");
  // Resident blocks show that voxel data was streamed in, not just that the project file was
  // opened.
  EXPECT_GT(project->GetOctree()->GetStats().residentBlocks, 0);
  EXPECT_FALSE(app_.GetCore()->GetCardManager()->GetIsRestoringSharedCard().first);
  const Raster picture = app_.OffScreenRender(glm::ivec2(64, 48));
  EXPECT_TRUE(picture.Valid());
  const MenuStateMachine& menus = *app_.GetCore()->GetMenuStateMachine();
  EXPECT_EQ(menus.GetDepth(), 3u) << "the card's projects open over the root and the project viewer";
  EXPECT_TRUE(menus.IsGivenState(IState::kProjectBaseState)) << "with the volume action menu on top";

  // Takes effect within the call: the project is gone and the menu depth falls from three to two
  // with no frame in between.
  app_.OpenProjectList();
  EXPECT_EQ(app_.GetCore()->GetProject(), nullptr);
  EXPECT_EQ(menus.GetDepth(), 2u) << "the project list is the main menu over the root";
  EXPECT_TRUE(menus.IsGivenState(IState::kMainMenuState));
}

}  // namespace
