#include "projects/voxelproject/maskstatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "misc/colorpalette.h"
#include "nqframework/nqbase/nqlog.h"

namespace MaskStatistics {

namespace {

std::string Format(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

}  // namespace

std::vector<std::string> Columns(int channels) {
  static const char* const kSuffixes[] = {" Min Intensity", " Max Intensity", " Sum Intensity", " Mean Intensity",
                                          " Standard Deviation"};
  std::vector<std::string> columns{"Mask ID", "Volume"};
  for (int i = 1; i <= channels; ++i)
    for (const char* suffix : kSuffixes) columns.push_back("Ch. " + std::to_string(i) + suffix);
  return columns;
}

std::vector<std::string> Row(uint16_t id, float volume, const std::vector<glm::vec4>& histogram,
                             const glm::vec4& averages, double roiVolume, int channels) {
  channels = std::clamp(channels, 0, 4);
  double low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0}, sum[4] = {0, 0, 0, 0}, spread[4] = {0, 0, 0, 0};
  for (size_t b = 0; b < histogram.size(); ++b) {
    const double bin = static_cast<double>(b);
    for (int c = 0; c < 4; ++c) {
      const double value = histogram[b][c];
      if (c < channels && value > 0.0) {
        low[c] = std::min(bin, low[c]);
        high[c] = std::max(bin, high[c]);
      }
      sum[c] += bin * value * roiVolume;
    }
  }
  for (size_t b = 0; b < histogram.size(); ++b) {
    for (int c = 0; c < 4; ++c) {
      const double offset = static_cast<double>(b) - averages[c];
      spread[c] += histogram[b][c] * roiVolume * offset * offset * (1.0 / sum[c]);
    }
  }
  std::vector<std::string> row{std::to_string(id), Format(volume)};
  for (int c = 0; c < channels; ++c) {
    // An empty sum makes the spread infinite or not a number: no deviation.
    const bool defined = sum[c] != 0.0 && (spread[c] < 0.0 || spread[c] > 0.0);
    const double deviation = defined ? std::sqrt(spread[c]) : 0.0;
    for (double value : {low[c], high[c], sum[c], static_cast<double>(averages[c]), deviation})
      row.push_back(Format(value));
  }
  return row;
}

glm::ivec4 MaskPaletteColor(int id) {
  constexpr int kMaskColours = 16;
  const int index = id <= 0 ? 0 : (id - 1) % kMaskColours + 1;
  return glm::ivec4(glm::ivec3(GetVec3Color(index)), 0);
}

bool ParseMaskLabel(const std::string& label, int& id) {
  try {
    id = std::stoi(label);
    return true;
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return false;
}

bool ColorPointsByMaskId(const std::string& column, std::vector<MVD::VisualizationPoint>& points) {
  if (column != "Mask ID") return false;
  for (MVD::VisualizationPoint& point : points) {
    int id = 0;
    if (!ParseMaskLabel(point.key, id)) {
      LOG_ERROR("Invalid mask scatterplot point");
      continue;
    }
    point.color = MaskPaletteColor(id);
  }
  return true;
}

}  // namespace MaskStatistics
