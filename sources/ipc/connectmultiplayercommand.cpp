/*
 * Looks the room up on the calling thread, where each refusal finishes the command at once, then
 * posts one job that leaves the old room and joins the new one. The job owns copies of the server
 * and code, since Execute has returned by the time they are used.
 */
#include "ipc/connectmultiplayercommand.h"

#include "core.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/serversecretaryrelay.h"
#include "statesync/stateprocessorregister.h"

void ConnectMultiplayerCommand::Execute(const char* data, size_t count) {
  const std::string code = RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0];
  // Exactly one blank means leave; an empty field is looked up like a code.
  const bool leave = code == " ";
  ServerInfo server;
  if (!leave) {
    server = ServerSecretaryRelay::FindPrivateRoom(code);
    if (server.name.empty() || server.name == "DNE")
      return FinishWith("Could not find a server with access code: " + code);
    if (server.procHash != StateProcessorRegister::GetProcessorHash())
      return FinishWith("This version of Velquor is not compatible with the selected server.");
  }
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this, leave, server, code] {
    MultiplayerClient* client = GetCore()->GetMultiplayerClient();
    if (client == nullptr) return FinishWith("Multiplayer is not available.");
    if (client->GetState() != MultiplayerClient::Offline) {
      client->Disconnect();
      client->Deinit();
    }
    // Tested after the disconnect, so leaving while already offline gets the same reply.
    if (leave) return FinishWith("Disconnecting from multiplayer server.");
    client->Init();
    // A room opened with a code admits only those who give it.
    client->Connect(server, code);
    if (client->GetState() != MultiplayerClient::Connected)
      return FinishWith("Could not connect to the selected server.");
    FinishWith("Connecting to the selected server.");
  });
}
