// The mesh review list over a converted grey-cube project whose mesh
// manager knows ten meshes, in a whole off-screen Core: the progress, the
// rows and their icons, the two sorts, the choice of the mesh under review,
// the ways out, and names shortened with the real typeface.
#include "menustates/meshreviewmenustate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/shortenedtext.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projectsettings.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace mesh_review_test {
namespace {

using Event = NQ::BasicEvents::GUIAction;

// The name must be wider than the 540 pixel limit of a row, so that one row of the list really
// shows a shortened label. Its first letter puts it between "Myelin" and "Soma" in the sort.
constexpr const char* kLongMeshName =
    "nucleus of the solitary tract with every one of its subdivisions traced through the whole stack";
// Two names differ only in case; "spine" carries a grade outside 0 to 2.
const std::vector<std::string> kMeshNames{"Axon", "axon", "Bouton", "cell", "Dendrite",
                                          "glia", "Myelin", kLongMeshName, "Soma", "spine"};
// Grade 1 shows as "Good" and 2 as "Bad". So "cell", "Soma" and "glia" make 3 reviewed meshes out
// of 10, while the 7 of "spine" counts as unreviewed, like the names that have no entry here.
const std::map<std::string, int> kGrades{{"cell", 1}, {"Soma", 1}, {"glia", 2}, {"spine", 7}};

// The colour is sent through a proxy and read back, so an expected colour has undergone whatever
// the proxy does to it and can be compared exactly with a row's.
glm::vec4 ReviewProxyColour(const glm::vec4& sRGB) {
  NQ::RenderProxy proxy;
  proxy.SetColor(sRGB);
  return proxy.GetColor();
}

// The costly parts, the GL context and the converted projects, are made once for the suite, while
// each test gets its own Core, settings and user folders. A test normally opens a project, pushes
// the menu, sends actions and ticks before it reads the rows, because an action changes state at
// once but the list is rebuilt only in a tick.
class MeshReviewGLTest : public testing::Test {
 protected:
  // Members are built in this order: the folder must exist before the two projects are converted
  // into it, and it is removed only after the paths are gone.
  struct Suite {
    testing_support::HiddenGLContext context;
    testing_support::TempFolder folder;
    std::string meshes = WithMeshTags(testing_support::ConvertGreyCubeProject(folder.Path(), "meshes", 1));
    std::string bare = testing_support::ConvertGreyCubeProject(folder.Path(), "bare", 1);
  };
  // The names are written through a project object local to this function, which is closed on
  // return, before a test opens the same path.
  static std::string WithMeshTags(const std::string& path) {
    ProjectIO::Project project = ProjectSettings::OpenStandardProject(path);
    project.GetDBAccessor().PutExperimentValue("meshTags", kMeshNames);
    return path;
  }
  static void SetUpTestSuite() { s_suite = new Suite; }
  static void TearDownTestSuite() {
    // Background tasks may still use the project files or the context, so they have to finish
    // before the suite is deleted.
    TaskManager::GetInstance().WaitForAll();
    delete s_suite;
    s_suite = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_suite->context.Valid());
    ASSERT_NE(archive_, nullptr);
    // The context is shared by the suite while each test has its own Core, so the static record of
    // the current shader program must not carry over from the test before.
    NQ::Shader::ResetCurrentProgram();
  }
  void TearDown() override {
    // The menus are taken down first, the tick then runs without them, and the background tasks
    // are waited for last, all while the Core still exists.
    Machine().Reset();
    Machine().OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
    // The loader is a singleton that outlives the test, so its root path is reset for the next
    // one.
    GUILoader::GetInstance().SetRootPath("");
  }

  MenuStateMachine& Machine() { return *core_.GetMenuStateMachine(); }
  // The project current in the Core with the graded meshes, the review
  // menu pushed over it and its first tick run.
  VoxelProject& OpenGraded(const std::string& path) {
    // Made with the Core, so that the project has its mesh manager.
    if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    auto* opened = new VoxelProject(&core_, false);
    opened->Init();
    opened->OpenProjectFile(path.c_str(), false, false);
    opened->LoadFirstFrame();
    core_.SetProject(opened);
    // The project is read back from the Core, so the tests work on the very object that the menu
    // will find as the current one.
    VoxelProject& project = *BaseProject::ToVoxelProject(core_.GetProject());
    // The records are reached through pointers, so the grades set here are those the manager
    // holds. It has to happen before Push, whose tick builds the rows and the count from them.
    for (const auto& [name, record] : project.GetMeshManager()->GetTagRecords()) {
      const auto grade = kGrades.find(name);
      if (grade != kGrades.end()) record->grade = grade->second;
    }
    return project;
  }
  // An idle state goes below the menu, which gives Close a second state to leave. Push is separate
  // from OpenGraded so that a test can set the review mode in between or do without a project. The
  // pointer in menu_ is good only while the state is on the stack.
  void Push() {
    Machine().PushState(IState::kIdleState);
    menu_ = Machine().PushState<MeshReviewMenuState>();
    Tick();
  }
  void Tick() { Machine().OnTick(0.016f); }
  // The event is handled inside Publish: tests look at the active mesh and the stack depth right
  // after Send. Changes to the rows need a Tick as well.
  void Send(const std::string& action, const std::string& argument = "") {
    Event event;
    event.action = action;
    event.argument = argument;
    event.inProgress = false;
    core_.GetEventManager()->Publish(event, MenuStateMachine::kMenuEventMask);
  }
  GUIElement* Element(const std::string& name) { return menu_->GetGUIRoot()->FindChild(name); }
  ScrollWindow& List() { return *dynamic_cast<ScrollWindow*>(Element("ScrollList")); }
  Label& LabelOf(GUIElement& parent, const std::string& name) { return *dynamic_cast<Label*>(parent.FindChild(name)); }
  std::string Text(const std::string& name) { return LabelOf(*menu_->GetGUIRoot(), name).GetText(); }
  // The button's argument is the full mesh name, whereas the visible label may be shortened, so
  // rows are identified by the former.
  GUIWidget& ButtonOf(size_t row) { return *dynamic_cast<GUIWidget*>(List().GetChild(row)->FindChild("Button")); }
  // The full names down the list, and their status texts.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (size_t row = 0; row < List().GetChildCount(); ++row) names.push_back(ButtonOf(row).GetArgument());
    return names;
  }
  std::vector<std::string> Statuses() {
    std::vector<std::string> statuses;
    for (size_t row = 0; row < List().GetChildCount(); ++row) {
      statuses.push_back(LabelOf(*List().GetChild(row), "ButtonStatusLabel").GetText());
    }
    return statuses;
  }
  // The names of the rows drawn in "Accent".
  std::vector<std::string> AccentRows() {
    const glm::vec4 accent = ReviewProxyColour(GUILoader::GetInstance().GetColorVariable("Accent"));
    std::vector<std::string> rows;
    for (size_t row = 0; row < List().GetChildCount(); ++row)
      if (ButtonOf(row).GetRenderProxy().GetColor() == accent) rows.push_back(ButtonOf(row).GetArgument());
    return rows;
  }
  void ExpectHeaders(const std::string& name, const std::string& status, bool nameActive) {
    // Colours are RGBA from 0 to 255. Exactly one of the two headers is white, and the other is a
    // dimmer, partly transparent grey.
    const glm::ivec4 active(255, 255, 255, 255);
    const glm::ivec4 other(150, 150, 150, 200);
    Label& nameHeader = LabelOf(*menu_->GetGUIRoot(), "TextName");
    Label& statusHeader = LabelOf(*menu_->GetGUIRoot(), "TextType");
    EXPECT_EQ(nameHeader.GetText(), name);
    EXPECT_EQ(statusHeader.GetText(), status);
    EXPECT_EQ(nameHeader.GetColour(), nameActive ? active : other);
    EXPECT_EQ(statusHeader.GetColour(), nameActive ? other : active);
    EXPECT_EQ(nameHeader.GetFontIndex(), 3);
    EXPECT_EQ(statusHeader.GetFontIndex(), 3);
  }

  static Suite* s_suite;
  // The archive, the folders and the settings come before core_, so they are in place when the
  // Core is built and are released only after it is destroyed.
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  MeshReviewMenuState* menu_ = nullptr;
};

MeshReviewGLTest::Suite* MeshReviewGLTest::s_suite = nullptr;

TEST_F(MeshReviewGLTest, ListsEveryMeshWithItsStatusAndTheReviewedShare) {
  OpenGraded(s_suite->meshes);
  Push();
  EXPECT_EQ(menu_->GetID(), IState::kIdleState);
  EXPECT_TRUE(menu_->ShowsMenuPanel());
  EXPECT_EQ(menu_->GetActionNames(),
            (std::vector<std::string>{"meshReview_update", "mesh_action", "sort_name", "sort_type",
                                      "meshReview_return"}));
  // The flag is cleared by the rebuild, so a menu left alone does not build its rows again each
  // frame.
  EXPECT_FALSE(menu_->IsRebuildNeeded()) << "the first tick built the list";
  EXPECT_EQ(Text("ProgressLabel"), "Progress Reviewed: 3 / 10") << "a grade outside 0 to 2 is not a review";
  ASSERT_EQ(List().GetChildCount(), 10u);
  // Ten rows of 60 give a length of 600; the last row therefore starts at 9 x 60 = 540.
  EXPECT_EQ(List().GetInternalLength(), 600.0f);
  EXPECT_EQ(List().GetItemSpacing(), 60.0f);
  // Textures are compared by pointer, which relies on the manager handing out the same object for
  // the same file name.
  const NQ::TexturePtr icon = NQ::TextureManager::GetInstance().GetTexture("someMeshIcon.pvr", false);
  // Raw addresses are enough to count distinct materials: the rows keep theirs alive throughout
  // the loop, so no address can be reused.
  std::set<const NQ::MaterialInstance*> materials;
  for (size_t row = 0; row < 10; ++row) {
    GUIElement& clone = *List().GetChild(row);
    const std::vector<GUIAnchor> expected{{kAnchorLeft, kUnitAbsolute, 0.0f},
                                          {kAnchorTop, kUnitPoints, 60.0f * static_cast<float>(row)},
                                          {kAnchorRight, kUnitAbsolute, 0.0f},
                                          {kAnchorHeight, kUnitAbsolute, 0.15f}};
    ASSERT_EQ(clone.GetAnchors().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(clone.GetAnchors()[i].kind, expected[i].kind);
      EXPECT_EQ(clone.GetAnchors()[i].unit, expected[i].unit);
      EXPECT_EQ(clone.GetAnchors()[i].value, expected[i].value);
    }
    EXPECT_EQ(ButtonOf(row).GetAction(), "mesh_action");
    EXPECT_EQ(LabelOf(clone, "ButtonLabel").GetFontIndex(), 1);
    EXPECT_EQ(LabelOf(clone, "ButtonStatusLabel").GetFontIndex(), 1);
    const std::shared_ptr<NQ::MaterialInstance>& material = clone.FindChild("icon1")->GetRenderProxy().GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetTextures().back(), icon);
    materials.insert(material.get());
  }
  EXPECT_EQ(materials.size(), 10u) << "each row's icon has a material of its own";
  const std::vector<std::string> names = Names();
  const auto longRow = std::find(names.begin(), names.end(), kLongMeshName);
  ASSERT_NE(longRow, names.end());
  const int large = TextEngine::GetInstance().GetFontIndex("Large");
  const std::string shown = LabelOf(*List().GetChild(size_t(longRow - names.begin())), "ButtonLabel").GetText();
  // The limits are those the menu must use: a name of up to 540 pixels stays whole, and a longer
  // one is cut to less than 510 before the ellipsis.
  EXPECT_EQ(shown, ShortenToWidth(kLongMeshName, large, 540, 510));
  // Without this check the comparison above would also pass if the name had never needed
  // shortening.
  EXPECT_NE(shown, kLongMeshName);
}

TEST_F(MeshReviewGLTest, AProjectWithoutMeshesShowsNoneReviewedOfNone) {
  OpenGraded(s_suite->bare);
  Push();
  // The share is shown as two counts, so an empty list needs no division and reads 0 / 0.
  EXPECT_EQ(Text("ProgressLabel"), "Progress Reviewed: 0 / 0");
  EXPECT_EQ(List().GetChildCount(), 0u);
  EXPECT_EQ(List().GetInternalLength(), 0.0f);
}

TEST_F(MeshReviewGLTest, SortsByNameIgnoringCaseOrByStatusAndMarksTheActiveHeader) {
  OpenGraded(s_suite->meshes);
  Push();
  const std::vector<std::string> ascending{"Bouton", "cell", "Dendrite", "glia", "Myelin",
                                           kLongMeshName, "Soma", "spine"};
  // "Axon" and "axon" are equal when case is ignored, so either may come first. They are compared
  // as a set and only the other eight names in order. The assertion on the size leaves just this
  // lambda when it fails.
  auto expectAscendingNames = [&] {
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2), (std::set<std::string>{"Axon", "axon"}))
        << "names differing only in case sit side by side";
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), ascending);
  };
  expectAscendingNames();
  // The three bytes are the UTF-8 form of an upward triangle for ascending order; a last byte of
  // BC gives the downward one. The inactive header has no triangle but keeps the blank after its
  // name.
  ExpectHeaders("<b>Name</b> \xE2\x96\xB2", "<b>Status</b> ", true);

  // The list already sorts by name, so choosing that column again reverses the direction.
  Send("sort_name");
  Tick();
  std::vector<std::string> descending = Names();
  // Turning the list round brings the two equal names back to the front, where the comparison
  // skips them.
  std::reverse(descending.begin(), descending.end());
  EXPECT_EQ(std::vector<std::string>(descending.begin() + 2, descending.end()), ascending);
  ExpectHeaders("<b>Name</b> \xE2\x96\xBC", "<b>Status</b> ", true);

  // Changing to the other column starts in ascending order, although the names were just
  // descending.
  Send("sort_type");
  Tick();
  // The texts sort alphabetically: one "Bad", two "Good" and seven "Unreviewed". The order of
  // meshes with the same status is left open, as only the texts are compared.
  const std::vector<std::string> statuses{"Bad", "Good", "Good", "Unreviewed", "Unreviewed", "Unreviewed",
                                          "Unreviewed", "Unreviewed", "Unreviewed", "Unreviewed"};
  EXPECT_EQ(Statuses(), statuses);
  ExpectHeaders("<b>Name</b> ", "<b>Status</b> \xE2\x96\xB2", false);
  Send("sort_type");
  Tick();
  EXPECT_EQ(Statuses(), std::vector<std::string>(statuses.rbegin(), statuses.rend()));
  ExpectHeaders("<b>Name</b> ", "<b>Status</b> \xE2\x96\xBC", false);

  // The name column was last descending but comes back ascending, so a column's direction is not
  // remembered while the other one is active.
  Send("sort_name");
  Tick();
  expectAscendingNames();
  ExpectHeaders("<b>Name</b> \xE2\x96\xB2", "<b>Status</b> ", true);
}

TEST_F(MeshReviewGLTest, PressingARowMakesItsMeshTheReviewMeshAndTheHighlightFollowsAtTheNextTick) {
  VoxelProject& project = OpenGraded(s_suite->meshes);
  const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
  ASSERT_NE(set, nullptr);
  // This is a copy of the map, but its entries point to the manager's own records. A grade changed
  // through it is therefore seen by the menu.
  const auto records = project.GetMeshManager()->GetTagRecords();
  // Review mode and the active mesh are set before the menu exists, so the very first build must
  // already highlight "cell".
  set->SetReviewMode(true);
  set->SetActiveTag(records.at("cell"));
  Push();
  EXPECT_EQ(AccentRows(), std::vector<std::string>{"cell"});

  Send("mesh_action", "Soma");
  EXPECT_EQ(set->GetActiveTag(), records.at("Soma"));
  // The press changes the active mesh at once and only asks for a rebuild, so the accent stays on
  // the old row until the tick.
  EXPECT_TRUE(menu_->IsRebuildNeeded());
  Tick();
  EXPECT_EQ(AccentRows(), std::vector<std::string>{"Soma"});

  Send("mesh_action", "ghost");
  EXPECT_EQ(set->GetActiveTag(), records.at("Soma")) << "a name the manager does not know changes nothing";
  EXPECT_FALSE(menu_->IsRebuildNeeded());

  // The review tool's grade shows at the rebuild it asks for.
  records.at("Axon")->grade = 2;
  Send("meshReview_update");
  Tick();
  EXPECT_EQ(Text("ProgressLabel"), "Progress Reviewed: 4 / 10");

  // Returning takes effect without a tick: it ends the review mode and removes one state, the list
  // itself.
  const size_t depth = Machine().GetDepth();
  Send("meshReview_return");
  EXPECT_FALSE(set->IsReviewMode());
  EXPECT_EQ(Machine().GetDepth(), depth - 1);
}

TEST_F(MeshReviewGLTest, CloseLeavesTheMenuBelowToo) {
  OpenGraded(s_suite->meshes);
  Push();
  const size_t depth = Machine().GetDepth();
  menu_->Close();
  // Two states go, the list and the idle state below it, whereas the return action removes only
  // the list.
  EXPECT_EQ(Machine().GetDepth(), depth - 2);
}

TEST_F(MeshReviewGLTest, WithoutACurrentProjectTheMenuShowsItsLayoutButNoRowsAndNoActions) {
  Push();
  ASSERT_NE(menu_->GetGUIRoot(), nullptr);
  // No action names are registered without a project, so the sort action sent below finds no
  // handler and is reported in the log instead of touching a missing project.
  EXPECT_TRUE(menu_->GetActionNames().empty());
  EXPECT_EQ(List().GetChildCount(), 0u);
  // The capture starts only after Push, so the messages come from the one action sent.
  testing_support::LogCapture log;
  Send("sort_name");
  EXPECT_THAT(log.Text(), testing::HasSubstr("Unknown event: sort_name"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("sources/menustates/meshreviewmenustate"));
}

TEST_F(MeshReviewGLTest, TheVolumeMenuOpensTheListOverItselfWhileTheMeshesAreUnderReview) {
  VoxelProject& project = OpenGraded(s_suite->meshes);
  project.GetMeshSetPtr()->SetReviewMode(true);
  // The Push helper is not used, because the list has to be opened by the volume menu itself. One
  // tick is enough for that menu to put the list on top.
  Machine().PushState(IState::kIdleState);
  Machine().PushState<DenseVoxelActionMenuState>();
  Tick();
  ASSERT_NE(dynamic_cast<MeshReviewMenuState*>(Machine().GetFrontState()), nullptr);
}

// Shortening with the DejaVu face of the "Large" style, measured through
// FreeType by the text engine.
TEST_F(MeshReviewGLTest, NamesAreShortenedByWholeCharactersToFitTheRow) {
  TextEngine& text = TextEngine::GetInstance();
  ASSERT_TRUE(text.IsInitialised());
  const int large = text.GetFontIndex("Large");
  auto width = [&](const std::string& s) { return text.MeasureString(s, glm::ivec4(255), large).x; };
  const std::string ellipsis = "\xE2\x80\xA6";

  std::string wide = "M";
  while (width(wide) < 600) wide += "m";
  // Two limits apply: the first (540) decides whether the name is cut at all, the second (510)
  // bounds what is kept before the ellipsis.
  const std::string cut = ShortenToWidth(wide, large, 540, 510);
  ASSERT_GT(cut.size(), ellipsis.size());
  EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
  const std::string kept = cut.substr(0, cut.size() - ellipsis.size());
  EXPECT_LT(width(kept), 510);
  // One more letter would reach 510, so the cut takes the longest beginning that still fits.
  EXPECT_GE(width(kept + "m"), 510) << "no more is cut than needed";
  EXPECT_EQ(wide.compare(0, kept.size(), kept), 0);

  // Measured widths are odd (the padded line), so the whole-name limit
  // of 540 lies between a name of 539 pixels, kept, and one of 541, cut.
  auto nameOfWidth = [&](int target) {
    // Up to 39 wide and 39 narrow letters are combined until one has exactly the wanted width, at
    // most 40 x 40 = 1600 measurements. An empty result means none was found, which the assertions
    // below catch before the names are used.
    for (int m = 0; m < 40; ++m)
      for (int i = 0; i < 40; ++i) {
        const std::string candidate = std::string(size_t(m), 'm') + std::string(size_t(i), 'i');
        if (width(candidate) == target) return candidate;
      }
    return std::string();
  };
  const std::string narrow = nameOfWidth(539);
  const std::string over = nameOfWidth(541);
  ASSERT_FALSE(narrow.empty());
  ASSERT_FALSE(over.empty());
  EXPECT_EQ(ShortenToWidth(narrow, large, 540, 510), narrow);
  EXPECT_NE(ShortenToWidth(over, large, 540, 510), over);
  // At a limit of 539 a name of 539 pixels is not wider than the limit, so it stays whole: only a
  // strictly greater width is cut.
  EXPECT_EQ(ShortenToWidth(narrow, large, 539, 510), narrow) << "a name as wide as the limit stays whole";

  // Names of two- and three-byte letters, after a prefix of none or one
  // byte, are cut between letters.
  for (const std::string prefix : {"", "a"}) {
    // The letters take two and three bytes, and the prefix shifts where they begin: after "a" the
    // two-byte letters start at bytes 1, 3, 5, without it at 0, 2, 4. A cut at a fixed byte
    // position could therefore not be right in every case.
    for (const std::string letter : {"\xC3\xA9", "\xE2\x82\xAC"}) {  // é, €
      SCOPED_TRACE(prefix + letter);
      std::string name = prefix;
      while (width(name) < 600) name += letter;
      const std::string shortened = ShortenToWidth(name, large, 540, 510);
      // This guards the subtraction below: the sizes are unsigned, so a result shorter than prefix
      // and ellipsis would wrap round to a huge length.
      ASSERT_GE(shortened.size(), prefix.size() + ellipsis.size());
      EXPECT_EQ(shortened.substr(shortened.size() - ellipsis.size()), ellipsis);
      const std::string letters = shortened.substr(prefix.size(), shortened.size() - prefix.size() - ellipsis.size());
      // The bytes left between prefix and ellipsis must be a multiple of the letter's size, 2 or
      // 3; a remainder would mean that a letter was split.
      ASSERT_EQ(letters.size() % letter.size(), 0u) << "cut between letters";
      for (size_t i = 0; i < letters.size(); i += letter.size()) EXPECT_EQ(letters.substr(i, letter.size()), letter);
    }
  }
}

}  // namespace
}  // namespace mesh_review_test
