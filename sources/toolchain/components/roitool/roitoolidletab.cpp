/*
 * Answers the tab callbacks with nothing and leaves actions to other handlers.
 */
#include "toolchain/components/roitool/roitoolidletab.h"

bool RoiToolIdleTab::OnAction(const NQ::BasicEvents::GUIAction&) { return false; }

void RoiToolIdleTab::Refresh(const RoiMenuState&) {}

void RoiToolIdleTab::Update(bool) {}

void RoiToolIdleTab::OnShown() {}
