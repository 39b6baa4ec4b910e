/*
 * Maps the type number read from the wire to a new command object bound to the given core. A new
 * type needs its enumerator, its header here and its own case.
 */
#include "ipc/remotecommandfactory.h"

#include "ipc/authenticatecommand.h"
#include "ipc/closeprojectscommand.h"
#include "ipc/connectmultiplayercommand.h"
#include "ipc/createprojectcommand.h"
#include "ipc/displaymessagecommand.h"
#include "ipc/openprojectcommand.h"
#include "ipc/playpresentationcommand.h"
#include "ipc/recordpresentationcommand.h"
#include "ipc/refreshlistscommand.h"
#include "ipc/runvqfindcommand.h"
#include "ipc/settvslidecommand.h"
#include "ipc/shadersettingscommands.h"
#include "ipc/shootconfetticommand.h"
#include "ipc/shutdowncommand.h"

// Commands are made as shared pointers because their posted work calls shared_from_this to stay
// alive after Execute returns.
std::shared_ptr<RemoteCommand> CreateRemoteCommand(int32_t type, Core* core) {
  // The enum has a fixed int32_t base, so casting any wire value is well defined, even one without
  // an enumerator. With no default label, a compiler can warn when an enumerator lacks a case.
  switch (static_cast<RemoteCommandType>(type)) {
    case RemoteCommandType::OpenProject:
      return std::make_shared<OpenProjectCommand>(core);
    case RemoteCommandType::CreateProject:
      return std::make_shared<CreateProjectCommand>(core);
    case RemoteCommandType::ImportShaderSettings:
      return std::make_shared<ImportShaderSettingsCommand>(core);
    case RemoteCommandType::ExportShaderSettings:
      return std::make_shared<ExportShaderSettingsCommand>(core);
    case RemoteCommandType::RefreshLists:
      return std::make_shared<RefreshListsCommand>(core);
    case RemoteCommandType::PlayPresentation:
      return std::make_shared<PlayPresentationCommand>(core);
    case RemoteCommandType::ConnectMultiplayer:
      return std::make_shared<ConnectMultiplayerCommand>(core);
    case RemoteCommandType::ShootConfetti:
      return std::make_shared<ShootConfettiCommand>(core);
    case RemoteCommandType::DisplayMessage:
      return std::make_shared<DisplayMessageCommand>(core);
    case RemoteCommandType::Authenticate:
      return std::make_shared<AuthenticateCommand>(core);
    case RemoteCommandType::ShutDown:
      return std::make_shared<ShutDownCommand>(core);
    case RemoteCommandType::CloseProjects:
      return std::make_shared<CloseProjectsCommand>(core);
    case RemoteCommandType::RecordPresentation:
      return std::make_shared<RecordPresentationCommand>(core);
    case RemoteCommandType::RunVqFind:
      return std::make_shared<RunVqFindCommand>(core);
    case RemoteCommandType::SetTVSlide:
      return std::make_shared<SetTVSlideCommand>(core);
  }
  // Reached by any other number: 15, or the bytes ff ff ff ff read as -1, match no case.
  // NNGListener::Serve tests for this null and answers with its unknown-command text.
  return nullptr;
}
