#pragma once
// DisplayWindow: the text in which a reader hands over the display window
// its source stored (IReader::GetWindowString) and a project keeps it
// ("defaultWindow", ProjectIO::Project::ApplyWindowDefaults): pairs of
// numbers, lower and upper bound, one pair per channel or one for all,
// separated by blanks. Each bound is a position on the transfer function's
// logarithmic scale, ln(e^-4 + (1 - e^-4) f) for the fraction f of the
// data type's full range, so 0 maps to -4 and the full range to 0.
//
// Pure functions, any thread.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "projectfileio/floatsamplemapping.h"

namespace DisplayWindow {

// The full range of a sample type, the value its largest sample stands
// for: 255, 65535, 2^32 - 1, and 1 for floating-point samples.
double FullRange(ProjectIO::DataType type);

// The logarithmic position of `value` in a range of `largest` (value and
// largest in the data's own units; largest above 0).
double LogPosition(double value, double largest);
// One pair, each bound written with "%f".
std::string Text(double lower, double upper, double largest);
// The pair of a sample range from `lower` to `upper` as the source gives
// it, stored `offset` higher (signed samples shifted to unsigned order) in
// samples of `type`, each bound clamped to the type's full range. Empty
// when the bounds are not finite or do not rise.
std::string SampleRangeText(double lower, double upper, double offset, ProjectIO::DataType type);
// A float source's display range from `lower` to `upper` in its own values
// (IReader::GetFloatDisplayRanges): that one pair when both are finite and
// rise, none otherwise.
std::vector<glm::dvec2> FloatRange(double lower, double upper);
// The window of `channels` channels of float samples mapped onto 0 to 1 by
// `mapping`, from the source's display `ranges` in its own values (one per
// channel, or one for all): each bound mapped as a sample is, clamped to 0
// to 1. Empty when there is no range for every channel or a mapped one
// does not rise.
std::string MappedFloatRangesText(const std::vector<glm::dvec2>& ranges, const ProjectIO::FloatSampleMapping& mapping,
                                  int channels);
// The numbers of a window or contrast text, in order. False, `values`
// empty, for a text holding no number or a word that is not a whole
// finite number.
bool ParseNumbers(const std::string& text, std::vector<double>& values);
// The pairs of a window text as fractions of the full range (each clamped
// to 0..1). False, `fractions` empty, for a text that is not whole pairs
// of finite numbers, holds no pair or a pair whose lower bound is not
// below its upper one.
bool ParseFractions(const std::string& text, std::vector<glm::vec2>& fractions);

}  // namespace DisplayWindow
