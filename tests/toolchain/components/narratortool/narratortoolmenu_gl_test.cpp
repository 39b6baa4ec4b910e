// The narrator tool's menu as loaded and drawn over libraries made in a
// temporary ProgramData: which transport buttons are usable in which
// state and selection (also in a picture of the menu, and during a
// presentation), the library list's rows, sections, folders (a
// presentation folder two levels down opens), sorting, highlight and
// filter, its refresh when the opened project closes, the dictated rename,
// the deletion of a learning module that tells the other hand, and the
// podium's mode on a slide step; the narrator logic's radial layout handed
// to the save prompt and its time read-out at a headset controller's tip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "audio/audiobuffer.h"
#include "audio/audiorecorder.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/podium.h"
#include "core.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "keyframes/keyframemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqtextengine/textengine.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/labeltexturefactory.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/dataarchive.h"
#include "support/fulldisk.h"
#include "support/glcontext.h"
#include "support/guirecorder.h"
#include "support/menuwindowtarget.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/voicerecordertool/voiceclipcontrol.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselectortestaccess.h"

namespace {

using testing_support::ColourDistance;
using testing_support::Rgba;

// The ASSERT macros return from this helper only, not from its caller: a failed write marks the
// test as failed, but the set-up goes on.
void WriteProgramData(const std::string& file, const std::string& text) {
  NQ::FileHandle handle = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
  ASSERT_TRUE(handle.Valid()) << file;
  ASSERT_TRUE(handle.Write(text.data(), text.size()));
}

// Written before the Core loads the libraries: a narration at the root, a
// learning module, a narration in the folder "trips", and presentations
// beta and Alpha beside a folder zeta holding zeta/inner with deep.vqp.
struct NarratorLibraries {
  // The work is done in a constructor so that a fixture member can run it between two others,
  // after the folders are redirected and before the Core is built.
  NarratorLibraries() {
    // The contents are deliberately no real narrations. The list tests need names and folders
    // only, and no test here plays one of these files.
    WriteProgramData("narration/talk.vqn", "not a narration");
    WriteProgramData("narration/quiz.vqa", "not a module");
    WriteProgramData("narration/trips/trip.vqn", "not a narration");
    // Only the index is written, not the .vqp files it names. It lists beta before Alpha, so
    // finding Alpha first in the menu shows that the list sorts and does not copy the file's
    // order.
    WriteProgramData("presentationLibrary.json",
                     R"({"Folders": ["zeta", "zeta/inner"], "Presentations": [)"
                     R"({"FileName": "beta.vqp", "ParentPath": ""}, {"FileName": "Alpha.vqp", "ParentPath": ""},)"
                     R"({"FileName": "deep.vqp", "ParentPath": "zeta/inner"}], "Version": "2.0"})");
  }
};

// A video export's receiver that keeps the end time it was given.
class EndTimeReceiver : public CaptureReciever {
 public:
  void Update(float) override {}
  void PushFrame(Raster) override {}
  bool IsFrameNeeded() override { return false; }
  bool IsDone() override { return false; }
  bool IsOffscreen() override { return true; }
  glm::ivec2 GetSize() override { return {16, 16}; }
  bool IsAlphaNeeded() override { return false; }
  float GetNextFrameTime() override { return -1.0f; }
  void SetEndTime(int32_t endSeconds) override { endTime = endSeconds; }
  // Starts at -1, a value distinct from the 0 the test expects, so that a call with 0 can be told
  // from no call at all.
  int32_t endTime = -1;
};

// "<label>@<top>" of a list row.
std::string RowPlace(GUIElement& row) {
  // Remains -1 if the row has no top anchor, which then shows up in the text as "@-1" instead of
  // passing for the first place.
  float top = -1.0f;
  for (const GUIAnchor& anchor : row.GetAnchors())
    if (anchor.kind == kAnchorTop) top = anchor.value;
  // Casting to a reference throws if the child is not a label, so a changed row layout fails
  // loudly instead of giving an empty text. The place is cut to whole units, 85.0 becoming "@85".
  return dynamic_cast<Label&>(*row.FindChild("ButtonLabel")).GetText() + "@" + std::to_string(static_cast<int>(top));
}

std::vector<std::string> ListRows(GUIElement& list) {
  std::vector<std::string> rows;
  for (size_t index = 0; index < list.GetChildCount(); ++index) rows.push_back(RowPlace(*list.GetChild(index)));
  return rows;
}

// Which of the colour variables an element shows; "?" for none.
std::string ColourName(GUIElement& element, std::initializer_list<const char*> variables) {
  for (const char* variable : variables) {
    // The variable is set on a proxy and read back, so both colours have gone through the same
    // conversion and can be compared for equality. The first variable that matches wins.
    NQ::RenderProxy proxy;
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable(variable));
    if (proxy.GetColor() == element.GetRenderProxy().GetColor()) return variable;
  }
  return "?";
}

// Converts a colour variable to the bytes expected in the drawn picture by raising each channel to
// 2.2: 1.0 becomes 255, while 0.5 becomes 0.218 * 255, about 55. Alpha is taken as opaque.
Rgba LinearToTarget(const glm::vec4& colour) {
  const auto channel = [](float value) { return static_cast<uint8_t>(std::lround(std::pow(value, 2.2f) * 255.0f)); };
  return {channel(colour.r), channel(colour.g), channel(colour.b), 255};
}

// Loads the narrator menu for a right-hand tool over a complete Core and the small libraries
// above. Tests send the menu events, let it update, and then read labels, colours and row places
// from its elements.
class NarratorToolMenuGLTest : public testing::Test {
 protected:
  void SetUp() override {
    // The context and the archive are opened by member initialisers, which cannot stop a test
    // themselves, so their success is checked here before anything is loaded.
    ASSERT_TRUE(context_.Valid());
    ASSERT_NE(archive_, nullptr);
    NarratorToolMenuHandler::ResetSelection();
    right_.SetIsRight(true);
    menu_ = handler_->LoadMenu();
    ASSERT_NE(menu_, nullptr);
    // One update before the test starts, so that the list and the buttons are filled as they would
    // be on the menu's first frame.
    Frame();
  }
  void TearDown() override {
    NarratorToolMenuHandler::ResetSelection();
    // Pending tasks are awaited while the Core still exists; the members they may use are
    // destroyed right after TearDown.
    TaskManager::GetInstance().WaitForAll();
    // The loader is a singleton, so its root path would otherwise carry over into the next test.
    GUILoader::GetInstance().SetRootPath("");
  }
  NarrationPlayer& Player() { return *core_.GetNarrationPlayer(); }
  void Frame() { handler_->Update(0.0f); }
  // Sends an action as a click on a menu element does and then updates once, so the caller reads
  // the menu as it stands after reacting.
  void Act(const char* action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
    Frame();
  }
  // The ASSERT macros need a function returning void, so a missing element is reported with
  // EXPECT, which at least puts its name into the log.
  GUIElement& Element(const std::string& name) const {
    GUIElement* const element = menu_->FindChild(name);
    EXPECT_NE(element, nullptr) << name;
    return *element;
  }
  std::string Text(const std::string& name) const { return dynamic_cast<Label&>(Element(name)).GetText(); }
  // The colour variable a button shows: "Accent", "InactiveLightGray" or "?".
  std::string Look(const std::string& name) const { return ColourName(Element(name), {"Accent", "InactiveLightGray"}); }
  // "<label>@<top>" of every list row, "*" marking the highlighted one.
  std::vector<std::string> Rows() const {
    GUIElement& list = Element("recordings_scrollwindow");
    std::vector<std::string> rows;
    for (size_t index = 0; index < list.GetChildCount(); ++index) {
      GUIElement& row = *list.GetChild(index);
      // A row counts as highlighted when its button shows anything but the plain "Background"
      // colour; the star does not depend on which highlight colour is used.
      rows.push_back(RowPlace(row) + (ColourName(*row.FindChild("Button"), {"Background"}) == "?" ? "" : "*"));
    }
    return rows;
  }
  // The argument is what a click on the row would send, which lets a test follow a row the way a
  // user does instead of spelling out the path.
  std::string Argument(size_t row) const {
    GUIElement& list = Element("recordings_scrollwindow");
    return dynamic_cast<GUIWidget&>(*list.GetChild(row)->FindChild("Button")).GetArgument();
  }

  // Lists the presentation "Show" of narrations of 30 s and 45 s and plays
  // it through the Core's presentation manager.
  PresentationManager& PlayShow() {
    using testing_support::MakeNarration;
    testing_support::ImportPresentation(
        core_, staging_,
        testing_support::MakePresentation("Show", 5, {MakeNarration("Intro", 30), MakeNarration("Outro", 45)}, {0, 0}));
    PresentationManager& shows = *core_.GetPresentationManager();
    // The two narrations have different lengths, so a time of the whole show, 75 s, cannot be
    // confused with that of its first item, 30 s.
    EXPECT_TRUE(shows.PlayPresentation("Show"));
    return shows;
  }

  // The order of these members matters. They are built from top to bottom: context, redirected
  // folders and mounted archive first, then the library files, then the Core that reads them, and
  // the tool and its menu last. Destruction runs the other way, so the menu goes before the Core.
  testing_support::HiddenGLContext context_;
  testing_support::TempFolder staging_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  NarratorLibraries libraries_;
  Core core_{glm::ivec2(96, 96), true, false};
  Tool right_{&core_, "NarratorTool"};
  // Owned by right_, which creates it; the plain pointer is valid as long as that tool.
  NarratorToolMenuHandler* handler_ = right_.AddComponent<NarratorToolMenuHandler>();
  std::unique_ptr<GUIElement> menu_;
  testing_support::MenuWindowTarget target_{1024, 640};
};

TEST_F(NarratorToolMenuGLTest, TheButtonsFollowTheStateAndTheSelectionAlsoInThePicture) {
  EXPECT_EQ(Text("state_description"), "<b><c#FFFFFF88>IDLE</c></b>");
  // Building the list in SetUp can highlight an entry by itself, so the name is cleared to reach
  // the state with nothing selected.
  Player().SetNameHighlightedInToolMenus("");
  Frame();
  const auto looks = [this] {
    std::string text;
    for (const char* button : {"pause_play_button", "recording_capture_button", "delete_current_recording_button",
                               "trim_remaining_button", "restore_state_button", "record_video_button"})
      text += Look(button).substr(0, 1);
    return text;
  };
  EXPECT_EQ(looks(), "IAIIII") << "idle, nothing highlighted: only record";
  const testing_support::GLPixels idle = target_.Draw(menu_.get());
  const Rgba accent = LinearToTarget(GUILoader::GetInstance().GetColorVariable("Accent"));
  const Rgba inactive = LinearToTarget(GUILoader::GetInstance().GetColorVariable("InactiveLightGray"));
  // The sample point lies on the vertical middle line at nine tenths of the half height, near the
  // button's edge, to meet its surface and not the symbol or text in the centre.
  const glm::vec2 play = Element("pause_play_button").GetCenter() + glm::vec2(0.0f, 0.9f) * Element("pause_play_button").GetHalfSize();
  const glm::vec2 record = Element("recording_capture_button").GetCenter() + glm::vec2(0.0f, 0.9f) * Element("recording_capture_button").GetHalfSize();
  // A small colour distance is allowed because the expected bytes are computed here with a plain
  // power, while the picture went through the renderer.
  EXPECT_LE(ColourDistance(target_.At(idle, play), inactive), 6);
  EXPECT_LE(ColourDistance(target_.At(idle, record), accent), 6);

  Act("selected_recording", "talk");
  EXPECT_EQ(looks(), "AAAIAA") << "a scene: all but cut";
  const testing_support::GLPixels named = target_.Draw(menu_.get());
  EXPECT_LE(ColourDistance(target_.At(named, play), accent), 6);
  EXPECT_LE(ColourDistance(target_.At(named, record), accent), 6);
  // A presentation can be played and exported but not deleted here. Record is usable whatever is
  // selected, since it starts something new.
  Act("selected_presentation", "beta");
  EXPECT_EQ(looks(), "AAIIIA") << "a presentation: play and record video";
  Act("selected_learningModule", "quiz");
  EXPECT_EQ(looks(), "AAAIII") << "a learning module: play and delete";

  // The scene is selected again because the module picked just before would disable restore and
  // video in the paused case.
  Act("selected_recording", "talk");
  // Only the first entry spells out std::tuple; the element type is deduced from it and the other
  // braces convert to it. The states are ordered so that each has a different state text, and the
  // prompt is the only one with no usable button.
  for (const auto& [state, label, expected] :
       {std::tuple{NarrationPlayer::Recording, "RECORDING", "IAIIII"}, {NarrationPlayer::Playing, "PLAYING", "AAIIII"},
        {NarrationPlayer::Paused, "PAUSED", "AAIAAA"}, {NarrationPlayer::AskingToSave, "CONFIRM", "IIIIII"}}) {
    NarrationPlayerTestAccess::SetState(Player(), state);
    Frame();
    EXPECT_EQ(looks(), expected) << label;
    EXPECT_EQ(Text("state_description"), std::string("<b><c#FFFFFF88>") + label + "</c></b>");
  }
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Playing);
  Frame();
  EXPECT_EQ(Text("pause_play_label"), "Pause");
  EXPECT_EQ(Text("capture_label"), "Stop");
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
  Frame();
  EXPECT_EQ(Text("pause_play_label"), "Play");
  EXPECT_EQ(Text("capture_label"), "Record");

  // Paused in a plain narration the cut button was usable ("AAIAAA"). Paused inside a presentation
  // it must not be ("AAIIAA"), and that is the only difference.
  PresentationManager& shows = PlayShow();
  ASSERT_TRUE(Player().PausePlaying());
  Frame();
  EXPECT_EQ(looks(), "AAIIAA") << "no cut in a presentation's narration";
  // The narration is stopped before its presentation, the same order the tool's own stop keeps.
  Player().StopPlaying();
  shows.StopPlaying(false);
}

TEST_F(NarratorToolMenuGLTest, TheListBrowsesBothLibrariesThroughTheirFolders) {
  Player().SetNameHighlightedInToolMenus("");
  // Sent without deleting anything: the event makes the menu rebuild its list, this time with no
  // highlighted name to keep.
  Act("recording_deleted");
  std::vector<std::string> rows = Rows();
  // Eight rows: the Scenes header with talk, quiz and the folder trips, then the Narrations header
  // with the folder zeta and two presentations. Rows 1 to 3 are not compared, only counted.
  ASSERT_EQ(rows.size(), 8u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "Scenes@0");
  // Rows lie 85 apart, so the header at index 4 starts at 4 * 85 = 340 and the last row at 7 * 85
  // = 595.
  EXPECT_EQ(rows[4], "Narrations@340");
  EXPECT_EQ(rows[5], "zeta@425");
  EXPECT_EQ(rows[6], "Alpha@510");
  EXPECT_EQ(rows[7], "beta@595*") << "nothing was highlighted: the last presentation is";
  EXPECT_TRUE(NarratorToolMenuHandler::GetIsPresentationSelected());
  auto& scroll = dynamic_cast<ScrollWindow&>(Element("recordings_scrollwindow"));
  // The scroll length is 85 per row less 30, here 680 - 30 = 650.
  EXPECT_FLOAT_EQ(scroll.GetInternalLength(), 85.0f * 8 - 30.0f);
  EXPECT_FLOAT_EQ(scroll.GetItemSpacing(), 75.0f);

  // Clicking a root header folds its section and a second click unfolds it, so the same action is
  // sent again below to restore the full list.
  Act("narration_rootfolder", "narration");
  rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "Narrations@85") << "collapsed scenes keep their header";
  Act("narration_rootfolder", "narration");

  Act("narration_subfolder", "narration/trips");
  EXPECT_TRUE(Element("BackButton").IsVisible());
  // Inside a folder the first row is the folder itself. Scenes are shown with their extension,
  // presentations without, as "deep" shows further down.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"trips@0", "trip.vqn@85"})) << "no presentations below the root";
  Act("previous_dir");
  EXPECT_FALSE(Element("BackButton").IsVisible());
  EXPECT_EQ(Rows().size(), 8u);

  Act("presentation_subfolder", "zeta");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"zeta@0", "inner@85"}));
  EXPECT_EQ(Argument(1), "zeta/inner") << "the folder's path below the library root";
  // Opens the inner folder with the argument its own row carries, so a row that sent only "inner"
  // instead of the full path would fail here.
  Act("presentation_subfolder", Argument(1));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"inner@0", "deep@85"})) << "two levels down opens";
  // One step back leads to the parent folder and not to the root, so two are needed from
  // zeta/inner; the back button then disappears.
  Act("previous_dir");
  Act("previous_dir");
  EXPECT_FALSE(Element("BackButton").IsVisible());
}

// A single run through the actions that change the library. The steps build on each other: a file
// renamed in one is used under its new name in the next.
TEST_F(NarratorToolMenuGLTest, FilterRenameDeleteAndSlidesActOnTheLibrary) {
  NarrationLibrary& library = *core_.GetNarrationLibrary();
  NarrationFile loose;
  // One empty project name marks a scene made without a project, which is what the filter looks
  // for while none is open.
  loose.projectNames = {""};
  library.CreateNarrationFile(loose, "loose");
  Act("selected_learningModule", "quiz");
  // The box is set before the event because the event carries no value; the menu learns the new
  // setting from the box.
  dynamic_cast<CheckBox&>(Element("filter_opened_projects_checkbox")).SetChecked(true);
  Act("filter_opened_projects");
  EXPECT_TRUE(NarratorToolMenuHandler::GetIsFilteringOpenedProjects());
  EXPECT_TRUE(NarratorToolMenuHandler::GetIsLearningModuleSelected()) << "the module flag stays";
  EXPECT_FALSE(NarratorToolMenuHandler::GetIsPresentationSelected());
  std::vector<std::string> rows = Rows();
  // The filter removes talk and quiz, which name no project list, and keeps loose and the folder
  // trips. The presentation section is not filtered, so its header, folder and two entries stay: 3
  // + 4 = 7.
  ASSERT_EQ(rows.size(), 7u) << ::testing::PrintToString(rows);
  // The library puts a new narration first in its folder; the folder's
  // place is the scan's.
  EXPECT_EQ(rows[0], "Scenes@0");
  const std::vector<std::string> scenes(rows.begin() + 1, rows.begin() + 3);
  EXPECT_TRUE(scenes == (std::vector<std::string>{"loose.vqn@85*", "trips@170"}) ||
              scenes == (std::vector<std::string>{"trips@85", "loose.vqn@170*"}))
      << "without a project only scenes naming none stay, the first highlighted: " << ::testing::PrintToString(rows);
  // The name is kept without its extension, while the row's label shows "loose.vqn".
  EXPECT_EQ(Player().GetNameHighlightedInToolMenus(), "loose");
  dynamic_cast<CheckBox&>(Element("filter_opened_projects_checkbox")).SetChecked(false);
  Act("filter_opened_projects");

  // Two rules at once: the colon is filtered out of the dictated name, and the extension of the
  // old name is kept, so "in:tro" ends as intro.vqn in the same folder.
  handler_->RenameSelected("talk.vqn", "in:tro");
  EXPECT_EQ(library.GetPathFromFilename("intro.vqn"), NarrationLibrary::path("narration/intro.vqn"));
  EXPECT_TRUE(library.GetPathFromFilename("talk.vqn").empty());
  // Scene names are unique across the whole library, not per folder: "trip" lives in
  // narration/trips and still blocks a file at the root.
  handler_->RenameSelected("intro.vqn", "trip");
  EXPECT_EQ(library.GetPathFromFilename("intro.vqn"), NarrationLibrary::path("narration/intro.vqn"))
      << "a name of a scene in another folder is refused";
  HUD& hud = *core_.GetHUD();
  // The shown texture is kept, then the expected text is shown as a warning too. The same texture
  // coming back proves the same text, without having to read it from the picture.
  const NQ::TexturePtr refusal = hud.GetLabel();
  ASSERT_NE(refusal, nullptr);
  // The label factory hands out the label it drew for the same text.
  hud.ShowWarning("A file named trip<n>already exists in your library.", NarratorToolMenuHandler::kRenameWarningMs);
  EXPECT_EQ(hud.GetLabel(), refusal) << "the warning names the name taken";
  handler_->RenameSelected("trip.vqn", "journey");
  EXPECT_EQ(library.GetPathFromFilename("journey.vqn"), NarrationLibrary::path("narration/trips/journey.vqn"))
      << "the entry keeps its folder";
  // A file the library does not list holds the new name on disk: the rename
  // would replace it.
  const boost::filesystem::path byHand =
      NQ::FileSystem::GetAbsolutePath("narration/trips/voyage.vqn", NQ::Location::ProgramData);
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the rename is tried.
  std::ofstream(byHand.string()) << "copied in by hand";
  handler_->RenameSelected("journey.vqn", "voyage");
  EXPECT_EQ(library.GetPathFromFilename("journey.vqn"), NarrationLibrary::path("narration/trips/journey.vqn"));
  // The library entry alone would not reveal an overwritten file, so the size is compared with the
  // text written by hand.
  EXPECT_EQ(boost::filesystem::file_size(byHand), std::string("copied in by hand").size()) << "the file is kept";
  const NQ::TexturePtr notRenamed = hud.GetLabel();
  hud.ShowWarning("journey.vqn could not be<n>renamed to voyage.", NarratorToolMenuHandler::kRenameWarningMs);
  EXPECT_EQ(hud.GetLabel(), notRenamed) << "the warning names the entry";
  boost::filesystem::remove(byHand);

  // Listens on the left hand's category while the deletion is made by the right-hand menu. It is
  // created just before, so the earlier actions are not among the recorded ones.
  testing_support::GUIEventRecorder left(*core_.GetEventManager(), MenuStateMachine::kLeftToolMenuCategory);
  Act("selected_learningModule", "quiz");
  handler_->DeleteSelected();
  EXPECT_TRUE(library.GetPathFromFilename("quiz.vqa").empty());
  // Deleting must remove the file as well as the library entry; otherwise a later scan of the
  // folder could list it again.
  EXPECT_FALSE(NQ::FileSystem::IsFile("narration/quiz.vqa", NQ::Location::ProgramData));
  EXPECT_EQ(Player().GetNameHighlightedInToolMenus(), "");
  ASSERT_EQ(left.actions.size(), 1u);
  EXPECT_EQ(left.actions[0].action, "recording_deleted");

  const auto receiver = std::make_shared<EndTimeReceiver>();
  core_.GetCaptureManager()->SetReciever(receiver);
  // The capture flag and the scripted playback together stand for a video export that follows a
  // narration. In this state the record button acts as stop.
  core_.GetKeyFrameManager()->SetIsCapturing(true);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Playing);
  Act("recording_capture");
  EXPECT_EQ(receiver->endTime, 0) << "stopping a playback a video export follows ends the export";
  // The flag, the receiver and the state are put back, because the slide steps below depend on the
  // player's state alone.
  core_.GetKeyFrameManager()->SetIsCapturing(false);
  core_.GetCaptureManager()->SetReciever(nullptr);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);

  Podium* const podium = core_.GetPodium();
  ASSERT_NE(podium, nullptr);
  // The fixture's tool has only the menu handler, so the logic component is added here for the
  // slide buttons.
  NarratorToolLogic* const logic = right_.AddComponent<NarratorToolLogic>();
  podium->SetMode(Podium::kViewerMode);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Playing);
  // While a narration plays, a slide step must leave the podium's mode alone; when idle, the same
  // call switches it to recorder mode.
  logic->NextSlide();
  EXPECT_EQ(podium->GetMode(), Podium::kViewerMode) << "not while playing";
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
  logic->NextSlide();
  EXPECT_EQ(podium->GetMode(), Podium::kRecorderMode);
}

TEST_F(NarratorToolMenuGLTest, TheFilterFollowsTheOpenedProjectAndItsClosingRefreshesTheList) {
  NarrationLibrary& library = *core_.GetNarrationLibrary();
  NarrationFile made;
  // One scene names the project opened below and the other a different one, so the filter has
  // something to keep and something to drop.
  made.projectNames = {"cube"};
  library.CreateNarrationFile(made, "made");
  NarrationFile away;
  away.projectNames = {"elsewhere"};
  library.CreateNarrationFile(away, "away");
  auto* project = new VoxelProject(&core_);
  project->Init();
  project->OpenProjectFile(testing_support::ConvertGreyCubeProject(staging_.Path(), "cube", 1).c_str(), false, false);
  core_.SetProject(project);
  ASSERT_EQ(project->GetProjectName(), "cube");

  Act("selected_recording", "talk");
  dynamic_cast<CheckBox&>(Element("filter_opened_projects_checkbox")).SetChecked(true);
  Act("filter_opened_projects");
  // Looks for a row whose text starts with the label and "@", so a longer name containing it does
  // not match. It returns plain C strings, which is why the checks use EXPECT_STREQ.
  const auto listed = [this](const std::string& label) {
    for (const std::string& row : Rows())
      if (row.rfind(label + "@", 0) == 0) return row.substr(row.size() - 1) == "*" ? "highlighted" : "listed";
    return "";
  };
  EXPECT_STREQ(listed("made.vqn"), "highlighted") << ::testing::PrintToString(Rows());
  EXPECT_STREQ(listed("away.vqn"), "") << "made with another project";
  // The player is idle here, so the button starts a recording and does not stop one.
  Act("recording_capture");
  EXPECT_EQ(Player().GetRecordingName(), "cube") << "the menu's record names the recording after the project";

  // Cleared beforehand, so a flag found after the closing was set by the closing.
  Player().SetAreMenusDirty({false, false});
  core_.CloseProjects();
  // The menu notices the closed project in its next update. There it rebuilds its own list, and
  // the flag that remains tells the other hand's menu to do the same.
  Frame();
  const auto dirty = [this] {
    const BoolPair flags = Player().GetAreMenusDirty();
    return std::make_pair(flags.first, flags.second);
  };
  EXPECT_EQ(dirty(), std::make_pair(false, true)) << "this hand rebuilt, the other is to";
  EXPECT_STREQ(listed("made.vqn"), "") << "rebuilt without the project";
  // A second update without any change must leave the flags clear; a menu marking them in every
  // frame would make both hands rebuild without end.
  Player().SetAreMenusDirty({false, false});
  Frame();
  EXPECT_EQ(dirty(), std::make_pair(false, false)) << "a closing marks the menus once";
}

// The prompt needs the tool's radial layout once, when the state is entered. Handing it over in
// every frame would overwrite whatever root was set in the meantime.
TEST_F(NarratorToolMenuGLTest, TheSavePromptTakesTheRadialLayoutOnceOnEnteringIt) {
  auto* radial = right_.AddComponent<RadialMenuComponent>();
  // An empty node gives the component no settings; all this test needs is that it creates a menu
  // root.
  radial->Init(pugi::xml_node());
  ASSERT_NE(radial->GetMenuRoot(), nullptr);
  NarratorToolLogic* const logic = right_.AddComponent<NarratorToolLogic>();
  MenuStateMachine& machine = *core_.GetMenuStateMachine();
  // Sets a state, runs a single update of the logic and returns the root the state machine then
  // has for the right hand's radial view.
  const auto step = [&](int state) {
    NarrationPlayerTestAccess::SetState(Player(), state);
    logic->Update(0.02f);
    return machine.GetViewRoot(VirtualDisplay::kRightRadial);
  };
  // An unknown state binds Play and Record, as the save prompt does, so
  // that entering it changes no item: only the hand-over remains.
  step(7);
  // The root is emptied before each check, so one found afterwards must have been handed over by
  // the update in between.
  machine.SetRadialMenuRoot({}, true);
  EXPECT_EQ(step(NarrationPlayer::AskingToSave), radial->GetMenuRoot()) << "the first frame of the save prompt";
  machine.SetRadialMenuRoot({}, true);
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(step(NarrationPlayer::AskingToSave), nullptr) << "not again in frame " << frame + 1;
  // Leaving the prompt has to arm the hand-over again, or a second recording's prompt would come
  // up without the layout.
  step(NarrationPlayer::Idle);
  step(7);
  machine.SetRadialMenuRoot({}, true);
  EXPECT_EQ(step(NarrationPlayer::AskingToSave), radial->GetMenuRoot()) << "entered again";
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
}

// The read-out needs a controller, a visible radial view and a narration under way. The conditions
// are met once and then taken away one at a time.
TEST_F(NarratorToolMenuGLTest, TheReadoutAtTheTipShowsTheNarrationsOrTheShowsTime) {
  // The toolchain is built over the fixture's Core and shared with the rig, so that the equipped
  // tool, the renderer and the player all belong to the same Core.
  const auto toolchain = std::make_shared<Toolchain>(&core_);
  toolchain->Init();
  core_.GetMenuStateMachine()->SetToolchain(toolchain);
  testing_support::HeadsetRig rig("HTC", &core_, toolchain);
  rig.Start();
  const std::shared_ptr<Tool> tool = toolchain->EquipTool("NarratorTool");
  ASSERT_TRUE(tool && tool->GetController());
  auto* const logic = tool->GetComponent<NarratorToolLogic>();
  ASSERT_NE(logic, nullptr);
  VRSelectorTestAccess::SetState(*core_.GetVRSelector(), VRSelector::Vive);
  // The radial view depends on the hand that holds the tool, so it is looked up and not assumed to
  // be the right one.
  const int view = tool->GetIsRight() ? VirtualDisplay::kRightRadial : VirtualDisplay::kLeftRadial;
  core_.GetVirtualDisplay()->SetViewVisible(view, true);
  GeometryRenderer& renderer = *core_.GetGeometryRenderer();
  LabelTextureFactory& labels = *core_.GetLabelTextureFactory();
  // The billboards of one update; each must carry the label of `text`.
  const auto readouts = [&](const std::string& text) {
    renderer.Clear(false);
    logic->Update(0.02f);
    const std::vector<TexturedPrimitive> drawn = renderer.GetTextured(GeometryRenderer::Billboards);
    // Returns before comparing any label when nothing was drawn, which is why the calls that
    // expect no read-out can pass an empty text.
    if (drawn.empty()) return drawn;
    TextEngine& engine = TextEngine::GetInstance();
    const int font = engine.GetFontIndex("Large");
    const glm::ivec2 size = engine.MeasureString(text, glm::ivec4(255), font);
    // Asking the factory for a label it does not know would add it to its cache. An unchanged
    // count shows that the tool had drawn a label with the same text, colours, font and size.
    const size_t cached = labels.GetCachedCount();
    EXPECT_EQ(drawn[0].texture, labels.GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f),
                                                        font, size, false))
        << text;
    EXPECT_EQ(labels.GetCachedCount(), cached) << "the tool drew this very label: " << text;
    // The half extents are an integer division of the measured size, so an odd width loses one
    // pixel.
    EXPECT_EQ(drawn[0].pixels, glm::ivec4(size / 2, size / 2));
    return drawn;
  };

  NarrationPlayerTestAccess::SetTimes(Player(), 65.9f, 3600.0f);
  for (int state : {NarrationPlayer::Playing, NarrationPlayer::Paused}) {
    NarrationPlayerTestAccess::SetState(Player(), state);
    const std::vector<TexturedPrimitive> drawn = readouts("<c#aaaaaaff>1:05</c> <b>/ 60:00</b>");
    ASSERT_EQ(drawn.size(), 1u) << state;
    const GeometryVertex& vertex = renderer.GetVertices().at(drawn[0].vertex);
    const glm::mat4 pose = logic->GetControllerWorldMatrix(tool->GetController());
    // The read-out sits off the tip along the controller's own axes, 0.075 along the second and
    // 0.01 along the third, and so turns with the hand.
    const glm::vec3 at = logic->GetControllerTipPosition(tool->GetController()) + glm::vec3(pose[1]) * 0.075f +
                         glm::vec3(pose[2]) * 0.01f;
    EXPECT_LT(glm::distance(vertex.position, at), 1e-5f);
    EXPECT_FLOAT_EQ(vertex.size, 0.00025f);
    EXPECT_EQ(vertex.color, (GeometryColor{255, 255, 255, 255}));
  }
  core_.GetMultiplayerClient()->SetIsMuted(true);
  EXPECT_EQ(readouts("<c#aaaaaaff>1:05</c> <b>/ 60:00</b>").size(), 1u) << "a muted user still sees the time";
  // The renderer then holds the read-out's single vertex; level bars would have added two each.
  EXPECT_EQ(renderer.GetVertices().size(), 1u) << "but no level bars";
  core_.GetMultiplayerClient()->SetIsMuted(false);
  core_.GetVirtualDisplay()->SetViewVisible(view, false);
  EXPECT_TRUE(readouts("").empty()) << "not without the hand's radial view";
  core_.GetVirtualDisplay()->SetViewVisible(view, true);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
  EXPECT_TRUE(readouts("").empty()) << "not while idle";

  PresentationManager& shows = PlayShow();
  ASSERT_EQ(Player().GetState(), NarrationPlayer::Playing);
  // The first narration lasts 30 s, but the total shown is 30 + 45 = 75 s, read as 1:15.
  EXPECT_EQ(readouts("<c#aaaaaaff>0:00</c> <b>/ 1:15</b>").size(), 1u) << "a show's time runs over all its items";
  logic->Stop();
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Idle);
  EXPECT_EQ(shows.GetState(), PresentationManager::Idle);
  // The state machine is part of the Core and outlives this test's toolchain, so the reference is
  // dropped before the rig and the toolchain go.
  core_.GetMenuStateMachine()->SetToolchain(nullptr);
}

// Gives the looks of the record and the stop button in that order, White being the usable one:
// "White InactiveLightGray" means ready to record.
std::string VoiceButtonLooks(GUIElement& menu) {
  return ColourName(*menu.FindChild("recording_capture_button"), {"White", "InactiveLightGray"}) + " " +
         ColourName(*menu.FindChild("recording_stop_button"), {"White", "InactiveLightGray"});
}

// Two menus share the Core's one recorder: the right hand starts the clip and the left one stops
// it, and both must end up showing the same list.
TEST_F(NarratorToolMenuGLTest, TheVoiceRecorderMenusSwapTheirButtonsAndBothListTheStoppedClip) {
  Tool voiceRight(&core_, "VoiceRecorderTool");
  Tool voiceLeft(&core_, "VoiceRecorderTool");
  // The recorder keeps one dirty flag per hand, so the two tools have to differ in their side for
  // each menu to clear its own.
  voiceRight.SetIsRight(true);
  ToolMenuHandler* const right = voiceRight.AddComponent<VoiceRecorderToolMenuHandler>();
  ToolMenuHandler* const left = voiceLeft.AddComponent<VoiceRecorderToolMenuHandler>();
  const std::unique_ptr<GUIElement> rightMenu = right->LoadMenu();
  const std::unique_ptr<GUIElement> leftMenu = left->LoadMenu();
  ASSERT_TRUE(rightMenu && leftMenu);
  const auto update = [&] {
    right->Update(0.0f);
    left->Update(0.0f);
  };
  update();
  EXPECT_EQ(VoiceButtonLooks(*rightMenu), "White InactiveLightGray");
  EXPECT_TRUE(ListRows(*leftMenu->FindChild("recordings_scrollwindow")).empty());
  NQ::BasicEvents::GUIAction action;
  action.action = "recording_capture";
  right->OnEvent(action);
  AudioRecorder& recorder = *core_.GetAudioRecorder();
  ASSERT_EQ(recorder.GetState(), AudioRecorder::Recording);
  update();
  EXPECT_EQ(VoiceButtonLooks(*rightMenu), "InactiveLightGray White");
  // One block is enough to give the clip some sound; its content does not matter, since only the
  // file's name is checked.
  const std::vector<int16_t> block(AudioBuffer::kSamples, 1000);
  recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  action.action = "recording_stop";
  left->OnEvent(action);
  update();
  EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(false, false)) << "each hand took its own entry";
  const std::vector<std::string> files = recorder.GetRecordedFiles();
  ASSERT_EQ(files.size(), 1u);
  for (GUIElement* menu : {rightMenu.get(), leftMenu.get()}) {
    auto& list = dynamic_cast<ScrollWindow&>(*menu->FindChild("recordings_scrollwindow"));
    EXPECT_EQ(ListRows(list), (std::vector<std::string>{files[0] + "@0"}));
    // One row gives 85 - 30 = 55, the same rule the narrator's list follows.
    EXPECT_FLOAT_EQ(list.GetInternalLength(), 85.0f - 30.0f);
  }
  EXPECT_EQ(VoiceButtonLooks(*rightMenu), "White InactiveLightGray");
}

// The disk refusing a clip's end, and a clip folder gone (a file in its
// place): each is said on the HUD, where before the clip was cut or never
// started without a word.
TEST_F(NarratorToolMenuGLTest, AVoiceClipTheDiskCutsOrThatCannotStartIsWarnedOnTheHUD) {
  Tool voice(&core_, "VoiceRecorderTool");
  ToolMenuHandler* const handler = voice.AddComponent<VoiceRecorderToolMenuHandler>();
  const std::unique_ptr<GUIElement> menu = handler->LoadMenu();
  ASSERT_TRUE(menu);
  AudioRecorder& recorder = *core_.GetAudioRecorder();
  HUD& hud = *core_.GetHUD();
  NQ::BasicEvents::GUIAction action;
  // Sends a button's action and updates the menu once, as a click followed by a frame would.
  const auto act = [&](const char* name) {
    action.action = name;
    handler->OnEvent(action);
    handler->Update(0.0f);
  };
  // The label the HUD shows for `text`; the label factory hands out the one
  // it drew for the same text.
  const auto warned = [&](const char* text) {
    // The shown label is taken before ShowWarning replaces it. The check for null keeps an empty
    // HUD from counting as a warning.
    const NQ::TexturePtr shown = hud.GetLabel();
    hud.ShowWarning(text, voice_clip::kClipWarningMs);
    return shown != nullptr && shown == hud.GetLabel();
  };
  act("recording_capture");
  ASSERT_EQ(recorder.GetState(), AudioRecorder::Recording);
  const std::vector<int16_t> block(AudioBuffer::kSamples, 1000);
  {
    // The disk is full only inside this block, and the stop belongs in it: the end of the clip
    // must be written while space is still refused.
    const testing_support::FullDisk full(recorder.GetRecordingFolder(), 2000);
    for (int i = 0; i < 400; ++i) recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
    act("recording_stop");
  }
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  EXPECT_TRUE(warned(voice_clip::kCutText));

  const boost::filesystem::path folder = recorder.GetRecordingFolder();
  // The folder has to go before a file can take its path. With a plain file there, no clip can be
  // created inside it, whatever rights the test runs with.
  boost::filesystem::remove_all(folder);
  std::ofstream(folder.string()) << "not a folder";
  act("recording_capture");
  // A start that fails must leave the recorder idle, so that the next press of the button tries
  // again and does not stop a clip that never began.
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  EXPECT_TRUE(warned(voice_clip::kNotStartedText));
}

}  // namespace
