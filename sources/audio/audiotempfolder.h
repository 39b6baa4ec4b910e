#pragma once
// Where the audio code keeps its scratch files (re-encodings, utterances,
// the voice detector's wave file): a folder only the user can enter (0700),
// "audio" under the engine's LocalAppData folder, so that no other account
// can read what the microphone heard or swap a file under the engine.
//
// Any thread. Names from UniqueTempName never repeat within the process and
// carry the process id, so two engines never share one either.
#include <string>

#include <boost/filesystem/path.hpp>

namespace AudioTempFolder {

// The folder, made (and narrowed to 0700) when needed. Empty when it cannot
// be made.
boost::filesystem::path Get();

// "<stem>-<pid>-<counter><extension>", for example "temp-812-3.mp3".
std::string UniqueTempName(const std::string& stem, const std::string& extension);

}  // namespace AudioTempFolder
