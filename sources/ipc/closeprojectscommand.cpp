/*
 * Posts the closing as one job that holds the command through `self`, and replies after the menu
 * stack is reset.
 */
#include "ipc/closeprojectscommand.h"

#include "core.h"
#include "ipc/remotecommandjobs.h"
#include "menustates/demomodemenustate.h"

void CloseProjectsCommand::Execute(const char*, size_t) {
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    GetCore()->CloseProjects();
    DemoModeMenuState::ResetStack(GetCore()->GetMenuStateMachine());
    FinishWith("Closed opened projects.");
  });
}
