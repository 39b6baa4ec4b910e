/*
 * Builds the decorator tool's menu and turns its GUI actions into calls on the tool's logic and
 * scene. Mode changes go to the logic, which reports back through SyncMenu so that the radio
 * buttons also follow changes made elsewhere. The colour index is kept here as well as in the
 * scene, which lets a newly loaded menu show the last choice. Clearing all arrows or boxes first
 * goes through a confirmation prompt.
 */
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"

#include <cstdlib>
#include <string>

#include "core.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/tool.h"

namespace {

// Looked up by name in the loaded menu; if no radio button has the name, that control is skipped
// without an error.
constexpr const char* kDecoratorColorRadio = "decorator_color_radio_button";
constexpr const char* kDecoratorModeRadio = "decorator_mode_radio_button";

}  // namespace

DecoratorToolLogic* DecoratorToolMenuHandler::Logic() const { return GetTool()->GetComponent<DecoratorToolLogic>(); }

DecoratorToolScene* DecoratorToolMenuHandler::Scene() const {
  return dynamic_cast<DecoratorToolScene*>(GetTool()->GetScene());
}

std::unique_ptr<GUIElement> DecoratorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("DecoratorToolMenu.xml");
  // The handler is given a raw pointer while ownership passes to the caller with the return value.
  // A failed load passes null here, which SyncMenu and SelectRadio check for.
  SetMenu(root.get());
  if (!root) return root;
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild(kDecoratorColorRadio)))
    colors->UpdateLabels(glm::ivec2(4, 2), m_colorIndex, GetColorNames(), GetColors());
  if (auto* mode = dynamic_cast<RadioButton*>(root->FindChild(kDecoratorModeRadio))) {
    const DecoratorToolLogic* const logic = Logic();
    // The label order fixes the indices: 0 is arrow and 1 is box, as OnEvent and SyncMenu also
    // assume.
    mode->Build(glm::ivec2(1, 2), logic != nullptr && logic->GetBoxMode() ? 1 : 0, {"Arrow", "Box"},
                GUILoader::GetInstance().GetColorVariable("AccentSolid"));
  }
  return root;
}

void DecoratorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "select_decorator_mode") {
    // std::atoi gives 0 for text that is not a number, so such an argument selects arrows.
    if (DecoratorToolLogic* const logic = Logic()) logic->SetBoxMode(std::atoi(event.argument.c_str()) > 0);
  } else if (event.action == "select_decorator_color") {
    const int index = std::atoi(event.argument.c_str());
    if (index == m_colorIndex) return;
    if (DecoratorToolScene* const scene = Scene()) scene->SetColor(index);
    m_colorIndex = index;
  } else if (event.action == "arrows_clear") {
    ShowClearPrompt(true);
  } else if (event.action == "boxes_clear") {
    ShowClearPrompt(false);
  } else if (event.action == "wrist_selection_action") {
    if (DecoratorToolLogic* const logic = Logic()) logic->Reset();
    // The logic's Reset drops the anchored start but leaves its preview in the scene, so it is
    // cleared here.
    if (DecoratorToolScene* const scene = Scene()) scene->ClearPreview();
    SelectRadio(kDecoratorModeRadio, 0);
  }
}

void DecoratorToolMenuHandler::ShowClearPrompt(bool arrows) const {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  machine->ShowPrompt(
      arrows ? "All arrows will be deleted from the Velquor project." : "All boxes will be deleted from the Velquor project.",
      arrows ? "Delete all arrows?" : "Delete all boxes?", "Cancel", "Delete", "", [] {},
      [core, arrows] {
        // The project is looked up when the user confirms, not when the prompt opens, so the
        // clearing applies to whichever project is current by then.
        VoxelProject* const current = core->GetCurrentProject();
        DecoratorToolManager* const manager = current != nullptr ? current->GetDecoratorToolManager() : nullptr;
        if (manager == nullptr) return;
        if (arrows)
          manager->ClearArrows();
        else
          manager->ClearBoxes();
      },
      {}, nullptr);
}

void DecoratorToolMenuHandler::SyncMenu(int state) {
  if (GetMenu() == nullptr) return;
  // The scene's colour wins over the index stored here, so a colour changed outside this menu is
  // picked up before the buttons are set.
  if (const DecoratorToolScene* const scene = Scene()) m_colorIndex = scene->GetColorIndex();
  SelectRadio(kDecoratorColorRadio, m_colorIndex);
  SelectRadio(kDecoratorModeRadio,
              state == DecoratorToolLogic::kBoxState || state == DecoratorToolLogic::kBoxAnchoredState ? 1 : 0);
}

void DecoratorToolMenuHandler::SelectRadio(const char* name, int index) const {
  if (auto* radio = dynamic_cast<RadioButton*>(GetMenu() != nullptr ? GetMenu()->FindChild(name) : nullptr))
    radio->Select(index);
}
