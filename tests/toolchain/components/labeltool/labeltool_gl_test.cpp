// The label tool in a running application with a project database: the
// dictated templates, the menu's rows (text cut to 850 pixels by the text
// engine, one line, names, arguments and hand channel), choosing and
// deleting templates behind the confirmation, clearing every placed label
// behind the prompt, the other hand's dial change shown at the next
// update, and the add button outside torch mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/labeltool/labeltoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/voiceprompt.h"

namespace {

// The menu belongs to the fixture and the handler to the tool. Loading again replaces the menu,
// and pointers from Row are valid only until then.
class LabelToolGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("LabelTool");
    handler_ = dynamic_cast<LabelToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(handler_, nullptr);
  }
  // The rows leave the event manager before the application frees it.
  void TearDown() override {
    menu_.reset();
    AnnotationToolApplication::TearDown();
  }
  // The manager is asked of the project on each call and not kept, so that after OpenCube the
  // helpers reach the new project's manager.
  LabelManager& Manager() const { return *project_->GetLabelManager(); }
  // Templates stored in the project and loaded, the first current.
  void StoreTemplates(const std::vector<std::string>& texts) {
    ProjectIO::Project file = project_->GetProjectFile();
    for (const std::string& text : texts) ASSERT_TRUE(file.CreateLabel(file.GetCurrentExperiment(), text)) << text;
    // The texts go into the database first and are then loaded from it, because deleting in the
    // menu removes them from there too. Texts given to the manager alone would not be in the
    // project.
    Manager().LoadLabelsFromDB();
    Manager().SetCurrentLabelIndex(0);
  }
  GUIElement* Row(int index) const { return menu_->FindChild("item_root_" + std::to_string(index)); }
  std::string RowText(int index) const {
    GUIElement* const row = Row(index);
    auto* const label = row != nullptr ? dynamic_cast<Label*>(row->FindChild("label_text")) : nullptr;
    // A missing row and a row without a label give the same text, which is none of the templates
    // used here, so a comparison fails instead of following a null pointer.
    return label != nullptr ? label->GetText() : "<no row>";
  }
  // The row's proxy holds the colour as SetColor stores it.
  bool Highlighted(int index) const {
    NQ::RenderProxy background;
    background.SetColor(GUILoader::GetInstance().GetColorVariable("Background"));
    GUIElement* const row = Row(index);
    return row != nullptr && row->GetRenderProxy().GetColor() == background.GetColor();
  }
  VoicePrompt& Voice() const { return *app_.GetCore()->GetVoicePrompt(); }

  LabelToolMenuHandler* handler_ = nullptr;
  std::unique_ptr<GUIElement> menu_;
};

TEST_F(LabelToolGLTest, RowsAreOneLineCutToTheirWidthNamedAndOnTheHandsChannel) {
  // Two hundred wide letters are far more than a row holds. Since they are all the same, the cut
  // can be checked by adding just one more.
  const std::string wide(200, 'W');
  StoreTemplates({"Nucleus", wide, "a\r\nb"});
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  for (int i = 0; i < 3; ++i) {
    GUIElement* const row = Row(i);
    ASSERT_NE(row, nullptr) << i;
    // The row and its delete button both carry the template's index, since that argument is all
    // that tells the handler which template an action means.
    EXPECT_EQ(dynamic_cast<GUIWidget*>(row)->GetArgument(), std::to_string(i));
    EXPECT_EQ(dynamic_cast<GUIWidget*>(row->FindChild("delete_item"))->GetArgument(), std::to_string(i));
    EXPECT_EQ(row->GetEventMask(), LabelToolMenuHandler::kRightHandChannel);
  }
  EXPECT_EQ(Row(3), nullptr);
  EXPECT_EQ(RowText(0), "Nucleus");
  // The carriage return and the line feed together become one space, not two.
  EXPECT_EQ(RowText(2), "a b");
  const std::string cut = RowText(1);
  // The length is checked first because the substring below starts three characters before the
  // end.
  ASSERT_GT(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  auto* const label = dynamic_cast<Label*>(Row(1)->FindChild("label_text"));
  TextEngine& engine = TextEngine::GetInstance();
  // The width limit applies to the kept text without its three dots, so they are taken off before
  // measuring.
  const std::string kept = cut.substr(0, cut.size() - 3);
  // The label may have a negative font index, which is measured as style 0.
  const int style = std::max(0, label->GetFontIndex());
  EXPECT_LE(engine.MeasureString(kept, glm::ivec4(255), style).x, LabelToolMenuHandler::kMaxRowPixels);
  // Together the two checks pin the cut to one place: the kept text fits, and with one more letter
  // it would not.
  EXPECT_GT(engine.MeasureString(kept + "W", glm::ivec4(255), style).x, LabelToolMenuHandler::kMaxRowPixels)
      << "cut no further than needed";
  EXPECT_TRUE(Highlighted(0));
  EXPECT_FALSE(Highlighted(1));

  const std::shared_ptr<Tool> left = app_.GetToolchain()->EquipToolOtherHand("LabelTool");
  ASSERT_TRUE(left);
  ASSERT_FALSE(left->GetIsRight());
  // The menu is declared after its tool and so is destroyed before it.
  const std::unique_ptr<GUIElement> leftMenu = left->GetMenuHandler()->LoadMenu();
  ASSERT_TRUE(leftMenu);
  GUIElement* const leftRow = leftMenu->FindChild("item_root_0");
  ASSERT_NE(leftRow, nullptr);
  EXPECT_EQ(leftRow->GetEventMask(), LabelToolMenuHandler::kLeftHandChannel);
}

TEST_F(LabelToolGLTest, ChoosingARowOrTheOtherHandsDialHighlightsTheNewRowAtTheNextUpdate) {
  StoreTemplates({"A", "B", "C"});
  menu_ = handler_->LoadMenu();
  Act("select_label", "2");
  EXPECT_EQ(Manager().GetCurrentLabelIndex(), 2);
  // A choice marks both hands' menus, because the current template is shared. Each hand's menu
  // then clears its own flag when it updates.
  EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(true, true));
  handler_->Update(0.02f);
  EXPECT_TRUE(Highlighted(2));
  EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, true)) << "only this hand's flag is cleared";
  Act("select_label", "x1");
  EXPECT_EQ(Manager().GetCurrentLabelIndex(), 2) << "not a decimal number";
  // From the last of three templates the next one is the first, so the index goes from 2 to 0.
  Manager().SwitchToNextLabel();  // as the other hand's dial does
  EXPECT_TRUE(Highlighted(2)) << "not before the update";
  handler_->Update(0.02f);
  EXPECT_TRUE(Highlighted(0));
  EXPECT_FALSE(Highlighted(2));
}

TEST_F(LabelToolGLTest, DeletingATemplateKeepsTheSameOneCurrentAndDeletesByTheTextShown) {
  // Each case gives the current row, the deleted row and what must remain. A null removedMeanwhile
  // means that the list stays as it was while the prompt is open.
  struct Case {
    const char* what;
    int current;
    int deleted;
    const char* removedMeanwhile;  // before the confirmation is accepted
    std::vector<std::string> left;
    std::string currentAfter;
  };
  // Deleting row 0 while C is current at 2 moves C to 1, so the index has to follow it. In the
  // last case A goes first and C slides into row 1. Deleting by the remembered index would remove
  // C, but the remembered text removes B.
  for (const Case& c : {Case{"before the current one", 2, 0, nullptr, {"B", "C"}, "C"},
                        Case{"the current one", 1, 1, nullptr, {"A", "C"}, "C"},
                        Case{"the last one, current", 2, 2, nullptr, {"A", "B"}, "B"},
                        Case{"a list changed while the prompt was open", 2, 1, "A", {"C"}, "C"}}) {
    // Each case starts with a fresh project, since templates stored by the case before would
    // otherwise still be in the database.
    OpenCube();
    StoreTemplates({"A", "B", "C"});
    Manager().SetCurrentLabelIndex(c.current);
    menu_ = handler_->LoadMenu();
    Act("delete_label", std::to_string(c.deleted));
    ConfirmationPrompt& prompt = *app_.GetCore()->GetConfirmationPrompt();
    EXPECT_EQ(prompt.GetTitle(), "Delete this label?") << c.what;
    EXPECT_EQ(prompt.GetMessage(), "This will also delete all placed copies of this label.") << c.what;
    if (c.removedMeanwhile != nullptr) {
      ProjectIO::Project file = project_->GetProjectFile();
      // This goes round the menu: the template is removed in the database and the manager reloads,
      // while the open prompt still stands for the row clicked before.
      file.DeleteLabel(file.GetCurrentExperiment(), c.removedMeanwhile);
      Manager().LoadLabelsFromDB();
    }
    Press("promptOption2");
    EXPECT_EQ(Manager().GetAvailableLabels(), c.left) << c.what;
    // The index must lie inside the shortened list before it is used to read from it.
    ASSERT_LT(Manager().GetCurrentLabelIndex(), Manager().GetAvailableLabelsSize()) << c.what;
    EXPECT_EQ(Manager().GetAvailableLabels()[Manager().GetCurrentLabelIndex()], c.currentAfter) << c.what;
  }
}

TEST_F(LabelToolGLTest, DeletingTheOnlyTemplateLeavesNoCurrentOneAndCancelKeepsIt) {
  StoreTemplates({"Only"});
  menu_ = handler_->LoadMenu();
  Act("delete_label", "0");
  Press("promptOption1");
  EXPECT_EQ(Manager().GetAvailableLabelsSize(), 1) << "Cancel";
  Act("delete_label", "0");
  Press("promptOption2");
  EXPECT_EQ(Manager().GetAvailableLabelsSize(), 0);
  // With no template left the current label is an empty one without a texture, and placing in that
  // state adds nothing.
  EXPECT_FALSE(Manager().GetCurrentLabel().texture);
  Manager().PlaceLabel(glm::vec3(0.0f), 1.0f);
  EXPECT_TRUE(Manager().GetPlacedLabels().empty());
}

TEST_F(LabelToolGLTest, ClearLabelsDeletesEveryPlacedLabelOnlyOnDelete) {
  StoreTemplates({"A"});
  Manager().PlaceLabel(glm::vec3(0.1f), 0.01f);
  Manager().PlaceLabel(glm::vec3(0.2f), 0.01f);
  // Cancel comes first, so the two labels are still there for the round that deletes them.
  for (const char* option : {"promptOption1", "promptOption2"}) {
    Act("clear_labels");
    EXPECT_EQ(PromptText("promptTitle"), "Delete all labels?");
    EXPECT_EQ(PromptText("promptLabel"), "All placed labels will be deleted from the Velquor project.");
    EXPECT_EQ(Manager().GetPlacedLabels().size(), 2u) << "nothing before the choice";
    Press(option);
    EXPECT_EQ(Manager().GetPlacedLabels().size(), std::string(option) == "promptOption1" ? 2u : 0u) << option;
  }
}

TEST_F(LabelToolGLTest, OutsideTorchModeTheAddButtonIsInactiveWithTheHelpText) {
  for (const bool torch : {false, true}) {
    // The mode is set before the menu is loaded, and the menu is loaded again for each mode.
    app_.GetCore()->SetTorchMode(torch);
    menu_ = handler_->LoadMenu();
    auto* const add = dynamic_cast<GUIWidget*>(menu_->FindChild("add_label_button"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->IsActive(), torch);
    // No templates are stored in this test, so no row brings a label_text of its own and the one
    // found is the help text.
    const std::string help = dynamic_cast<Label*>(menu_->FindChild("label_text"))->GetText();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the help.
    EXPECT_EQ(help.rfind("Add labels from the 2D interface via<n>Project > Labels.", 0) == 0, !torch) << help;
  }
}

TEST_F(LabelToolGLTest, ADictatedTemplateIsFilteredStoredAndBecomesCurrentInBothMenus) {
  StoreTemplates({"A"});
  // The flags are cleared so that both being set at the end can only come from the dictation.
  Manager().SetAreMenusDirty({false, false});
  Act("add_label");
  ASSERT_TRUE(Voice().IsShowing());
  EXPECT_EQ(Voice().GetPromptText().rfind("Dictate new label:", 0), 0u) << "as wrapped by the prompt";
  ASSERT_TRUE(Voice().GetTranscriptionFilter());
  const std::string dictated = Voice().GetTranscriptionFilter()("Nucleus: cell 2.5 / a*b");
  // The colon, the point, the slash and the star are dropped and nothing is put in their place.
  // The blanks on both sides of the slash stay, which gives two in a row.
  EXPECT_EQ(dictated, "Nucleus cell 25  ab");
  // The test plays the part of the speech service: it puts the filtered text into the box, from
  // which accepting takes it.
  Voice().SetStatusText(dictated);
  Press("promptOption2");
  EXPECT_EQ(Manager().GetAvailableLabels(), (std::vector<std::string>{"A", "Nucleus cell 25  ab"}));
  EXPECT_EQ(Manager().GetCurrentLabelIndex(), 1);
  EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(LabelToolGLTest, AnEmptyDictationOrOneAcceptedAfterItsProjectClosedCreatesNothing) {
  StoreTemplates({"A"});
  Act("add_label");
  ASSERT_TRUE(Voice().IsShowing());
  Press("promptOption2");
  EXPECT_EQ(Manager().GetAvailableLabelsSize(), 1) << "the box still shows its placeholder";

  Act("add_label");
  Voice().SetStatusText("Late");
  // The prompt stays open while its project is replaced, so the accept below arrives with a
  // manager that no longer belongs to the open project.
  OpenCube();  // the dictating project closes
  Press("promptOption2");
  EXPECT_EQ(Manager().GetAvailableLabelsSize(), 0) << "nothing reaches the new project";
}

}  // namespace
