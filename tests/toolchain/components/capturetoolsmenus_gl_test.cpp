// The menus of the camera, drone director and multiplayer tools in a
// running application (one fixture for the three): the camera's check
// boxes read from the settings, the drone director's script list (none,
// then three rows 85 points apart with the last highlighted) and value
// texts, and the multiplayer menu offline (no rows, disconnect unusable)
// with its mute mark.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "support/applicationgltest.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"

namespace {

class CaptureToolMenusGLTest : public testing_support::ApplicationGLTest {
 protected:
  void TearDown() override {
    menu_.reset();
    tool_.reset();
    ApplicationGLTest::TearDown();
  }
  // Equips the tool on the right hand and loads its menu.
  void Open(const char* tool) {
    tool_ = app_.GetToolchain()->EquipTool(tool);
    ASSERT_TRUE(tool_);
    menu_ = tool_->GetMenuHandler()->LoadMenu();
    ASSERT_NE(menu_, nullptr);
  }
  void Act(const char* action, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    event.inProgress = false;
    tool_->GetMenuHandler()->OnEvent(event);
  }
  GUIElement& Element(const std::string& name) const {
    GUIElement* const element = menu_->FindChild(name);
    EXPECT_NE(element, nullptr) << name;
    return *element;
  }
  std::string Text(const std::string& name) const { return dynamic_cast<Label&>(Element(name)).GetText(); }
  bool Checked(const std::string& name) const { return dynamic_cast<CheckBox&>(Element(name)).IsChecked(); }
  // A colour variable as an element's proxy stores it (linear).
  static glm::vec4 Variable(const char* name) {
    NQ::RenderProxy proxy;
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable(name));
    return proxy.GetColor();
  }

  std::shared_ptr<Tool> tool_;
  std::unique_ptr<GUIElement> menu_;
};

TEST_F(CaptureToolMenusGLTest, TheCameraMenuShowsTheThreeSwitches) {
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
  ConfigManager::SetBoolVariable("highResCameraCapture", false);
  ConfigManager::SetBoolVariable("cameraToolAnaglyph", true);
  Open("CameraTool");
  EXPECT_TRUE(Checked("skip_save_confirmation_checkbox"));
  EXPECT_FALSE(Checked("high_res_camera_capture_checkbox"));
  EXPECT_TRUE(Checked("anaglyph_capture_checkbox"));
}

TEST_F(CaptureToolMenusGLTest, TheDroneMenuListsTheScriptsAndShowsItsValues) {
  Open("DroneDirectorTool");
  tool_->GetMenuHandler()->Update(0.02f);
  auto& list = dynamic_cast<ScrollWindow&>(Element("scripts_scrollwindow"));
  EXPECT_EQ(list.GetChildCount(), 0u);
  EXPECT_TRUE(Element("default_text").IsVisible());
  TeleprompterScriptLibrary& scripts = *app_.GetCore()->GetTeleprompterScriptLibrary();
  for (const char* name : {"Intro", "Middle", "Outro"}) ASSERT_TRUE(scripts.CreateScript(name, "text"));
  menu_ = tool_->GetMenuHandler()->LoadMenu();
  tool_->GetMenuHandler()->Update(0.02f);
  auto& filled = dynamic_cast<ScrollWindow&>(Element("scripts_scrollwindow"));
  ASSERT_EQ(filled.GetChildCount(), 3u);
  EXPECT_FALSE(Element("default_text").IsVisible());
  for (size_t row = 0; row < 3; ++row) {
    float top = -1.0f;
    for (const GUIAnchor& anchor : filled.GetChild(row)->GetAnchors())
      if (anchor.kind == kAnchorTop) top = anchor.value;
    EXPECT_FLOAT_EQ(top, 85.0f * static_cast<float>(row)) << row;
  }
  EXPECT_FLOAT_EQ(filled.GetInternalLength(), 85.0f * 3 - 30.0f);
  EXPECT_FLOAT_EQ(filled.GetItemSpacing(), 75.0f);
  EXPECT_EQ(filled.GetChild(2)->FindChild("Button")->GetRenderProxy().GetColor(), Variable("Background"))
      << "without a selection the last script is highlighted";
  EXPECT_NE(filled.GetChild(0)->FindChild("Button")->GetRenderProxy().GetColor(), Variable("Background"));
  Act("scrollSpeed", 0.5f);
  EXPECT_EQ(Text("scrollSpeedValue"), "50%");
  Act("mirrorsize", 1.25f);
  EXPECT_EQ(Text("mirrorSizeValue"), "1.25");
}

TEST_F(CaptureToolMenusGLTest, TheMultiplayerMenuOfflineListsNobodyAndMarksTheMute) {
  Open("MultiplayerTool");
  tool_->GetMenuHandler()->Update(0.02f);
  auto& list = dynamic_cast<ScrollWindow&>(Element("user_volumes_scrollwindow"));
  EXPECT_EQ(list.GetChildCount(), 0u);
  EXPECT_FLOAT_EQ(list.GetInternalLength(), 0.0f);
  EXPECT_EQ(Element("disconnect_server_button").GetRenderProxy().GetColor(), Variable("InactiveLightGray"));
  EXPECT_EQ(Element("set_teacher_button").GetRenderProxy().GetColor(), Variable("Accent"));
  EXPECT_EQ(Element("mute_icon").GetRenderProxy().GetColor(), Variable("White"));
  Act("mute");
  EXPECT_EQ(Element("mute_icon").GetRenderProxy().GetColor(), Variable("LightRedSolid"));
  Act("mute");
}

}  // namespace
