// The radial menus' layouts in a running application: the items' elements
// by name, icons put on an item's children, the highlight of the selected
// item, and the menu state machine losing a root whose component is gone.
#include "toolchain/components/radialmenucomponent.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/applicationgltest.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The names come back in child order, so comparing the result with a list checks the order of the
// items in the layout as well as their spelling.
std::vector<std::string> RadialChildNames(const GUIElement& root) {
  std::vector<std::string> names;
  for (size_t index = 0; index < root.GetChildCount(); ++index) names.push_back(root.GetChild(index)->GetName());
  return names;
}

// Looks at the root's direct children and returns the first match, or null when no child has the
// name, so callers assert on the result before using it.
GUIElement* RadialChildNamed(const GUIElement& root, const std::string& name) {
  for (size_t index = 0; index < root.GetChildCount(); ++index)
    if (root.GetChild(index)->GetName() == name) return root.GetChild(index);
  return nullptr;
}

class RadialMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // next line would reach into an application that did not start.
    if (HasFatalFailure()) return;
    tool_ = app_.GetToolchain()->GetToolSelector()->GetTool("CountingTool");
    ASSERT_NE(tool_, nullptr);
    // The tests read the kRightRadial view, so a tool in the left hand would make them look at the
    // wrong slot.
    ASSERT_TRUE(tool_->GetIsRight());
    machine_ = app_.GetCore()->GetMenuStateMachine();
  }
  // Adds a menu and loads its layout. When the tool already holds a menu of the same type, that
  // one is destroyed, which the last test uses to make a menu die; pointers to it dangle from then
  // on.
  template <class Menu>
  Menu* AddLoaded() {
    Menu* menu = tool_->AddComponent<Menu>();
    // An empty node is enough for the layout to load: the callers find a menu root afterwards
    // without giving any attributes.
    menu->Init(pugi::xml_node());
    return menu;
  }

  std::shared_ptr<Tool> tool_;
  MenuStateMachine* machine_ = nullptr;
};

TEST_F(RadialMenuGLTest, TheLayoutsNameTheirItemsAndAnIconGoesOnTheItemsChildren) {
  RadialMenuComponent* four = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(four, nullptr) << "listed in the tool's definition";
  ASSERT_NE(four->GetMenuRoot(), nullptr);
  EXPECT_EQ(RadialChildNames(*four->GetMenuRoot()), (std::vector<std::string>{"Up", "Down", "Left", "Right", "Center"}));
  HexaRadialMenuComponent* six = AddLoaded<HexaRadialMenuComponent>();
  ASSERT_NE(six->GetMenuRoot(), nullptr);
  EXPECT_EQ(RadialChildNames(*six->GetMenuRoot()),
            (std::vector<std::string>{"UpLeft", "UpRight", "Left", "Right", "DownLeft", "DownRight", "Center"}));

  // The same texture pointer is handed to the menu and compared below, so the check is on identity
  // and not on the picture's content.
  const NQ::TexturePtr icon = NQ::TextureManager::GetInstance().GetTexture("mic.pvr", true);
  four->SetItemIcon(RadialDirection::Left, icon);
  GUIElement* left = RadialChildNamed(*four->GetMenuRoot(), "Left");
  ASSERT_NE(left, nullptr);
  ASSERT_GT(left->GetChildCount(), 0u);
  // The icon shows up on the item's first child; the item's own element carries the highlight
  // colour instead, which the next test reads.
  const auto& material = left->GetChild(0)->GetRenderProxy().GetMaterial();
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->GetTextures().size(), 1u);
  EXPECT_EQ(material->GetTextures()[0], icon);
  // The test makes no SetMenuRoot call, and loading the six-item menu in between has not pushed
  // the four-item root out of the slot.
  EXPECT_EQ(machine_->GetViewRoot(VirtualDisplay::kRightRadial), four->GetMenuRoot()) << "handed over for the hand";

  four->RemoveItem(RadialDirection::Left);
  // Read from the proxy again after the removal, so the check holds whether the menu swaps the
  // texture or the whole material.
  const auto& blanked = left->GetChild(0)->GetRenderProxy().GetMaterial();
  ASSERT_EQ(blanked->GetTextures().size(), 1u);
  EXPECT_NE(blanked->GetTextures()[0], icon) << "the blank icon";
}

TEST_F(RadialMenuGLTest, ASelectionLightsTheCentreInTheAccentAndDimsTheOtherItems) {
  ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
  RadialMenuComponent* four = tool_->GetComponent<RadialMenuComponent>();
  int selected = 0;
  // Gives the menu one item with a callback, and the counter shows whether the trigger below runs
  // it.
  four->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [&selected] { ++selected; });
  VirtualDisplay& display = *app_.GetCore()->GetVirtualDisplay();
  const auto hand = std::make_shared<NQ::VR::FakeController>("right", 1);
  display.SetControllers(hand, nullptr);
  // The view is shown directly instead of by a pad press, and no frame moves a thumb over the
  // menu. It is therefore open with no current item when the trigger comes.
  display.SetViewVisible(VirtualDisplay::kRightRadial, true);
  // The press while the menu is open arms the trigger; the release then closes the menu, although
  // there is no item whose callback could run.
  ASSERT_TRUE(four->OnButtonPress(nullptr, nullptr, NQ::VR::IController::Trigger));
  ASSERT_TRUE(four->OnButtonUnpress(nullptr, nullptr, NQ::VR::IController::Trigger));
  EXPECT_FALSE(display.IsViewVisible(VirtualDisplay::kRightRadial));
  EXPECT_EQ(selected, 0) << "no item was current";

  // The expected colours pass through the same SetColor and GetColor as the items' colours, so a
  // conversion on the way affects both sides alike and exact comparison works.
  GUIElement probe;
  probe.GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("AccentSolid"));
  const glm::vec4 accent = probe.GetRenderProxy().GetColor();
  probe.GetRenderProxy().SetColor(glm::vec4(40.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f, 1.0f));
  const glm::vec4 dim = probe.GetRenderProxy().GetColor();
  // The copy into a std::string matters: with plain character pointers, the comparison with
  // "Center" below would compare addresses.
  for (const std::string name : {"Up", "Down", "Left", "Right", "Center"}) {
    GUIElement* item = RadialChildNamed(*four->GetMenuRoot(), name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetRenderProxy().GetColor(), name == "Center" ? accent : dim) << name;
  }
  // The fake controller leaves the display before the fixture takes the application down.
  display.SetControllers(nullptr, nullptr);
}

TEST_F(RadialMenuGLTest, ADyingMenuTakesItsRootOutOfTheMachineOnlyWhileItIsTheStoredOne) {
  RadialMenuComponent* four = tool_->GetComponent<RadialMenuComponent>();
  four->SetMenuRoot(true);
  HexaRadialMenuComponent* six = AddLoaded<HexaRadialMenuComponent>();
  six->SetMenuRoot(true);
  // Replaces the six-item menu whose root is stored, so `six` must not be used after this line.
  // The slot has to become null, or the machine would keep a pointer to a destroyed element.
  AddLoaded<HexaRadialMenuComponent>();
  EXPECT_EQ(machine_->GetViewRoot(VirtualDisplay::kRightRadial), nullptr) << "the stored root died";

  four->SetMenuRoot(true);
  // Again a six-item menu dies, but now the slot holds the four-item root. A menu that cleared the
  // slot without comparing roots would fail here.
  AddLoaded<HexaRadialMenuComponent>();
  EXPECT_EQ(machine_->GetViewRoot(VirtualDisplay::kRightRadial), four->GetMenuRoot()) << "another menu died";
}

}  // namespace
