/*
 * Checks the argument at once but leaves the login to a posted job, which replies and finishes the
 * command.
 */
#include "ipc/authenticatecommand.h"

#include "core.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "online/authenticator/userauthenticator.h"

void AuthenticateCommand::Execute(const char* data, size_t count) {
  auto fields = RemoteArguments::SplitFields(ArgumentText(data, count), ' ');
  if (fields.size() < 2) return FinishWith(GetInvalidArgumentText());
  // The captured self keeps the command alive until the job has run, since the job calls its
  // members through this.
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this, fields = std::move(fields)] {
    UserAuthenticator* authenticator = GetCore()->GetUserAuthenticator();
    if (authenticator == nullptr) return FinishWith("Authentication is not available.");
    const int result = authenticator->LogInWithToken(fields[0], fields[1]);
    PushReply(result == 0 ? "Authentication has succeeded." : "Authentication has failed.");
    if (fields.size() > 2) authenticator->SetAdminID(fields[2]);
    // Comes last, once the reply is pushed and any administrator id is set.
    Finish();
  });
}
