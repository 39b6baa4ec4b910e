#include "toolchain/standinmenuhandler.h"

#include "nqframework/nqgui/guielement.h"

void StandInMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction&) {}

std::unique_ptr<GUIElement> StandInMenuHandler::LoadMenu() { return nullptr; }
