#pragma once
// Engines in a room of the session server one of them runs on 127.0.0.1
// (inside the test's own network namespace): joining with a room code,
// asking whether a user is in, and leaving.
class Core;

namespace multiplayer_test {

// Connects the Core's client to the local server's room `code` as "u",
// with a wall clock that never lets it give up on a slowly stepped server.
void JoinLocalRoom(Core& core, const char* code);
// Connected and given a user slot.
bool IsInLocalRoom(const Core& core);
void LeaveLocalRoom(Core& core);
// The test avatar, then `host`'s session server running room `code` with
// `host` and `guest` joining it (wait for IsInLocalRoom of both).
void OpenLocalRoom(Core& host, Core& guest, const char* code);
// Both leave, then the server stops.
void CloseLocalRoom(Core& host, Core& guest);

}  // namespace multiplayer_test
