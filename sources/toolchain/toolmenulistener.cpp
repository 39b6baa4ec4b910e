/*
 * Gives menu listeners a press handler that does nothing.
 */
#include "toolchain/toolmenulistener.h"

void ToolMenuListener::OnEvent(const NQ::BasicEvents::GUIPress&) {}
