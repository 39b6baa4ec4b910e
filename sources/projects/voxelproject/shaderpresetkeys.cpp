/*
 * Builds the stored names of a shader preset's values and finds out whether a preset exists by
 * reading its marker.
 */
#include "projects/voxelproject/shaderpresetkeys.h"

#include <cstdint>
#include <limits>

#include "projectfileio/dbaccessor.h"

namespace ShaderPresetKeys {

std::string DropLeading(const std::string& name, int count) {
  if (count <= 0) return name;
  // substr throws when the start is past the end, hence the test. For "playbackHz", preset 9
  // leaves "z" and 10 would leave nothing.
  return static_cast<size_t>(count) >= name.size() ? std::string() : name.substr(static_cast<size_t>(count));
}

std::string PlaybackHz(int preset) { return DropLeading("playbackHz", preset); }

std::string ColorSwitch(int preset) { return DropLeading("colorSwitch::", preset); }

std::string OldColorMatrix(int preset) { return DropLeading("colorMatrix", preset); }

std::string ActiveRenderer(int preset) { return "activeRenderer" + (preset > 0 ? std::to_string(preset) : ""); }

bool HasStoredPreset(const ProjectIO::DBAccessor& database, int preset) {
  // Returned when the marker is absent, so this one number cannot serve as a stored renderer
  // value.
  constexpr int32_t kNoPreset = std::numeric_limits<int32_t>::max();
  return database.GetExperimentInt(ActiveRenderer(preset), kNoPreset) != kNoPreset;
}

}  // namespace ShaderPresetKeys
