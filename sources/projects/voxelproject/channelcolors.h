#pragma once
// ChannelColors: the colours of a voxel project's four channels. Each
// channel is drawn in one entry of a fixed palette of ten named colours;
// the four colours are the columns of the colour matrix the volume shader
// mixes channel intensities with. A channel can be hidden without losing
// its colour: the stored matrix keeps every column, and only the effective
// matrix (the one the renderer gets) has a hidden channel's column zeroed.
//
// Palette ids come from outside (the room, the project database, hosts),
// so every id and id list is checked here before it is used.
//
// Value type owned by its VoxelProject. Thread: render thread.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class ChannelColors {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kPaletteSize = 10;
  // Palette entries; the values are the stored and shared form.
  enum Id : int {
    kRed = 0, kOrange, kYellow, kGreen, kLightBlue, kBlue, kViolet, kWhite, kGrey, kBlack
  };

  // "red", "orange", "yellow", "green", "light blue", "blue", "violet",
  // "white", "grey", "black"; empty for any other value.
  static std::string NameOf(int id);
  // The id whose name equals `name` exactly (case and spaces count); black
  // when none does.
  static Id IdOf(const std::string& name);
  static bool IsValidId(int id) { return id >= 0 && id < kPaletteSize; }
  // An id list from the room or the database: at most four ids, each 0 to 9.
  // False (with a warning naming `source`) otherwise.
  static bool IsValidIdList(const std::vector<int32_t>& ids, const char* source);
  // Red, green and blue of a valid id.
  static glm::vec3 PaletteColor(Id id);
  // The colour-blind assignment of a project with `channelCount` channels,
  // as (channel, id) pairs in the order they are applied: violet and yellow
  // for two channels, then light blue and blue; nothing for one channel.
  static std::vector<std::pair<int, Id>> ColorBlindAssignment(int channelCount);
  // The first ids of an opened project: white for a single channel, else
  // red; then green, blue and violet.
  static std::array<Id, kChannels> OpeningIds(int channelCount);

  Id GetId(int channel) const { return m_ids[static_cast<size_t>(channel)]; }
  void SetId(int channel, Id id) { m_ids[static_cast<size_t>(channel)] = id; }
  glm::ivec4 GetIds() const;
  bool IsEnabled(int channel) const { return m_enabled[static_cast<size_t>(channel)]; }
  void SetEnabled(int channel, bool enabled) { m_enabled[static_cast<size_t>(channel)] = enabled; }

  // Column `channel` of the stored matrix becomes (colour, 1).
  void SetColumn(int channel, const glm::vec3& color);
  glm::vec3 GetColor(int channel) const { return glm::vec3(m_matrix[channel]); }
  const glm::mat4& GetStoredMatrix() const { return m_matrix; }
  // The stored matrix with the columns of hidden channels all zero.
  glm::mat4 GetEffectiveMatrix() const;

 private:
  std::array<Id, kChannels> m_ids{kRed, kGreen, kBlue, kViolet};
  std::array<bool, kChannels> m_enabled{false, false, false, false};
  glm::mat4 m_matrix{1.0f};
};
