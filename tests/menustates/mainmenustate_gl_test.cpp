// The main menu over a whole Core: the list and grid layout at the default
// menu view, what the list leaves out, the thumbnails as drawn, the
// alphabet index, folders, view switches, two-project slots and the repair
// of a moved project file.
#include "menustates/mainmenustate.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/alphabetindex.h"
#include "menustates/elementtexture.h"
#include "menustates/mainmenufixture.h"
#include "menustates/mainmenulayout.h"
#include "menustates/menustatemachine.h"
#include "nativefiledialog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "projectfileio/projectfileformat.h"
#include "screensaver.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "virtualdisplay/virtualdisplay.h"

namespace main_menu_test {
namespace {

// The anchor value of `kind` on `element`; -1 without one.
float AnchorOf(const GUIElement* element, int32_t kind) {
  if (element == nullptr) return -1.0f;
  // The first anchor of the kind wins. A null element also gives -1, which no test here expects as
  // a real position, so a missing element shows up as a failed comparison.
  for (const GUIAnchor& anchor : element->GetAnchors()) {
    if (anchor.kind == kind) return anchor.value;
  }
  return -1.0f;
}

// Base64 PNGs of one plain colour each, 16 x 16, as python3-pil writes them.
std::vector<std::string> PilThumbnails(const std::vector<std::array<int, 3>>& colours) {
  // The script is passed to the shell inside double quotes, so it may hold only single quotes and
  // no dollar signs or backquotes. It prints one line per colour.
  std::string script =
      "import base64, io, sys\nfrom PIL import Image\nfor c in sys.argv[1:]:\n"
      "    r, g, b = (int(v) for v in c.split(','))\n    out = io.BytesIO()\n"
      "    Image.new('RGB', (16, 16), (r, g, b)).save(out, 'PNG')\n"
      "    print(base64.b64encode(out.getvalue()).decode())\n";
  std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  for (const auto& c : colours) {
    // Each colour becomes one argument such as 255,0,0, without spaces, so that the shell keeps it
    // whole.
    command += " " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
  }
  return testing_support::CommandOutputLines(command);
}

// Gives the first texture of the element's material, or null when the element, its material or the
// texture is absent. Two nulls compare equal, so a test must make sure that one side is set.
NQ::TexturePtr ShownPicture(GUIElement* element) {
  if (element == nullptr || element->GetRenderProxy().GetMaterial() == nullptr) return nullptr;
  const std::vector<NQ::TexturePtr>& textures = element->GetRenderProxy().GetMaterial()->GetTextures();
  return textures.empty() ? nullptr : textures.front();
}

class MainMenuGLTest : public MainMenuFixture {
 protected:
  // Call it only after the main menu has been pushed, because the reference comes straight from
  // the element found by name.
  ScrollWindow& List() const { return *dynamic_cast<ScrollWindow*>(Element("ScrollList")); }
  // The list entries' names from the top.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    GUIElement* list = Element("ScrollList");
    for (size_t i = 0; i < list->GetChildCount(); ++i) {
      // Each child of the list is a wrapper that holds the vertical place; the entry inside it
      // carries the name and, in the grid, the horizontal place.
      names.push_back(list->GetChild(i)->GetChild(0)->GetName());
    }
    return names;
  }
  std::string Number(const std::string& name) const {
    GUIElement* number = Entry(name)->FindChild("Number");
    // A hidden number reads as empty whatever text it still holds, so the tests see what the user
    // sees.
    return number->IsVisible() ? LabelText(number) : "";
  }
};

TEST_F(MainMenuGLTest, TheDefaultViewListsWholeNamesInRowsAndCutsThemInAFiveColumnGrid) {
  // The five columns and the pitch below hold for this width only, so another default size stops
  // the test here.
  ASSERT_EQ(Display().GetSurface(VirtualDisplay::kMenuView).widthPx, 1503);
  // Six names, one more than a grid row holds, and the last is longer than the 12 characters of a
  // grid label.
  const std::vector<std::string> names{"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot tango uniform"};
  for (const std::string& name : names) AddProject(name);
  PushMainMenu();
  ASSERT_EQ(List().GetChildCount(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(AnchorOf(List().GetChild(i), kAnchorTop), 85.0f * static_cast<float>(i)) << names[i];
  }
  EXPECT_EQ(LabelText(Entry("Foxtrot tango uniform")->FindChild("ButtonLabel")), "Foxtrot tango uniform");
  EXPECT_EQ(List().GetItemSpacing(), 85.0f);
  // Six rows of 85 make 510, which counts the last row in full.
  EXPECT_EQ(List().GetInternalLength(), 85.0f * 6.0f);

  Act("icon_view");
  EXPECT_TRUE(ConfigManager::GetBoolVariable(MainMenuState::kGridSetting)) << "the switch saves the setting";
  // The button names the view it would switch to, not the one on screen.
  EXPECT_EQ(LabelText(Element("ViewLabel")), "List view");
  const MainMenuLayout grid = MainMenuLayout::ForGrid(1503.0f);
  for (size_t i = 0; i < names.size(); ++i) {
    // The sixth entry starts the second row, at 50 + 250.475 = 300.475.
    const float row = i < 5 ? 50.0f : 50.0f + grid.GetPitch();
    EXPECT_FLOAT_EQ(AnchorOf(List().GetChild(i), kAnchorTop), row) << names[i];
    // The column is the index modulo five: index 3 lies at 751.425 and index 5 is back at 0.
    EXPECT_NEAR(AnchorOf(Entry(names[i]), kAnchorLeft), static_cast<float>(i % 5) * 250.475f, 1e-2f) << names[i];
  }
  EXPECT_EQ(LabelText(Entry("Foxtrot tango uniform")->FindChild("ButtonLabel")), "Foxtrot tang");
  EXPECT_EQ(List().GetItemSpacing(), 1.17549435e-38f);
  // Two rows end at 50 + 500.95 = 550.95, and without the 397 points in view 153.95 remain to
  // scroll.
  EXPECT_FLOAT_EQ(List().GetInternalLength(), std::max(0.0f, 50.0f + 2.0f * grid.GetPitch() - 397.0f));
}

TEST_F(MainMenuGLTest, ExhibitKeywordsMissingFilesAndTheSampleDecideWhatIsListed) {
  AddProject("Heart");
  VolumeLibrary& library = *core_->GetVolumeLibrary();
  // Works on a copy of the entry and puts it back under the same name, so the path and the other
  // fields stay as AddProject set them.
  auto withNotes = [&library](const std::string& name, const std::string& notes) {
    VolumeLibrary::LibraryEntry entry = library.GetEntry(name);
    entry.notes = notes;
    library.PutEntry(entry, "", false);
  };
  withNotes("Heart", "left heart");
  AddProject("Brain");
  withNotes("Brain", "whole brain");
  AddProject("Kidney");
  // The path lies in the fixture's folder, but no file is ever written there, and that alone keeps
  // the entry off the list.
  AddProject("Gone", "", "", (projects_.Path() / "missing.vqg").string());
  const std::string sample =
      NQ::FileSystem::GetAbsolutePath("MouseLight.vqr", NQ::Location::ProgramData).string();
  boost::filesystem::create_directories(boost::filesystem::path(sample).parent_path());
  // The sample's file is really written, so the sample is left out for being the sample and not
  // for a missing file.
  std::ofstream(sample) << "sample";
  AddProject("MouseLight", "", "", sample);

  testing::internal::CaptureStdout();
  PushMainMenu();
  const std::string printed = testing::internal::GetCapturedStdout();
  // Read after the push, because building the list takes a new id; the printed line must show this
  // same id twice.
  const int generation = MainMenuState::GetGenerationId();
  EXPECT_NE(printed.find("menuItemGenerationID: " + std::to_string(generation) + " : " + std::to_string(generation)),
            std::string::npos)
      << printed;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Brain", "Heart", "Kidney"}));

  core_->GetScreenSaver()->SetIsExhibitMode(true);
  Act("mm_refresh_scroll_items");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Brain", "Heart", "Kidney"})) << "an empty keyword lists every project";
  // The empty keyword between the two commas must match nothing; if it matched everything, Kidney
  // would still be listed.
  ConfigManager::SetStringVariable(MainMenuState::kKeywordsSetting, "heart,,brain");
  Act("mm_refresh_scroll_items");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Brain", "Heart"}));
  // Two refreshes raise the id by two. It is kept in eight bits, so the cast lets the expectation
  // wrap as well: after 255 comes 1 here, not 257.
  EXPECT_EQ(MainMenuState::GetGenerationId(), static_cast<uint8_t>(generation + 2));
  const size_t depth = Machine().GetDepth();
  Act("mm_help");
  EXPECT_EQ(Machine().GetDepth(), depth) << "exhibit mode keeps the help closed";
  core_->GetScreenSaver()->SetIsExhibitMode(false);
}

TEST_F(MainMenuGLTest, ThumbnailsShowTheirColoursAndCorruptOrStaleOnesKeepTheKindPicture) {
  const std::vector<std::array<int, 3>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::vector<std::string> pictures = PilThumbnails(colours);
  // Stops here when Python or its imaging module gave no pictures, before the loop below indexes
  // them.
  ASSERT_EQ(pictures.size(), colours.size());
  const std::vector<std::string> names{"Red", "Green", "Blue"};
  // Listed in name order: Blue, Corrupt, Green, Red.
  for (size_t i = 0; i < names.size(); ++i) AddProject(names[i], "", pictures[i]);
  // This thumbnail is not empty, so it gets as far as being decoded, but it yields no picture.
  AddProject("Corrupt", "", "bm90IGEgcGljdHVyZQ==");
  PushMainMenu();
  const NQ::TexturePtr kind = NQ::TextureManager::GetInstance().GetTexture("defaultProjectThumbnail.pvr", true);
  // A null here would equal the null that ShownPicture returns for a missing picture, and the
  // comparisons below would pass without proving anything.
  ASSERT_NE(kind, nullptr);
  for (const char* name : {"Red", "Green", "Blue", "Corrupt"}) {
    // The pictures are made in tasks, and none has run yet, so all entries start with the shared
    // picture.
    EXPECT_EQ(ShownPicture(Entry(name)->FindChild("thumbnail")), kind) << name << " before its task completes";
  }
  RunTasks();
  EXPECT_EQ(ShownPicture(Entry("Corrupt")->FindChild("thumbnail")), kind);
  // Reads the drawn frame as well as the texture pointers, so swapped colour channels or a picture
  // on the wrong entry would show up.
  const testing_support::GLPixels pixels = Draw();
  for (size_t i = 0; i < names.size(); ++i) {
    const glm::ivec2 at = PixelOf(*Entry(names[i])->FindChild("thumbnail"));
    const testing_support::Rgba drawn = pixels.At(at.x, at.y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(drawn[c], colours[i][c], 3) << names[i] << " channel " << c;
  }
  const glm::ivec2 corrupt = PixelOf(*Entry("Corrupt")->FindChild("thumbnail"));
  const testing_support::Rgba grey = pixels.At(corrupt.x, corrupt.y);
  // Less red than blue, and blue below 80: a dark, bluish tone that none of the three plain
  // colours could pass for.
  EXPECT_TRUE(grey[0] < grey[2] && grey[2] < 80) << "the kind picture's slate grey";

  // Completions of a build the list has been rebuilt since change nothing.
  Act("mm_refresh_scroll_items");
  VolumeLibrary& library = *core_->GetVolumeLibrary();
  for (const std::string& name : names) {
    VolumeLibrary::LibraryEntry entry = library.GetEntry(name);
    // The refresh just before has started tasks with the old pictures. Once those are cleared, the
    // next build has none of its own, so a colour could come only from the outdated tasks.
    entry.thumbnail.clear();
    library.PutEntry(entry, "", false);
  }
  Act("mm_refresh_scroll_items");
  // Runs what is left of both builds; completions that belong to the older one must not touch the
  // new entries.
  RunTasks();
  for (const std::string& name : names) EXPECT_EQ(ShownPicture(Entry(name)->FindChild("thumbnail")), kind) << name;
}

TEST_F(MainMenuGLTest, TheIndexSitsBesideTheListAndLetterScrollsToTheFirstEntryOfALetter) {
  // Longer than the view, so that every initial can be scrolled to.
  for (const char* name : {"apple", "Avocado", "banana", "7up", "melon"}) AddProject(name);
  for (int i = 0; i < 10; ++i) {
    // With these 20 the list has 25 rows. Each Mango sorts before melon, and all the Zucchinis
    // come last.
    AddProject("Mango " + std::to_string(i));
    AddProject("Zucchini " + std::to_string(i));
  }
  PushMainMenu();
  GUIElement* content = Element("AlphabetContent");
  // One button for the top, one for names that start with no letter, and 26 letters.
  ASSERT_EQ(content->GetChildCount(), 28u);
  struct Place {
    const char* initial;
    float left;
    float top;
  };
  // The buttons fill two columns, left then right, in 14 rows that lie 100 / 14 = 7.142857 apart.
  // A is the third button and so starts the second row, at 1.4081633 + 7.142857 = 8.55102; Z ends
  // the last, 13 steps down.
  for (const Place& place : {Place{"^", 2.0f, 1.4081633f}, Place{"#", 6.0f, 1.4081633f}, Place{"A", 2.0f, 8.5510204f},
                             Place{"Z", 6.0f, 94.265306f}}) {
    GUIElement* button = content->FindChild(place.initial);
    ASSERT_NE(button, nullptr) << place.initial;
    EXPECT_FLOAT_EQ(AnchorOf(button, kAnchorLeft), place.left) << place.initial;
    EXPECT_FLOAT_EQ(AnchorOf(button, kAnchorTop), place.top) << place.initial;
    // The button passes on its initial as the argument of the letter action, which the calls below
    // send by hand.
    EXPECT_EQ(dynamic_cast<GUIWidget*>(button)->GetArgument(), place.initial);
  }
  // 7up, apple, Avocado, banana, ten Mangos, melon, ten Zucchinis.
  EXPECT_EQ(menu_->GetAlphabetIndex().GetPositions(),
            (std::map<std::string, float>{{"#", 0.0f}, {"A", 85.0f}, {"B", 255.0f}, {"M", 340.0f}, {"Z", 1275.0f},
                                          {"^", 0.0f}}));
  const GUIViewport surface = Display().GetSurface(VirtualDisplay::kMenuView);
  // A letter without entries goes on to the next one that has some: C scrolls to M and Y to Z.
  for (const auto& [letter, points] : std::vector<std::pair<std::string, float>>{
           {"M", 340.0f}, {"C", 340.0f}, {"^", 0.0f}, {"#", 0.0f}, {"Y", 1275.0f}}) {
    Act("letter", letter);
    EXPECT_FLOAT_EQ(List().GetScrollOffset(), AlphabetIndex::ScrollOffsetOf(points, surface)) << letter;
  }
  Act("letter", "M");
  EXPECT_EQ(LabelText(content->FindChild("M")->FindChild("ButtonLabel")), "<b>M</b>");
  EXPECT_EQ(LabelText(content->FindChild("A")->FindChild("ButtonLabel")), "<c#ffffff99>A</c>");
  Act("sort_name");
  // Descending, the ten Zucchinis take rows 0 to 9 and melon is the first M, at 10 x 85 = 850.
  EXPECT_FLOAT_EQ(menu_->GetAlphabetIndex().GetPositions().at("M"), 850.0f) << "melon after the Zucchinis";
  Act("letter", "M");
  // The mark follows the scroll place in descending order too, where the letters come by in
  // reverse.
  EXPECT_EQ(LabelText(content->FindChild("M")->FindChild("ButtonLabel")), "<b>M</b>") << "descending";
  EXPECT_EQ(LabelText(content->FindChild("Z")->FindChild("ButtonLabel")), "<c#ffffff99>Z</c>");
}

TEST_F(MainMenuGLTest, AnEmptyLibraryListsNothingAndItsIndexHoldsOnlyTheTop) {
  PushMainMenu();
  EXPECT_EQ(List().GetChildCount(), 0u);
  // The number sign has no position here, although its button is there; it needs an entry that
  // starts with no letter.
  EXPECT_EQ(menu_->GetAlphabetIndex().GetPositions(), (std::map<std::string, float>{{"^", 0.0f}}));
  EXPECT_EQ(LabelText(Element("AlphabetContent")->FindChild("^")->FindChild("ButtonLabel")), "<b>^</b>");
}

TEST_F(MainMenuGLTest, FoldersOpenAndCloseAndTheListSwitchKeepsEachListsFolderAndTheChosenNames) {
  core_->GetVolumeLibrary()->AddFolder("Neurons", false, false);
  AddProject("Top");
  AddProject("Cell", "Neurons");
  PushMainMenu();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Neurons", "Top"}));
  // The back button appears only inside a folder, and the top level has nowhere to go back to.
  EXPECT_FALSE(Element("BackButton")->IsVisible());
  Act("folder_action", "Neurons");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Cell"}));
  EXPECT_TRUE(Element("BackButton")->IsVisible());
  EXPECT_EQ(LabelText(Element("CurrentDirLabel")), "Neurons");
  Act("select_multiple");
  // Fills the first slot, so that the switch below has both a folder and a chosen name to keep.
  Act("dense_voxel_action", "Cell");
  Act("projects_presentations_switch");
  EXPECT_TRUE(ConfigManager::GetBoolVariable(MainMenuState::kPresentationsSetting));
  // Switching lists leaves the two-project mode but does not forget the name in the slot, as the
  // check after the second switch shows.
  EXPECT_FALSE(menu_->IsTwoProjectMode());
  EXPECT_FALSE(Element("ConfirmButton")->IsVisible());
  EXPECT_EQ(LabelText(Element("ProjectsPresentationsLabel")), "Projects");
  // The presentations have a shown folder of their own, still at the top level while the projects
  // stay in Neurons.
  EXPECT_EQ(menu_->GetShownFolder(), "");
  Act("projects_presentations_switch");
  EXPECT_EQ(menu_->GetShownFolder(), "Neurons");
  EXPECT_EQ(menu_->GetFirstProject(), "Cell");
  Act("select_multiple");
  EXPECT_EQ(Number("Cell"), "1") << "the chosen names are highlighted again";
  Act("previous_dir");
  // The second step back has no parent to go to and must change nothing.
  Act("previous_dir");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Neurons", "Top"})) << "the top level stays the top level";
}

TEST_F(MainMenuGLTest, TwoSlotsFillInTurnSwapOnASecondClickAndTheArmedSlotIsReplaced) {
  for (const char* name : {"A", "B", "C"}) AddProject(std::string("Project ") + name);
  PushMainMenu();
  Act("select_multiple");
  EXPECT_TRUE(Element("ConfirmButton")->IsVisible());
  EXPECT_EQ(LabelText(Element("TwoVolumeLabel")), "Open one project");
  struct Step {
    const char* click;
    std::array<const char*, 3> numbers;  // of A, B, C
  };
  // The clicks build on each other. A takes slot 1 and B slot 2; a second click on B swaps them,
  // so B is 1 and A is 2. Slot 2 is then the one to be filled next, so C replaces A and B stays.
  const Step steps[] = {{"Project A", {"1", "", ""}},
                        {"Project B", {"1", "2", ""}},
                        {"Project B", {"2", "1", ""}},
                        {"Project C", {"", "1", "2"}}};
  for (const Step& step : steps) {
    Act("dense_voxel_action", step.click);
    EXPECT_EQ(Number("Project A"), step.numbers[0]) << step.click;
    EXPECT_EQ(Number("Project B"), step.numbers[1]) << step.click;
    EXPECT_EQ(Number("Project C"), step.numbers[2]) << step.click;
  }
  EXPECT_EQ(menu_->GetFirstProject(), "Project B");
  EXPECT_EQ(menu_->GetSecondProject(), "Project C");
  // The icon of the slot shows the same texture as the chosen entry in the list.
  EXPECT_EQ(ShownPicture(Element("SecondProjectIcon")), ShownPicture(Entry("Project C")->FindChild("thumbnail")));
  // The rebuild makes the entries anew, so the numbers have to be set again from the stored names.
  Act("mm_refresh_scroll_items");
  EXPECT_EQ(Number("Project B"), "1") << "the highlights survive a rebuild";
  EXPECT_EQ(Number("Project C"), "2");
  EXPECT_EQ(Number("Project A"), "");
}

TEST_F(MainMenuGLTest, RelocatingStoresOnlyAPickedProjectFileAndRestoresTheWorkingFolder) {
  AddProject("Moved", "", "", (projects_.Path() / "old.vqg").string());
  const std::string moved = (projects_.Path() / "new.vqg").string();
  {
    // The block closes the stream, so the bytes are in the file before the menu reads it. The
    // magic number alone is enough for the file to be taken as a project when it is picked.
    std::ofstream out(moved, std::ios::binary);
    const uint32_t magic = ProjectIO::Format::kMagic;
    out.write(reinterpret_cast<const char*>(&magic), sizeof magic);
  }
  // This file exists but does not start with the magic number, so picking it must not change the
  // library.
  const std::string text = (projects_.Path() / "notes.txt").string();
  std::ofstream(text) << "no project";
  PushMainMenu();
  EXPECT_TRUE(Listed().empty()) << "its file is missing";
  const boost::filesystem::path working = boost::filesystem::current_path();
  std::vector<FileDialogRequest> asked;
  std::string answer;
  // The handler refers to locals of this test, so it is taken out again below before they go out
  // of scope.
  SetFileDialogHandler([&](const FileDialogRequest& request) {
    asked.push_back(request);
    // Moves the working folder as a file dialog may do; the menu has to put it back, whether the
    // pick is taken or not.
    boost::filesystem::current_path(projects_.Path());
    // An empty answer stands for a cancelled dialog, reported through the false flag.
    return NativeFileDialog(answer, !answer.empty());
  });
  // Both a cancelled dialog and a file that is no project must leave the stored path as it was.
  for (const std::string& refused : {std::string(), text}) {
    answer = refused;
    Act("bad_dense_voxel_path", "Moved");
    EXPECT_EQ(core_->GetVolumeLibrary()->GetEntry("Moved").path, (projects_.Path() / "old.vqg").string()) << refused;
    EXPECT_EQ(boost::filesystem::current_path(), working);
  }
  answer = moved;
  Act("bad_dense_voxel_path", "Moved");
  SetFileDialogHandler(nullptr);
  EXPECT_EQ(core_->GetVolumeLibrary()->GetEntry("Moved").path, moved);
  EXPECT_EQ(boost::filesystem::current_path(), working);
  // The entry was hidden while its file was missing, so seeing it now shows that the new path was
  // stored before the list was built again.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Moved"})) << "the list was rebuilt";
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().filters, (std::vector<FileDialogFilter>{{"Project file (*.vqg)", "*.vqg"}}));
  EXPECT_FALSE(asked.front().save);
}

TEST_F(MainMenuGLTest, APresentationsButtonPlaysItFromTheStart) {
  const PresentationFile talk =
      testing_support::MakePresentation("Talk", 5, {testing_support::MakeNarration("Intro", 30)}, {0});
  testing_support::ImportPresentation(*core_, projects_, talk);
  PushMainMenu();
  PresentationManager& presentations = *core_->GetPresentationManager();
  // An unknown name must leave the manager idle rather than start whatever presentation comes
  // first.
  Act("presentation_action", "Missing");
  EXPECT_EQ(presentations.GetState(), PresentationManager::Idle);
  Act("presentation_action", "Talk");
  EXPECT_EQ(presentations.GetState(), PresentationManager::Playing);
  EXPECT_EQ(presentations.GetPresentationIndex(), 0);
  presentations.StopPlaying();
}

TEST_F(MainMenuGLTest, AnUnknownActionIsReportedWithTheMenusFile) {
  PushMainMenu();
  // Starts after the push, so that it holds what the action logs and not messages from building
  // the menu.
  testing_support::LogCapture log;
  Act("no_such_action");
  EXPECT_TRUE(log.Contains("Unknown event: no_such_action")) << log.Text();
  EXPECT_TRUE(log.Contains("File:sources/menustates/mainmenustate")) << log.Text();
}

}  // namespace
}  // namespace main_menu_test
