#pragma once
// Where the remote command channel lives: "ipc://" and a socket file in a
// folder only the user may enter. The folder is "velquor" in
// $XDG_RUNTIME_DIR when that is set, else "Velquor/remote" in the data
// home; it is made (0700) when missing and its mode is narrowed when wider.
// Listener and dialer both ask here, so they always meet.
#include <string>

namespace RemoteChannel {

// The nng address; empty (logged) when no private folder can be had: a
// folder that is a symbolic link or belongs to another user is refused.
std::string Address();
// The address of another of the engine's sockets in the same folder, by
// its file name ("dde" for the launch links), with the same refusals.
std::string SocketAddress(const std::string& fileName);

}  // namespace RemoteChannel
