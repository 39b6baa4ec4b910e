#pragma once
// Engines in a room of the session server one of them runs on 127.0.0.1
// (inside the test's own network namespace): joining with a room code,
// asking whether a user is in, leaving, and stepping the engines' frames.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class Core;

namespace multiplayer_test {

// Connects the Core's client to the local server's room `code` as "u",
// with a wall clock that never lets it give up on a slowly stepped server.
void JoinLocalRoom(Core& core, const char* code);
// Connected and given a user slot.
bool IsInLocalRoom(const Core& core);
void LeaveLocalRoom(Core& core);
// One 11 ms frame of the engines' clients: each client runs, its world
// state is marked local again, then the thread sleeps the frame.
void StepRoomClients(std::initializer_list<Core*> cores);
// Runs `step` until `condition` holds after it, for up to 20 s; the failure
// names `what`.
testing::AssertionResult StepRoomUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                                       const std::string& what);

// One frame of every engine as the frame loop runs it: the clients, then
// `frame` (the managers under test), then the end of the frame, which
// clears the world states' remote flags; then 11 ms pass.
void StepLocalRoom(const std::vector<Core*>& cores, const std::function<void()>& frame);
// Steps until `condition` holds, for 20 s at most.
testing::AssertionResult StepLocalRoomUntil(const std::vector<Core*>& cores, const std::function<void()>& frame,
                                            const std::function<bool()>& condition, const std::string& what);
// The test avatar, then `host`'s session server running room `code` with
// `host` and `guest` joining it (wait for IsInLocalRoom of both).
void OpenLocalRoom(Core& host, Core& guest, const char* code);
// Both leave, then the server stops.
void CloseLocalRoom(Core& host, Core& guest);

}  // namespace multiplayer_test
