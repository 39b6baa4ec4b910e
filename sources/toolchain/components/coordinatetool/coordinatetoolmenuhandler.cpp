/*
 * Loads the menu document, leaves a borrowed pointer to its root with SetMenu and passes ownership
 * to the caller.
 */
#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"

void CoordinateToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction&) {}

std::unique_ptr<GUIElement> CoordinateToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("CoordinateToolMenu.xml");
  SetMenu(root.get());
  return root;
}
