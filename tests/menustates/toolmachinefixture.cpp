/*
 * Generates a list of 26 tools, packs it into an archive in memory and starts a toolchain from it
 * for the menu tests. The suite registers two component classes under the same names that the
 * generated list uses. In each test the archive is mounted first, then the base fixture is set up,
 * and then the toolchain is initialised and given to the menu state machine. The helpers after
 * that find elements in the built menus, bring colours into a comparable form and send actions to
 * the machine.
 */
#include "menustates/toolmachinefixture.h"

#include <cmath>
#include <limits>
#include <vector>

#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/ziptestsupport.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/toolchainregistry.h"
#include "toolchain/toolcomponent.h"
#include "toolchain/toolmenuhandler.h"

namespace toolmachine_test {

namespace {

// A component that can never work: its tool is a hidden one.
class UnavailableProbe : public ToolComponent {
 public:
  static int TypeId() { return ComponentTypeIdOf<UnavailableProbe>(); }
  explicit UnavailableProbe(Tool* tool) : ToolComponent(tool) {}
  bool IsUnavailable() const override { return true; }
};

// A menu handler whose menu is one button, heard by the wrist menu too.
class MenuHandlerProbe : public ToolMenuHandler {
 public:
  explicit MenuHandlerProbe(Tool* tool) : ToolMenuHandler(tool) {}
  void OnEvent(const NQ::BasicEvents::GUIAction&) override {}
  std::unique_ptr<GUIElement> LoadMenu() override {
    auto root = std::make_unique<GUIElement>();
    root->SetName("ProbeMenu");
    auto button = std::make_unique<Button>();
    button->SetName("ProbeMenuButton");
    root->AddChild(std::move(button));
    // The handler gets a bare pointer while the returned unique_ptr owns the tree, so the menu
    // lasts only as long as the caller keeps the root.
    SetMenu(root.get());
    return root;
  }
  bool UsesMaskBit20() const override { return true; }
};

// The shown name follows the index unless the id has one of its own, so index 1 is "transformTool"
// shown as "Tool 1", and index 8 is "AutoTrackingTool" shown as "Tool 8".
std::string ToolDefinition(int index) {
  const std::string id = ToolIdAt(index);
  std::string display = "Tool " + std::to_string(index);
  std::string component;
  if (id == "AutoSegmentTool") display = "Auto Segment";
  if (id == "HiddenTool") {
    display = "Hidden Tool";
    component = "<component class=\"UnavailableProbe\"/>";
  }
  if (id == "MenuTool") {
    display = "Menu Tool";
    component = "<component class=\"MenuHandlerProbe\"/>";
  }
  return "<tool name=\"" + id + "\" displayName=\"" + display + "\" icon=\"blank.pvr\" order=\"" +
         std::to_string(index) + "\"><description text=\"What " + display + " does\"/>" + component + "</tool>";
}

std::string ToolListFixture() {
  std::string text = "<tools>";
  for (int index = 0; index < 26; ++index) text += ToolDefinition(index);
  return text + "</tools>";
}

}  // namespace

std::string ToolIdAt(int index) {
  static const std::vector<std::pair<int, const char*>> kNamed = {
      {0, "None"},        {1, "transformTool"},     {2, "CutplaneTool"}, {3, "BlockSelectorTool"},
      {8, "AutoTrackingTool"}, {12, "AutoSegmentTool"}, {19, "HiddenTool"},  {20, "MenuTool"}};
  for (const auto& [at, name] : kNamed)
    if (at == index) return name;
  return "T" + std::to_string(index);
}

testing_support::Rgba DrawnCentre(VirtualDisplay& display, int view, const GUIElement& element) {
  NQ::FBO& surface = *display.GetFrameBuffer(view);
  int width = 0;
  int height = 0;
  surface.GetSize(width, height);
  // Layout positions count from the middle of the surface, pixels from its corner. On a surface
  // 200 pixels wide, an element whose centre is at -30 pixels is read at column 70.
  const glm::vec2 centre = element.GetCenter() / element.GetUnitsPerPixel();
  return testing_support::GLPixels::OfFramebuffer(surface.GetId(), width, height)
      .At(static_cast<int>(centre.x + static_cast<float>(width) / 2.0f),
          static_cast<int>(centre.y + static_cast<float>(height) / 2.0f));
}

void ToolMachineTest::SetUpTestSuite() {
  PromptMachineTest::SetUpTestSuite();
  // The strings must match the class attributes that ToolDefinition writes, and must be registered
  // before SetUp initialises a toolchain.
  ToolchainRegistry::GetInstance().Register<UnavailableProbe>("UnavailableProbe");
  ToolchainRegistry::GetInstance().Register<MenuHandlerProbe>("MenuHandlerProbe");
}

// The fixture's tool list goes in ahead of the data archive, whose own
// list it hides.
void ToolMachineTest::SetUp() {
  const std::string zip = ziptest::BuildArchive([](NQ::ZipWriter& writer) {
    writer.AddFile("Toolchain.xml", ziptest::HandleOver(ToolListFixture()), 8);
  });
  tools_ = std::make_unique<testing_support::ScopedMount>(
      std::make_shared<NQ::ZipReader>(ziptest::HandleOver(zip, "tools.zip")));
  PromptMachineTest::SetUp();
  toolchain_ = std::make_shared<Toolchain>(nullptr);
  toolchain_->Init();
  machine_->SetToolchain(toolchain_);
}

void ToolMachineTest::TearDown() {
  // The base fixture is torn down while this one still holds the toolchain, which the machine was
  // given.
  PromptMachineTest::TearDown();
  toolchain_.reset();
}

void ToolMachineTest::GiveHands() {
  left_ = std::make_shared<NQ::VR::FakeController>("left hand", 1);
  right_ = std::make_shared<NQ::VR::FakeController>("right hand", 2);
  std::vector<NQ::VR::IControllerPtr> devices{left_, right_};
  toolchain_->SetControllers(devices, left_, right_);
}

GUIElement* ToolMachineTest::Part(int view, const std::string& name) const {
  GUIElement* root = machine_->GetViewRoot(view);
  return root != nullptr ? root->FindChild(name) : nullptr;
}

float ToolMachineTest::AnchorOf(const GUIElement& element, int32_t kind) {
  for (const GUIAnchor& anchor : element.GetAnchors())
    if (anchor.kind == kind) return anchor.value;
  // NaN equals nothing, so a missing anchor fails a comparison even where 0 is expected.
  return std::numeric_limits<float>::quiet_NaN();
}

// Expected colours take the same way through a proxy as the ones ColourOf reads, so whatever
// SetColor does to a value is done to both sides.
glm::vec4 ToolMachineTest::Stored(const glm::vec4& colour) {
  NQ::RenderProxy proxy;
  proxy.SetColor(colour);
  return proxy.GetColor();
}

glm::vec4 ToolMachineTest::Variable(const char* name) { return Stored(GUILoader::GetInstance().GetColorVariable(name)); }

glm::vec4 ToolMachineTest::ColourOf(GUIElement* element) {
  // No ordinary colour has negative components, so a missing element shows up as a failed
  // comparison.
  return element != nullptr ? element->GetRenderProxy().GetColor() : glm::vec4(-1.0f);
}

void ToolMachineTest::Act(const std::string& action, const std::string& argument, int32_t cursor) {
  NQ::BasicEvents::GUIAction event;
  event.action = action;
  event.argument = argument;
  event.cursor = cursor;
  event.inProgress = false;
  machine_->OnEvent(event);
}

}  // namespace toolmachine_test
