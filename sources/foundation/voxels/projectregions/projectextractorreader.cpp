/*
 * Presents a box of a voxel project as a reader, and copies the colours and render settings of the
 * kept channels into the project made from such a box. The project, the box and the float mapping
 * are taken at construction. SetIncludedChannels then narrows the channels, and the blocks,
 * channel count and display texts follow it, so it has to be called before they are asked for.
 * GetOrigin turns the box's centre-based position into voxels, and ReadBlock adds it to the
 * caller's offset. The colour copying uses none of this state: it works between two project
 * databases with a channel list of its own.
 */
#include "foundation/voxels/projectregions/projectextractorreader.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <glm/geometric.hpp>

#include "core.h"
#include "foundation/voxels/filters/floatsamplemapper.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/wholevoxels.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Raster::Combine is called with at most this many channels in ReadBlock, so a longer selection is
// refused up front.
constexpr int kMaxChannels = 4;

// Unlike Words, two spaces in a row give an empty part between them, so a value's part count
// depends on its exact spacing; CopyColors uses that count to pick the per-channel settings.
std::vector<std::string> SplitAtSpaces(const std::string& value) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(value);
  while (std::getline(stream, part, ' ')) parts.push_back(part);
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : " ") + part;
  return joined;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The groups of `width` numbers of a per-channel display text for the
// `kept` channels; the text itself for one group for all channels or for
// all the channels in their stored order (the blocks keep that order too),
// empty when its groups fit no channel count.
std::string KeptChannelsText(const std::string& text, size_t width, int channelCount, const std::vector<int>& kept) {
  // With width 2, three channels and kept {2, 0}, "0 1 2 3 4 5" gives "4 5 0 1": group c starts at
  // word c * width, and the groups follow the order of the selection.
  const std::vector<std::string> words = Words(text);
  if (words.size() == width || kept.empty() || kept.size() == static_cast<size_t>(channelCount)) return text;
  if (words.size() != width * static_cast<size_t>(channelCount)) return "";
  std::vector<std::string> picked;
  for (int channel : kept) {
    for (size_t k = 0; k < width; ++k) picked.push_back(words[static_cast<size_t>(channel) * width + k]);
  }
  return Join(picked);
}

// Tests the upper bound only; a negative channel would pass, so the list has to be validated
// before it is used as an index.
bool CoversChannels(const std::vector<int32_t>& colors, const std::vector<int>& channels) {
  return std::all_of(channels.begin(), channels.end(), [&](int c) { return c < static_cast<int>(colors.size()); });
}

// One to four channels, each within the project. Order is free and repeats are not looked for.
bool ValidChannels(const std::vector<int>& channels, int count) {
  return !channels.empty() && channels.size() <= static_cast<size_t>(kMaxChannels) &&
         std::all_of(channels.begin(), channels.end(), [&](int c) { return c >= 0 && c < count; });
}

// The box the ROI manager holds now: what the user drew or a host set.
ProjectExtractorReader::Region CurrentRegion(const VoxelProject& project) {
  const ROIManager* manager = project.GetROIManager();
  if (manager == nullptr) return {};
  return {manager->GetMin(), manager->GetROIDimensions()};
}

}  // namespace

// Delegates to an empty project first, so that the members are set even when there is no core or
// no voxel project to read. The box is copied here: moving the ROI later does not change an
// existing reader.
ProjectExtractorReader::ProjectExtractorReader(const Core* core)
    : ProjectExtractorReader(ProjectIO::Project(), Region()) {
  const VoxelProject* source = core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
  if (source == nullptr) return;
  *this = ProjectExtractorReader(source->GetProjectFile(), CurrentRegion(*source));
}

ProjectExtractorReader::ProjectExtractorReader(ProjectIO::Project project, const Region& region)
    : m_project(std::move(project)), m_region(region) {
  // Read from m_project, since the parameter has already been moved from.
  m_channelCount = static_cast<int>(m_project.GetChannelCount());
  m_selectedChannelCount = m_channelCount;
  m_voxelSize = m_project.GetVoxelSize();
  m_floatMapping = m_project.GetFloatSampleMapping();
}

// The region's minimum is measured from the volume's centre, so half the volume is added before
// dividing. A volume 50 units wide with voxels of 0.5 and a minimum of -10 gives (25 - 10) / 0.5 =
// voxel 30. Snapping has to come before trunc, which would turn a 29.999998 left by float rounding
// into 29.
glm::ivec3 ProjectExtractorReader::GetOrigin() const {
  const glm::vec3 half = m_project.GetProjectDimensions() / 2.0f;
  const glm::vec3 voxels = (half + m_region.minimum) / m_voxelSize;
  return glm::ivec3(glm::trunc(ProjectIO::SnappedToWholeVoxels(voxels, half / m_voxelSize)));
}

glm::ivec3 ProjectExtractorReader::GetSize() const {
  // The corners came from the volume's centre: their rounding is that of
  // half the volume.
  const glm::vec3 half = m_project.GetProjectDimensions() / 2.0f / m_voxelSize;
  // A partly covered voxel counts as a whole one: 20.4 becomes 21. The snap comes first because
  // ceil would otherwise make 21 of a 20.000002 that is only rounding noise.
  return glm::ivec3(glm::ceil(ProjectIO::SnappedToWholeVoxels(m_region.dimensions / m_voxelSize, half)));
}

int ProjectExtractorReader::GetFrameCount() const { return m_project.GetFrameCount(); }

ProjectIO::DataType ProjectExtractorReader::GetDataType() const { return m_project.GetDataType(); }

// Follows the selection; until one is set, it is the project's own count, capped at four.
ProjectIO::Channels ProjectExtractorReader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::min(m_selectedChannelCount, kMaxChannels));
}

std::string ProjectExtractorReader::GetVoxelUnit() const { return m_project.GetVoxelUnit(); }

ProjectIO::SampleMapping ProjectExtractorReader::GetStoredSampleMapping() const {
  // Float samples leave in the source's units already.
  if (!m_floatMapping.IsIdentity() || !m_project.Valid()) return {};
  const ProjectIO::SampleMapping mapping = m_project.GetSampleMapping();
  return m_includedChannels.empty() ? mapping : mapping.OfChannels(m_includedChannels);
}

glm::mat4 ProjectExtractorReader::GetNIfTIAffine() {
  glm::mat4 affine = m_project.GetNIfTIAffine();
  if (affine == glm::mat4(0.0f)) return affine;
  // Each column holds one row of the file's affine, its offset last: the
  // region's voxel 0 is the source's voxel at the origin.
  const glm::vec3 origin(GetOrigin());
  // For a row (2, 0, 0, -90) and an origin of (10, 0, 0), the offset becomes -90 + 2 * 10 = -70.
  // The dot product keeps this right for rotated axes too.
  for (int row = 0; row < 3; ++row) affine[row][3] += glm::dot(glm::vec3(affine[row]), origin);
  return affine;
}

glm::vec4 ProjectExtractorReader::GetDCMBiasAndScale() { return m_project.GetDCMBiasAndScale(); }

std::string ProjectExtractorReader::GetWindowString() const {
  return KeptChannelsText(m_project.GetWindowDefaults(), 2, m_channelCount, m_includedChannels);
}

std::vector<glm::dvec2> ProjectExtractorReader::GetFloatDisplayRanges() const {
  // The project's window is of its mapped samples; the region's conversion
  // maps the region's source values afresh, so the window goes over in them.
  std::vector<glm::vec2> fractions;
  if (m_floatMapping.IsIdentity() || !DisplayWindow::ParseFractions(m_project.GetWindowDefaults(), fractions)) {
    return {};
  }
  std::vector<int> kept = m_includedChannels;
  for (int c = 0; kept.empty() && c < m_channelCount; ++c) kept.push_back(c);
  std::vector<glm::dvec2> ranges;
  for (int channel : kept) {
    // A single pair serves whichever channel is asked for; otherwise pairs are indexed by the
    // project's channel number, not by the position in the selection. One missing pair empties the
    // whole result rather than leaving a gap. Where a mapping takes 0 to 1 linearly onto -1000 to
    // 3000, the window 0.25 to 0.5 becomes 0 to 1000.
    const size_t pair = fractions.size() == 1 ? 0 : static_cast<size_t>(channel);
    if (pair >= fractions.size()) return {};
    ranges.emplace_back(m_floatMapping.ToSource(fractions[pair].x, channel),
                        m_floatMapping.ToSource(fractions[pair].y, channel));
  }
  return ranges;
}

std::string ProjectExtractorReader::GetContrastString() const {
  return KeptChannelsText(m_project.GetContrastDefaults(), 1, m_channelCount, m_includedChannels);
}

IReader::OpticalModel ProjectExtractorReader::GetDefaultOpticalModel() const {
  switch (m_project.GetOpticalModel()) {
    case ProjectIO::OpticalModel::kAbsorption: return ABSORPTION;
    case ProjectIO::OpticalModel::kMaximumProjection: return MIP;
    default: return DEFAULT;
  }
}

// A refused list, an empty one included, leaves the earlier selection in force, so a selection can
// be replaced but not cleared.
void ProjectExtractorReader::SetIncludedChannels(const std::vector<int>& channels) {
  if (!ValidChannels(channels, m_channelCount)) {
    LOG_WARNING("Extracting a region: the channel selection names a channel the project does not have");
    return;
  }
  m_includedChannels = channels;
  m_selectedChannelCount = static_cast<int>(channels.size());
}

// The offset counts from the region's corner in full-resolution voxels: with the origin at x = 30,
// offset 8 reads from voxel 38. A failed read is reported through Refuse and returns the invalid
// raster.
Raster ProjectExtractorReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (!m_project.Valid()) return Raster();
  std::string error;
  Raster block = GetCustomBlockOrError(m_project, frame, m_project.GetPyramidHeight(),
                                       glm::vec3(GetOrigin() + offset), glm::vec3(size), error);
  if (!block.Valid()) {
    Refuse(m_project.GetPathToVqgFile().string() + ": " + error);
    return block;
  }
  // Float samples stored mapped onto 0 to 1 go out in the source's units,
  // which the region's own conversion maps again and keeps.
  if (!m_floatMapping.IsIdentity()) {
    // Has to run before channels are extracted: ToSource takes the project's channel number, and
    // channel 2 extracted alone would be channel 0 of its raster.
    block = FloatSampleMapper::MapSamples(block, [this](float stored, int channel) {
      return static_cast<float>(m_floatMapping.ToSource(stored, channel));
    });
  }
  const std::vector<int>& selection = m_includedChannels;
  // A selection as long as the project's channel list returns the block in stored order, whatever
  // order it was given in. A shorter one is combined in its own order, so {2, 0} puts channel 2
  // first.
  if (selection.empty() || static_cast<int>(selection.size()) == m_channelCount || !block.Valid()) return block;
  std::vector<Raster> channels;
  for (int channel : selection) channels.push_back(block.ExtractChannel(channel));
  switch (channels.size()) {
    case 1:
      return channels[0];
    case 2:
      return Raster::Combine(channels[0], channels[1]);
    case 3:
      return Raster::Combine(channels[0], channels[1], channels[2]);
    default:
      // Four channels exactly: an empty selection has returned above, and SetIncludedChannels
      // admits no more than four.
      return Raster::Combine(channels[0], channels[1], channels[2], channels[3]);
  }
}

// Drops one leading character per preset: 0 gives "colorSwitch::", 2 gives "lorSwitch::", and 13
// or more gives an empty string; negative presets count as 0. Stored colours are found under these
// exact keys, so readers and writers have to build them here.
std::string ProjectExtractorReader::ColorSwitchKey(int preset) {
  const std::string key = "colorSwitch::";
  return key.substr(std::min(static_cast<size_t>(std::max(preset, 0)), key.size()));
}

// Channel k of the target takes the look of source channel channels[k]. The list is validated here
// because CopyColors indexes with it unchecked.
bool ProjectExtractorReader::CopyColorsToROIProject(VoxelProject* source, ProjectIO::Project target, int preset,
                                                    const std::vector<int>& channels) {
  if (source == nullptr || source->GetRenderSchemes() == nullptr) return false;
  const ProjectIO::Project file = source->GetProjectFile();
  if (!ValidChannels(channels, static_cast<int>(file.GetChannelCount()))) {
    LOG_WARNING("Copying colours to a region's project: the channel list names a channel the source lacks");
    return false;
  }
  const RenderSchemes::Render* render = source->GetRenderSchemes()->GetCurrentRender();
  const ProjectIO::DBAccessor sourceDb = file.GetDBAccessor();
  ProjectIO::DBAccessor targetDb = target.GetDBAccessor();
  // Without a current render the settings map is empty, so only the colours are copied.
  CopyColors(sourceDb, targetDb, preset, render != nullptr ? render->GetName() : std::string(),
             render != nullptr ? render->ToMap() : std::map<std::string, std::string>(), channels);
  // A look never saved stores no colours: the region takes those shown.
  const std::string colorKey = ColorSwitchKey(preset);
  // The same test as in CopyColors, negated: the colour list is written either there or here, not
  // in both.
  if (!CoversChannels(sourceDb.GetIntList(sourceDb.GetCurrentExperiment() + "::" + colorKey), channels)) {
    std::vector<int32_t> shown;
    for (int channel : channels) shown.push_back(source->GetColorIdForChannel(channel));
    targetDb.PutIntList(targetDb.GetCurrentExperiment() + "::" + colorKey, shown);
  }
  return true;
}

// Expects a non-empty list without negative channels, as channels[0] is read and the entries serve
// as indices.
void ProjectExtractorReader::CopyColors(const ProjectIO::DBAccessor& source, ProjectIO::DBAccessor& target,
                                        int preset, const std::string& renderName,
                                        const std::map<std::string, std::string>& settings,
                                        const std::vector<int>& channels) {
  const std::string colorKey = ColorSwitchKey(preset);
  const std::vector<int32_t> colors = source.GetIntList(source.GetCurrentExperiment() + "::" + colorKey);
  // A stored list too short for the kept channels is not guessed at.
  if (CoversChannels(colors, channels)) {
    std::vector<int32_t> kept;
    for (int channel : channels) kept.push_back(colors[static_cast<size_t>(channel)]);
    target.PutIntList(target.GetCurrentExperiment() + "::" + colorKey, kept);
  }

  // Preset 0 has no number in its key: "::renders::" against "::renders2::" for preset 2.
  const std::string prefix = target.GetCurrentExperiment() + "::renders" + (preset > 0 ? std::to_string(preset) : "") +
                             "::" + renderName + "::";
  const auto store = [&](const std::string& name, const std::string& value) { target.PutRecord(prefix + name, value); };
  const auto partsOf = [&](const char* name) {
    const auto found = settings.find(name);
    return found != settings.end() ? SplitAtSpaces(found->second) : std::vector<std::string>();
  };
  for (const auto& [name, value] : settings) {
    const std::vector<std::string> parts = SplitAtSpaces(value);
    // Three or four parts are taken as the mark of a per-channel value, whatever the setting's
    // name; others are not copied.
    if (parts.size() < 3 || parts.size() > 4) continue;
    const auto within = [&](int c) { return c < static_cast<int>(parts.size()); };
    if (channels.size() > 1) {
      if (!std::all_of(channels.begin(), channels.end(), within)) continue;
      // Starting from a copy keeps the part count. With channels {2, 0}, "a b c d" becomes "c a c
      // d": the places past the kept channels hold their old values.
      std::vector<std::string> moved = parts;
      for (size_t k = 0; k < channels.size() && k < parts.size(); ++k) moved[k] = parts[static_cast<size_t>(channels[k])];
      store(name, Join(moved));
      continue;
    }
    // For one kept channel the per-channel settings turn into their single-channel counterparts; a
    // setting matching none of the names below is not stored.
    const auto c = static_cast<size_t>(channels[0]);
    const bool has = within(channels[0]);
    if (name == "u_channelContrasts" && has) {
      store("u_contrast", parts[c]);
    } else if (name == "u_channelThresholdsHigh" && has) {
      // Low and high are joined into one record. For channel 1, lows "0.1 0.2 0.3" and highs "0.7
      // 0.8 0.9" give "0.2 0.8"; without a low value nothing is stored.
      const std::vector<std::string> low = partsOf("u_channelThresholdsLow");
      if (c < low.size()) store("u_threshold", low[c] + " " + parts[c]);
    } else if (name == "u_intensity_rgb") {
      // The fourth channel's brightness is a setting of its own.
      const auto alpha = settings.find("u_intensity_alpha");
      // Channel 3 takes its brightness from the alpha setting alone; a fourth part in the rgb
      // value is not used for it.
      if (c == 3 && alpha != settings.end()) {
        store("u_intensity", alpha->second);
      } else if (c != 3 && has) {
        store("u_intensity", parts[c]);
      }
    }
  }
}

// Each call builds a new reader, with the box the ROI manager holds at that moment.
DataProvider GetProjectExtractorDataProvider(const Core* core) {
  return DataProvider(std::make_shared<ProjectExtractorReader>(core));
}
