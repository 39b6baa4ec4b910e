// The spreadsheet file of MaskStatsCalculator: a header line in
// Windows-1252, then one line per mask and timepoint (sorted, masks excluded
// by stereology left out), numbers in their shortest form that reads back
// as the same double ("0.5", "16324.5", "4160257", "inf"), no line end
// after the last value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/voxels/statistics/maskstatscalculator.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

// The voxel unit as Windows-1252 text: "voxels" when none is known, the
// UTF-8 "µm" as its single-byte form.
std::string MaskStatsCsvUnit(const std::string& unit) {
  if (unit.empty() || unit == "??") return "voxels";
  if (unit == "\xCE\xBCm") return "\xB5m";
  return unit;
}

std::string MaskStatsCsvHeader(const std::string& unit, bool timeSeries, int channels) {
  std::string header = timeSeries ? "Timepoint, " : "";
  header += "Mask, Volume(" + unit + "\xB3), Surface Area(" + unit + "\xB2), sphericity, Centroid X(" + unit +
            "), Centroid Y(" + unit + "), Centroid Z(" + unit + ")";
  if (channels == 1) {
    return header + ",Min Intensity,Max Intensity,Sum Intensity,Mean Intensity,Standard Deviation Intensity";
  }
  for (int c = 1; c <= channels; ++c) {
    const std::string name = "Ch. " + std::to_string(c) + " Intensity";
    header += ",Min " + name + ",Max " + name + ",Sum " + name + ",Mean " + name + ",Standard Deviation " + name;
  }
  return header;
}

// A value after its comma. The stream's six significant digits lost the
// units and tens of a sum of intensities or a volume above a million
// ("4.16026e+06"), which a spreadsheet then read as a rounder number.
void WriteMaskStatsValue(std::ostringstream& out, double value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  out << ',' << std::string_view(text, static_cast<size_t>(written.ptr - text));
}

void WriteMaskStatsChannel(std::ostringstream& out, double min, double max, double sum, double mean,
                           double variance) {
  for (const double value : {min, max, sum, mean, std::sqrt(variance)}) WriteMaskStatsValue(out, value);
}

void WriteMaskStatsRow(std::ostringstream& out, const MaskStat& stat, bool timeSeries, const glm::vec3& voxelSize) {
  out << '\n';
  if (timeSeries) out << stat.timepoint << ',';
  out << stat.maskId;
  for (const double value : {stat.voxelVolumes, stat.area, stat.sphericity, stat.centroidX * voxelSize.x,
                             stat.centroidY * voxelSize.y, stat.centroidZ * voxelSize.z}) {
    WriteMaskStatsValue(out, value);
  }
  if (stat.numChannels > 0) WriteMaskStatsChannel(out, stat.minR, stat.maxR, stat.sumR, stat.meanR, stat.varianceR);
  if (stat.numChannels > 1) WriteMaskStatsChannel(out, stat.minG, stat.maxG, stat.sumG, stat.meanG, stat.varianceG);
  if (stat.numChannels > 2) WriteMaskStatsChannel(out, stat.minB, stat.maxB, stat.sumB, stat.meanB, stat.varianceB);
  if (stat.numChannels > 3) WriteMaskStatsChannel(out, stat.minA, stat.maxA, stat.sumA, stat.meanA, stat.varianceA);
}

}  // namespace

bool MaskStatsCalculator::ExportResultsToCSV(const std::string& path) const {
  if (m_results.empty()) {
    LOG_ERROR("The mask statistics were not written to %s: there are no results to write", path.c_str());
    return false;
  }
  const bool timeSeries = m_project.GetFrameCount() > 1;
  std::ostringstream out;
  out << MaskStatsCsvHeader(MaskStatsCsvUnit(m_project.GetVoxelUnit()), timeSeries, m_results.front().numChannels);
  std::vector<MaskStat> sorted = m_results;
  std::stable_sort(sorted.begin(), sorted.end(), [](const MaskStat& a, const MaskStat& b) {
    return a.timepoint != b.timepoint ? a.timepoint < b.timepoint : a.maskId < b.maskId;
  });
  const glm::vec3 voxelSize = m_project.GetVoxelSize();
  for (const MaskStat& stat : sorted) {
    if (!stat.exclude) WriteMaskStatsRow(out, stat, timeSeries, voxelSize);
  }
  // Written beside the file and renamed over it once whole: a failed
  // export leaves the one written before.
  if (CountingExchange::WriteTextFile(path, out.str())) return true;
  LOG_ERROR("Writing the mask statistics into %s failed (%s).", path.c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}
