#include "ipc/closeprojectscommand.h"

#include "core.h"
#include "ipc/remotecommandjobs.h"

void CloseProjectsCommand::Execute(const char*, size_t) {
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    GetCore()->CloseProjects();
    FinishWith("Closed opened projects.");
  });
}
