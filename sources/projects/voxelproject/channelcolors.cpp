/*
 * Looks up palette colours by id or name, checks id lists and builds the colour matrix for the
 * renderer. A channel's id, enabled flag and matrix column are set separately: SetId leaves the
 * column alone, so the drawn colour follows only when SetColumn is called too. Hiding a channel
 * touches neither its id nor its stored column.
 */
#include "projects/voxelproject/channelcolors.h"

#include "nqframework/nqbase/nqlog.h"

namespace {

struct Entry {
  const char* name;
  glm::vec3 color;
};

// The position in this table is the id, so the order must match the enum Id.
constexpr std::array<Entry, ChannelColors::kPaletteSize> kPalette{{
    {"red", {1.0f, 0.0f, 0.0f}},
    {"orange", {1.0f, 0.4f, 0.0f}},
    {"yellow", {1.0f, 0.933f, 0.0f}},
    {"green", {0.0f, 1.0f, 0.0f}},
    {"light blue", {0.0f, 0.6f, 1.0f}},
    {"blue", {0.0f, 0.0f, 1.0f}},
    {"violet", {0.67f, 0.286f, 0.67f}},
    {"white", {1.0f, 1.0f, 1.0f}},
    {"grey", {0.31f, 0.31f, 0.31f}},
    {"black", {0.0f, 0.0f, 0.0f}},
}};

}  // namespace

std::string ChannelColors::NameOf(int id) { return IsValidId(id) ? kPalette[static_cast<size_t>(id)].name : ""; }

ChannelColors::Id ChannelColors::IdOf(const std::string& name) {
  for (int id = 0; id < kPaletteSize; ++id) {
    if (name == kPalette[static_cast<size_t>(id)].name) return static_cast<Id>(id);
  }
  return kBlack;
}

bool ChannelColors::IsValidIdList(const std::vector<int32_t>& ids, const char* source) {
  if (ids.size() > kChannels) {
    LOG_WARNING("%s holds %zu channel colours; at most %d are taken, so none are.", source, ids.size(), kChannels);
    return false;
  }
  // A single bad id rejects the whole list, so a caller never takes part of it. An empty or short
  // list passes.
  for (int32_t id : ids) {
    if (!IsValidId(id)) {
      LOG_WARNING("%s holds the channel colour %d, which is not 0 to %d; its colours are not taken.", source, id,
                  kPaletteSize - 1);
      return false;
    }
  }
  return true;
}

// Indexes without a check; an id from outside has to pass IsValidId first.
glm::vec3 ChannelColors::PaletteColor(Id id) { return kPalette[static_cast<size_t>(id)].color; }

std::vector<std::pair<int, ChannelColors::Id>> ChannelColors::ColorBlindAssignment(int channelCount) {
  std::vector<std::pair<int, Id>> assignment;
  if (channelCount > 1) assignment = {{0, kViolet}, {1, kYellow}};
  if (channelCount > 2) assignment.emplace_back(2, kLightBlue);
  if (channelCount > 3) assignment.emplace_back(3, kBlue);
  return assignment;
}

std::array<ChannelColors::Id, ChannelColors::kChannels> ChannelColors::OpeningIds(int channelCount) {
  return {channelCount == 1 ? kWhite : kRed, kGreen, kBlue, kViolet};
}

glm::ivec4 ChannelColors::GetIds() const { return {m_ids[0], m_ids[1], m_ids[2], m_ids[3]}; }

void ChannelColors::SetColumn(int channel, const glm::vec3& color) { m_matrix[channel] = glm::vec4(color, 1.0f); }

glm::mat4 ChannelColors::GetEffectiveMatrix() const {
  // Works on a copy, so a channel shown again has its old colour back.
  glm::mat4 effective = m_matrix;
  for (int channel = 0; channel < kChannels; ++channel) {
    // The fourth component is cleared too, so the column adds nothing to any output.
    if (!IsEnabled(channel)) effective[channel] = glm::vec4(0.0f);
  }
  return effective;
}
