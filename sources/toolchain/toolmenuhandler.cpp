/*
 * Supplies the defaults a tool's menu handler inherits: its type id, no extra mask bits, the
 * palette and a way to load a second menu tree.
 */
#include "toolchain/toolmenuhandler.h"

#include "misc/sharedconstants.h"
#include "nqframework/nqgui/guielement.h"
#include "toolchain/componenttypeid.h"

int ToolMenuHandler::TypeId() { return ComponentTypeIdOf<ToolMenuHandler>(); }

std::unique_ptr<GUIElement> ToolMenuHandler::LoadMenuCopy() {
  // LoadMenu replaces the remembered root, so the old one is saved here and restored afterwards.
  GUIElement* const kept = GetMenu();
  std::unique_ptr<GUIElement> copy = LoadMenu();
  SetMenu(kept);
  return copy;
}

void ToolMenuHandler::ReloadProjectDependentMenu() {}

bool ToolMenuHandler::UsesMaskBit20() const { return false; }

bool ToolMenuHandler::UsesMaskBit01() const { return false; }

std::vector<glm::vec4> ToolMenuHandler::GetColors() const { return k_colorValues; }

std::vector<std::string> ToolMenuHandler::GetColorNames() const { return k_colorNames; }
