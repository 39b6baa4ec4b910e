/*
 * Turns the display histogram of one mask into a row of text and colours scatterplot points by
 * mask id. Row works in bins throughout and converts to the source's units only at the end, with
 * the offset and step from BinUnitsOf. Columns and Row must keep the same order of cells, since
 * nothing but position links a value to its heading.
 */
#include "projects/voxelproject/maskstatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "foundation/voxels/statistics/volumestatistics.h"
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

BinUnits BinUnitsOf(ProjectIO::DataType type, const ProjectIO::SampleMapping& mapping) {
  if (mapping.IsIdentity()) return {};
  double largest = 1.0;
  switch (type) {
    case ProjectIO::UINT8: largest = 255.0; break;
    case ProjectIO::UINT16: largest = 65535.0; break;
    case ProjectIO::UINT32: largest = 4294967295.0; break;
    default: break;
  }
  const double lastBin = VolumeStatistics::kDisplayBins - 1.0;
  BinUnits units;
  for (int c = 0; c < 4; ++c) {
    units.offset[c] = mapping.Offset(c);
    // Bin 0 stands for stored value 0 and the last bin for the largest. With 256 bins, UINT16
    // samples, scale 1 and offset -32768, the step is 65535 / 255 = 257, so bin 255 reads 32767.
    units.step[c] = mapping.Scale(c) * largest / lastBin;
  }
  return units;
}

std::vector<std::string> Row(uint16_t id, float volume, const std::vector<glm::vec4>& histogram,
                             const glm::vec4& averages, double voxels, int channels, const BinUnits& units,
                             const glm::dvec4& valued) {
  // The histogram and the averages hold four components, so a higher count would read past them.
  channels = std::clamp(channels, 0, 4);
  std::vector<std::string> row{std::to_string(id), Format(volume)};
  for (int c = 0; c < channels; ++c) {
    double low = 255.0, high = 0.0, squares = 0.0;
    for (size_t b = 0; b < histogram.size(); ++b) {
      const double bin = static_cast<double>(b);
      if (histogram[b][c] > 0.0f) {
        low = std::min(bin, low);
        high = std::max(bin, high);
      }
      const double offset = bin - averages[c];
      // The bins hold log-scaled shares, which must be made linear before they can weight the
      // squares.
      squares += VolumeStatistics::FromDisplayScale(histogram[b][c]) * offset * offset;
    }
    // The shares give the mean square deviation over the voxels holding a
    // value.
    const double counted = voxels * valued[c];
    // Half the voxels in bin 10 and half in bin 20 give a mean square of 25; with 10 voxels
    // counted the result is sqrt(25 x 10 / 9), about 5.27. The guard keeps the divisor above 0.
    const double deviation = counted > 1.0 ? std::sqrt(squares * counted / (counted - 1.0)) : 0.0;
    const double step = units.step[c];
    // A negative step reverses the order of values: with offset 100 and step -1, bins 10 to 20
    // become a minimum of 80 and a maximum of 90.
    const double least = units.offset[c] + (step < 0.0 ? high : low) * step;
    const double greatest = units.offset[c] + (step < 0.0 ? low : high) * step;
    const double mean = units.offset[c] + averages[c] * step;
    for (double value : {least, greatest, mean * counted, mean, deviation * std::abs(step)})
      row.push_back(Format(value));
  }
  return row;
}

glm::ivec4 MaskPaletteColor(int id) {
  constexpr int kMaskColours = 16;
  // Subtracting 1 before the modulo keeps positive ids off entry 0: id 16 gets entry 16 and id 17
  // entry 1.
  const int index = id <= 0 ? 0 : (id - 1) % kMaskColours + 1;
  return glm::ivec4(glm::ivec3(GetVec3Color(index)), 0);
}

bool ParseMaskLabel(const std::string& label, int& id) {
  try {
    // On failure stoi throws before the assignment, so id keeps its value.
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
  // True means the column matched, even if some keys were skipped.
  return true;
}

}  // namespace MaskStatistics
