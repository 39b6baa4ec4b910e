// Channel colours, the colour-blind assignment, the per-preset colour keys
// with the migration of the older key form, and the mask colour map of
// VoxelProject.
#include <epoxy/gl.h>

#include <exception>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskcolormap.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/shaderpresetkeys.h"
#include "projects/voxelproject/voxelproject.h"

// Keeps the channels' colours in m_channels and passes the resulting matrix to the renderer, if
// there is one. User changes go through SetColorIdForChannel, which applies the id locally and
// then tells the room; stored colours go through ApplyColorId, which tells nobody. Stored id lists
// are checked before use, and lists under the older keys are moved to the per-preset keys before
// the current preset is read. The mask colour map takes its own path, from the database to the ROI
// manager and, given a GL context, into a texture. The casts between Colors and ChannelColors::Id
// rely on the equal numbering asserted here.
static_assert(static_cast<int>(VoxelProject::kRed) == ChannelColors::kRed &&
                  static_cast<int>(VoxelProject::kLightBlue) == ChannelColors::kLightBlue &&
                  static_cast<int>(VoxelProject::kBlack) == ChannelColors::kBlack &&
                  VoxelProject::kMaxChannels == ChannelColors::kChannels,
              "the project's colour names are the channel palette's ids");

namespace {

constexpr int kMaskColorUnit = 7;
constexpr int kOldColorKeyCount = 3;

// A stored id list, or an empty one when it is missing, unreadable or fails
// its checks (logged).
std::vector<int32_t> ReadIdList(const ProjectIO::DBAccessor& database, const std::string& name) {
  std::vector<int32_t> ids;
  try {
    ids = database.GetExperimentValue(name, std::vector<int32_t>());
  } catch (const std::exception& error) {
    LOG_WARNING("The channel colours under \"%s\" cannot be read: %s", name.c_str(), error.what());
    return {};
  }
  return ChannelColors::IsValidIdList(ids, ("The key \"" + name + "\"").c_str()) ? ids : std::vector<int32_t>();
}

}  // namespace

std::string VoxelProject::GetColorNameStr(Colors color) { return ChannelColors::NameOf(color); }

VoxelProject::Colors VoxelProject::GetColorTypeFromStr(const std::string& name) {
  return static_cast<Colors>(ChannelColors::IdOf(name));
}

// Callers pass their own name as operation, so the warning tells which call had the bad channel.
bool VoxelProject::IsChannel(int channel, const char* operation) {
  if (channel >= 0 && channel < kMaxChannels) return true;
  LOG_WARNING("%s: channel %d is not 0 to %d.", operation, channel, kMaxChannels - 1);
  return false;
}

// A channel out of range gives black, after the warning.
glm::vec3 VoxelProject::GetColorForChannel(int channel) const {
  return IsChannel(channel, "GetColorForChannel") ? m_channels.GetColor(channel) : glm::vec3(0.0f);
}

VoxelProject::Colors VoxelProject::GetColorIdForChannel(int channel) const {
  return IsChannel(channel, "GetColorIdForChannel") ? static_cast<Colors>(m_channels.GetId(channel)) : kBlack;
}

bool VoxelProject::GetIsChannelEnabled(int channel) const {
  return IsChannel(channel, "GetIsChannelEnabled") && m_channels.IsEnabled(channel);
}

// Sends nothing and refreshes no menu: the receiving side, the opening and
// the preset loads call it for that reason.
void VoxelProject::SetColorForChannel(int channel, const glm::vec3& color) {
  m_channels.SetColumn(channel, color);
  if (m_dvr != nullptr) m_dvr->SetColorMatrix(m_channels.GetEffectiveMatrix());
}

void VoxelProject::ApplyColorId(int channel, ChannelColors::Id id) {
  m_channels.SetId(channel, id);
  SetColorForChannel(channel, ChannelColors::PaletteColor(id));
}

void VoxelProject::SetColorIdForChannel(int channel, Colors color) {
  if (IsNarrationPlaying() || !IsChannel(channel, "SetColorIdForChannel")) return;
  if (!ChannelColors::IsValidId(color)) {
    LOG_WARNING("SetColorIdForChannel: colour %d is not 0 to %d.", static_cast<int>(color),
                ChannelColors::kPaletteSize - 1);
    return;
  }
  // Must come before the sending, which reads the ids of all channels back from m_channels.
  ApplyColorId(channel, static_cast<ChannelColors::Id>(color));
  if (LookSender* sender = Sender()) {
    if (GetIsAttached()) {
      sender->UpdateAttachedColorMatrix(m_channels.GetIds());
    } else {
      sender->UpdateColorMatrix(m_channels.GetIds());
    }
  }
  RefreshWristMenu();
}

// Goes through SetColorIdForChannel, so the room hears of each assignment and nothing changes
// while a narration plays.
void VoxelProject::SetColorBlindMode() {
  if (!ConfigManager::GetBoolVariable("useColorBlindMode")) return;
  for (const auto& [channel, id] : ChannelColors::ColorBlindAssignment(GetChannelCount())) {
    SetColorIdForChannel(channel, static_cast<Colors>(id));
  }
}

void VoxelProject::ToggleColorChannelSwitch(unsigned channel) {
  // The parameter is unsigned, so one comparison also rejects negatives: -1 arrives as 4294967295.
  if (channel < static_cast<unsigned>(kMaxChannels)) {
    const int index = static_cast<int>(channel);
    m_channels.SetEnabled(index, !m_channels.IsEnabled(index));
  }
  // Gives channel 0 the colour it already has, just to send the matrix to the renderer again after
  // the switch.
  SetColorForChannel(0, m_channels.GetColor(0));
}

void VoxelProject::MigrateOldColorKeys(ProjectIO::DBAccessor& database) {
  for (int i = 0; i < kOldColorKeyCount; ++i) {
    const std::string oldName = ShaderPresetKeys::OldColorMatrix(i);
    std::vector<int32_t> ids = ReadIdList(database, oldName);
    // The old key goes even when its list was unreadable or invalid, so a later migration does not
    // meet it again. The ids were read beforehand.
    database.DeleteExperimentKey(oldName);
    if (ids.empty()) continue;
    // With a single channel the first id becomes white, whatever was stored: a list starting with
    // red is rewritten to start with white.
    if (GetChannelCount() == 1) ids[0] = ChannelColors::kWhite;
    database.PutExperimentValue(ShaderPresetKeys::ColorSwitch(i), ids);
  }
}

void VoxelProject::LoadSavedColorMatrix(bool migrate) {
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  // Runs before the read below, so a list just migrated for the current preset is found in this
  // same call. It also runs in colour-blind mode, where the stored colours are then not applied.
  if (migrate) MigrateOldColorKeys(database);
  const std::vector<int32_t> ids = ReadIdList(database, ShaderPresetKeys::ColorSwitch(m_shaderPreset));
  if (ids.empty() || ConfigManager::GetBoolVariable("useColorBlindMode")) return;
  for (size_t channel = 0; channel < ids.size(); ++channel) {
    // Not SetColorIdForChannel: that would send one update per channel and do nothing during a
    // narration. SetShaderPreset shares the whole look once afterwards.
    ApplyColorId(static_cast<int>(channel), static_cast<ChannelColors::Id>(ids[channel]));
  }
}

void VoxelProject::LoadMaskColorMap(int mapNumber) {
  // The number is narrowed to uint8_t below, where 256 would turn into map 0.
  if (mapNumber < 0 || mapNumber > 255) {
    LOG_WARNING("Mask colour map %d is not 0 to 255; none is loaded.", mapNumber);
    return;
  }
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  const std::string name = ProjectIO::MaskColorMapName(mapNumber);
  // A map never stored is made below, without a word.
  auto read = [&] {
    try {
      const Raster stored = database.GetExperimentValue(name, Raster());
      return stored.Valid() ? ProjectIO::ToMaskColorMap(stored) : Raster();
    } catch (const std::exception& error) {
      LOG_WARNING("The mask colour map \"%s\" cannot be read: %s", name.c_str(), error.what());
      return Raster();
    }
  };
  Raster map = read();
  if (!map.Valid()) {
    // An unreadable map comes here too, since read returns an empty raster for both cases. The
    // second read then fetches what was stored.
    m_project.UpdateMaskColorMap(database.GetCurrentExperiment(), {}, {}, static_cast<uint8_t>(mapNumber));
    map = read();
  }
  // Comes before the context check, so the ROI manager gets the map even where no texture can be
  // made.
  if (ROIManager* roi = GetROIManager()) roi->LoadMaskColorMap(map);
  if (!HasCurrentGLContext()) return;
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(kMaskColorUnit);
  // Without a stored map (no such experiment) the texels stay undefined.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, ProjectIO::kMaskColorMapSide, ProjectIO::kMaskColorMapSide, 0,
               GL_RGBA, GL_UNSIGNED_BYTE, map.Valid() ? map.GetData() : nullptr);
  // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps, so the texture
  // would be incomplete without this. Nearest also keeps neighbouring colours from blending.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  texture->Unbind();
  // Makes unit 0 active again, so later binds that name no unit do not replace the mask texture's
  // unit.
  glActiveTexture(GL_TEXTURE0);
  if (m_dvr != nullptr) m_dvr->SetMaskColorTexture(texture);
}

uint32_t VoxelProject::GetMaskColorByID(uint16_t id) const {
  const ROIManager* roi = GetROIManager();
  return roi != nullptr ? roi->GetMaskColorByID(id) : 0;
}
