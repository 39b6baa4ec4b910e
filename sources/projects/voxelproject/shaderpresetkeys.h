#pragma once
// Names (under the project's current experiment) of the values a voxel
// project stores per shader preset. Presets 1 and above drop leading
// characters of preset 0's name instead of adding a number, so preset 1's
// playback rate is "laybackHz" and its channel colours "olorSwitch::";
// projects on disk hold these names, so they stay. The render settings'
// own keys add the number ("activeRenderer2"); see RenderSchemes.
//
// Preset numbers are 0 to 9 (VoxelProject refuses others before asking).
#include <string>

namespace ProjectIO {
class DBAccessor;
}

namespace ShaderPresetKeys {

// `name` without its first `count` characters (all of it for count <= 0,
// nothing when count is past its end).
std::string DropLeading(const std::string& name, int count);
// Playback rate index: "playbackHz", "laybackHz", "aybackHz", ...
std::string PlaybackHz(int preset);
// Channel colour ids: "colorSwitch::", "olorSwitch::", ...
std::string ColorSwitch(int preset);
// The older form of the channel colour ids of preset i (0 to 2):
// "colorMatrix", "olorMatrix", "lorMatrix".
std::string OldColorMatrix(int preset);
// The render settings' marker: "activeRenderer", then "activeRenderer1", ...
std::string ActiveRenderer(int preset);
// Whether the project's current experiment holds render settings stored
// under the preset (its ActiveRenderer marker).
bool HasStoredPreset(const ProjectIO::DBAccessor& database, int preset);

}  // namespace ShaderPresetKeys
