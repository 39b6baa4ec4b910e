/*
 * Posts the whole exchange to the main thread, where the callback check, the reply and the close
 * follow in order.
 */
#include "ipc/shutdowncommand.h"

#include "core.h"
#include "ipc/remotecommandjobs.h"

void ShutDownCommand::Execute(const char*, size_t) {
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), this] {
    Core* core = GetCore();
    if (!core->HasCloseVelquorFromLayoutManagerCallback()) return FinishWith(kNoHostClose);
    FinishWith("Velquor is shutting down.");
    core->CloseVelquorFromLayoutManager();
  });
}
