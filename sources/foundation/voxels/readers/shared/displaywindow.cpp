/*
 * Converts display windows between sample values and the logarithmic text form. Writing goes
 * through LogPosition and Text, after the bounds are shifted or mapped and clamped; reading goes
 * through ParseNumbers, then FractionOf, which undoes LogPosition for a range of 1. A range that
 * cannot be used becomes an empty result, not an error.
 */
#include "foundation/voxels/readers/shared/displaywindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr double kWindowFloor = 0.01831563888873418;  // e^-4
constexpr double kWindowSpan = 0.9816844;             // 1 - e^-4

double FractionOf(double position) {
  return std::clamp((std::exp(position) - kWindowFloor) / kWindowSpan, 0.0, 1.0);
}

}  // namespace

namespace DisplayWindow {

double FullRange(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return 255.0;
    case ProjectIO::UINT16: return 65535.0;
    case ProjectIO::UINT32: return 4294967295.0;
    default: return 1.0;
  }
}

// The added floor keeps the logarithm finite at 0, which gives -4; half of `largest` gives
// ln(0.50916), about -0.675.
double LogPosition(double value, double largest) { return std::log(value / largest * kWindowSpan + kWindowFloor); }

std::string Text(double lower, double upper, double largest) {
  char text[64];
  std::snprintf(text, sizeof text, "%f %f", LogPosition(lower, largest), LogPosition(upper, largest));
  return text;
}

std::string SampleRangeText(double lower, double upper, double offset, ProjectIO::DataType type) {
  if (!(std::isfinite(lower) && std::isfinite(upper) && lower < upper)) return "";
  const double largest = FullRange(type);
  // The offset comes before the clamp: -100 to 200 stored 32768 higher becomes 32668 to 32968.
  // Clamping can collapse a range, as 300 to 400 in UINT8 samples becomes 255 to 255, so the order
  // is tested again below.
  lower = std::clamp(lower + offset, 0.0, largest), upper = std::clamp(upper + offset, 0.0, largest);
  return lower < upper ? Text(lower, upper, largest) : "";
}

std::vector<glm::dvec2> FloatRange(double lower, double upper) {
  if (!(std::isfinite(lower) && std::isfinite(upper) && lower < upper)) return {};
  return {glm::dvec2(lower, upper)};
}

std::string MappedFloatRangesText(const std::vector<glm::dvec2>& ranges, const ProjectIO::FloatSampleMapping& mapping,
                                  int channels) {
  // A single range serves all channels; otherwise each channel needs its own and extra ranges are
  // ignored. For 3 channels, 2 ranges give "" and 4 use the first three.
  if (ranges.empty() || (ranges.size() != 1 && static_cast<int>(ranges.size()) < channels)) return "";
  std::string text;
  for (int c = 0; c < channels; ++c) {
    const glm::dvec2& range = ranges[ranges.size() == 1 ? 0 : static_cast<size_t>(c)];
    const auto fraction = [&](double bound) {
      return std::clamp((bound - static_cast<double>(mapping.GetLeast()[c])) / mapping.Scale(c), 0.0, 1.0);
    };
    const double lower = fraction(range.x), upper = fraction(range.y);
    // One unusable channel drops the whole text, because pairs are matched to channels by position
    // alone.
    if (!(lower < upper)) return "";
    if (c > 0) text += ' ';
    text += Text(lower, upper, 1.0);
  }
  return text;
}

bool ParseNumbers(const std::string& text, std::vector<double>& values) {
  values.clear();
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // The end pointer catches words read only in part, such as "12px"; the finite test catches
    // "inf", "nan" and overflows such as "1e999", which strtod reads whole.
    if (end != word.c_str() + word.size() || !std::isfinite(value)) {
      values.clear();
      return false;
    }
    values.push_back(value);
  }
  return !values.empty();
}

bool ParseFractions(const std::string& text, std::vector<glm::vec2>& fractions) {
  fractions.clear();
  std::vector<double> values;
  if (!ParseNumbers(text, values) || values.size() % 2 != 0) return false;
  for (size_t i = 0; i < values.size(); i += 2) {
    // Positions are compared before clamping, so the pair 1 and 2 passes and yields two fractions
    // of 1.
    if (!(values[i] < values[i + 1])) {
      fractions.clear();
      return false;
    }
    fractions.emplace_back(static_cast<float>(FractionOf(values[i])), static_cast<float>(FractionOf(values[i + 1])));
  }
  return true;
}

}  // namespace DisplayWindow
