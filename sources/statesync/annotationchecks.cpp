/*
 * Looks through a list of annotations for the first element that cannot be taken and describes it
 * in words. Each Fault overload supplies a small function that returns a fixed text for a bad
 * element or nullptr for a good one. FirstFault runs it over the list in order, stops at the first
 * text and lets At build a message such as "arrow 2 has a negative id". An empty list has no
 * fault.
 */
#include "statesync/annotationchecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <glm/glm.hpp>

namespace {

// Must stay above the templates: they call it for a plain float, and a template finds such a
// function only if it is declared before it.
bool Finite(float value) { return std::isfinite(value); }

template <int N>
bool Finite(const glm::vec<N, float>& v) {
  for (int i = 0; i < N; ++i) {
    if (!Finite(v[i])) return false;
  }
  return true;
}

template <size_t N>
bool Finite(const std::array<float, N>& values) {
  return std::all_of(values.begin(), values.end(), [](float value) { return Finite(value); });
}

// Zero is a valid size. Infinity would pass the comparison alone, so the finite test is needed as
// well.
bool Size(float value) { return Finite(value) && value >= 0.0f; }

std::string At(const char* what, size_t index, const char* fault) {
  return std::string(what) + " " + std::to_string(index) + " has " + fault;
}

// The first element `fault` names a fault of, as "what index has fault".
template <typename List, typename ElementFault>
std::string FirstFault(const List& list, const char* what, ElementFault fault) {
  // Counts places from 0, not keys: if the first onion series in the map has number 7, a fault in
  // it is reported for "onion series 0".
  size_t index = 0;
  for (const auto& element : list) {
    if (const char* found = fault(element)) return At(what, index, found);
    ++index;
  }
  return {};
}

// The checks run in order, so a label with a bad anchor and a bad scale is reported for its
// anchor.
const char* LabelFault(const glm::vec3& position, const glm::vec3& second, float scale, const std::string& text) {
  if (!Finite(position) || !Finite(second)) return "an anchor that is not a finite number";
  if (!Size(scale)) return "a negative or not finite scale";
  // size() counts bytes, not characters, so a character stored in several bytes uses up several.
  // Exactly 1024 bytes still pass.
  if (text.size() > AnnotationChecks::kMaxLabelTextBytes) return "a text over 1024 bytes";
  return nullptr;
}

}  // namespace

std::string AnnotationChecks::Fault(const std::vector<StateRecords::ColorPoint>& points) {
  // The return type is spelled out because string literals and nullptr would otherwise deduce
  // different types. The same holds for the other functions here with several returns.
  return FirstFault(points, "counting point", [](const StateRecords::ColorPoint& point) -> const char* {
    if (!Finite(point.position)) return "a position that is not a finite number";
    if (point.uniqueID < 0) return "a negative id";
    return nullptr;
  });
}

std::string AnnotationChecks::Fault(const NQSerialisation::CountingPointColorMap& counts) {
  return FirstFault(counts, "counting colour", [](const auto& entry) -> const char* {
    // Tests the mapped count, not the colour; a count of 0 passes.
    return entry.second < 0 ? "a negative count" : nullptr;
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::Arrow>& arrows) {
  return FirstFault(arrows, "arrow", [](const StateRecords::Arrow& arrow) -> const char* {
    // threshold_along has to be finite but, unlike the length and the radii below, may be
    // negative.
    if (!Finite(arrow.a) || !Finite(arrow.b) || !Finite(arrow.threshold_along))
      return "a position that is not a finite number";
    if (!Size(arrow.length) || !Size(arrow.aRadius) || !Size(arrow.bRadius)) return "a negative or not finite size";
    if (arrow.id < 0) return "a negative id";
    return nullptr;
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::Box>& boxes) {
  return FirstFault(boxes, "box", [](const StateRecords::Box& box) -> const char* {
    if (!Finite(box.min) || !Finite(box.max)) return "a corner that is not a finite number";
    // An edge radius of 0 passes.
    if (!Size(box.edgeRadius)) return "a negative or not finite size";
    if (box.id < 0) return "a negative id";
    return nullptr;
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::AngleAnchor>& angles) {
  return FirstFault(angles, "angle", [](const StateRecords::AngleAnchor& angle) -> const char* {
    return Finite(angle.values) ? nullptr : "a value that is not a finite number";
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::LengthMeasurement>& lengths) {
  return FirstFault(lengths, "distance", [](const StateRecords::LengthMeasurement& anchors) -> const char* {
    // One bad anchor refuses the measurement, and the index in the message is that of the
    // measurement, not of the anchor. A measurement without anchors passes, as all_of is true for
    // an empty range.
    const bool finite = std::all_of(anchors.begin(), anchors.end(),
                                    [](const StateRecords::Anchor& anchor) { return Finite(anchor.values); });
    return finite ? nullptr : "a value that is not a finite number";
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::PlacedLabelInfo>& labels) {
  return FirstFault(labels, "label", [](const StateRecords::PlacedLabelInfo& label) {
    // This kind is checked with one anchor, so its position fills both places of the shared check.
    return LabelFault(label.position, label.position, label.scale, label.text);
  });
}

std::string AnnotationChecks::Fault(const std::vector<StateRecords::PlacedLeaderLabelInfo>& labels) {
  return FirstFault(labels, "label", [](const StateRecords::PlacedLeaderLabelInfo& label) {
    return LabelFault(label.position, label.secondPosition, label.scale, label.text);
  });
}

std::string AnnotationChecks::Fault(const NQSerialisation::MultiTrackingSeries& series) {
  return FirstFault(series, "onion series", [](const auto& entry) -> const char* {
    // The series number is tested before its frames. A fault in a frame is reported with the place
    // of its series, without naming the frame, and a series without frames passes.
    if (entry.first < 0) return "a negative number";
    for (const auto& [frame, position] : entry.second.framePositions) {
      if (frame < 0) return "a negative frame";
      if (!Finite(position)) return "a position that is not a finite number";
    }
    return nullptr;
  });
}

std::string AnnotationChecks::Fault(const NQSerialisation::SurfaceTagOpacities& opacities) {
  return FirstFault(opacities, "tag opacity", [](const auto& entry) -> const char* {
    // Both limits are allowed. NaN fails the comparisons and so gets the fault text without a
    // separate finite test.
    return entry.second >= 0.0f && entry.second <= 1.0f ? nullptr : "a value outside 0 to 1";
  });
}
