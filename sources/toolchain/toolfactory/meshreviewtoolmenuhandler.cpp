/*
 * Builds the review menu and passes its actions on to the objects that hold the values: the scene
 * for the colour, the logic for laser mode, the configuration for surface colouring. No value is
 * kept here, so LoadMenu reads the colour and the check box back each time the menu is built.
 * OnEvent checks the core and the project once for the handlers it calls.
 */
#include "toolchain/toolfactory/meshreviewtoolmenuhandler.h"

#include <optional>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "menustates/menustatemachine.h"
#include "menustates/meshreviewmenustate.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolconstants.h"
#include "toolchain/toolfactory/meshreviewtoollogic.h"
#include "toolchain/toolfactory/meshreviewtoolscene.h"

std::unique_ptr<GUIElement> MeshReviewToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MeshReviewToolMenu.xml");
  // The base class gets a plain pointer while ownership goes to the caller through the return
  // value. It is called before the null test, so a failed load also replaces the previous menu.
  SetMenu(root.get());
  if (!root) return root;
  if (auto* const radio = dynamic_cast<RadioButton*>(root->FindChild("mesh_review_color_radio_button"))) {
    std::vector<std::string> names = GetColorNames();
    std::vector<glm::vec4> colours = GetColors();
    // The eraser goes last because its position is its colour index. The scene expects it at 7, so
    // both lists must hold seven entries before this.
    names.emplace_back(ToolConstants::kEraserLabel);
    colours.push_back(ToolConstants::kEraserColor);
    const auto* const scene = dynamic_cast<const MeshReviewToolScene*>(GetTool()->GetScene());
    radio->UpdateLabels({4, 2}, scene != nullptr ? scene->GetColorIndex() : 0, names, colours);
  }
  SetMenuCheckBox(root.get(), "color_all_supervoxels", ConfigManager::GetBoolVariable("colorMeshesByLabel"));
  return root;
}

void MeshReviewToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetCurrentProject() == nullptr) return;
  if (event.action == "begin_mesh_review") {
    BeginReview();
  } else if (event.action == "select_review_color") {
    SelectColor(event.argument);
  } else if (event.action == "laser_mode") {
    if (MeshReviewToolLogic* const logic = GetTool()->GetComponent<MeshReviewToolLogic>()) logic->SetLaserMode(event.state);
  } else if (event.action == "color_all_supervoxels") {
    ConfigManager::SetBoolVariable("colorMeshesByLabel", event.state);
  }
}

void MeshReviewToolMenuHandler::BeginReview() {
  Core* const core = GetTool()->GetCore();
  // The core and, further down, the project are used unchecked because OnEvent has tested both.
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  // The review list goes on top of the project's own menu; the root state
  // stays when that menu is not on the stack.
  while (!machine->IsProjectBaseState() && machine->GetDepth() > 1) machine->PopState();
  VoxelProject* const project = core->GetCurrentProject();
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  // Meshes still on their way would join the review unseen.
  if (!set || !set->GetPendingMeshNames().empty()) return;
  // The stored points are loaded before review mode starts and the list opens, so neither begins
  // without them.
  if (MeshReviewPointManager* const points = project->GetMeshReviewPointManager()) points->LoadFromDB();
  set->SetReviewMode(true);
  machine->PushState<MeshReviewMenuState>();
}

void MeshReviewToolMenuHandler::SelectColor(const std::string& argument) {
  const std::optional<int> index = ParseMenuInteger(argument);
  if (!index) {
    LOG_WARNING("Review colour \"%s\" is not a number; ignored", argument.c_str());
    return;
  }
  // The number is stored as given; the scene reduces it when read, so 9 acts as colour 1.
  if (auto* const scene = dynamic_cast<MeshReviewToolScene*>(GetTool()->GetScene())) scene->SetColorIndex(*index);
}
