#pragma once
// Narrations recorded by a Core's own player and saved into its library:
// what a scene does through the multiplayer client while the recording runs
// is what a replay of it brings back.
#include <functional>
#include <string>

class Core;

namespace testing_support {

// Counts the recording in, runs `scene` once the player records, records
// `seconds` more in quarter-second frames (the client before the player,
// as the frame loop runs them), then stops and saves it as `name`. The
// seek pictures the recording asks for are delivered blank. False when the
// narration did not reach the library.
bool RecordNarration(Core& core, const std::string& name, const std::function<void()>& scene,
                     float seconds = 1.0f);

// Plays the library narration `name` with the Core's player and runs its
// updates until `seconds` of it have been replayed; false when it did not
// start or stopped before.
bool ReplayNarration(Core& core, const std::string& name, float seconds);

}  // namespace testing_support
