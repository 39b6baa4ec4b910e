#pragma once
// AnnotationChecks: why a list of shared annotations (or the surfaces' tag
// opacities) that arrives as a state item cannot be taken, or an empty text
// when it can. Each user sends the whole list, so one bad element refuses
// the item and the list stays as it was: a coordinate, size, length or
// angle that is not a finite number, a negative size, a negative id, series
// number, frame or count, a label text longer than any project can store
// (1024 bytes: a label's text is part of its database key), or an opacity
// outside 0 to 1. The text names the first fault and where.
//
// Stateless; any thread.
#include <array>
#include <string>
#include <vector>

#include "nqframework/nqrecords/staterecords.h"

class AnnotationChecks {
 public:
  static constexpr size_t kMaxLabelTextBytes = 1024;

  static std::string Fault(const std::vector<StateRecords::ColorPoint>& points);
  static std::string Fault(const NQSerialisation::CountingPointColorMap& counts);
  static std::string Fault(const std::vector<StateRecords::Arrow>& arrows);
  static std::string Fault(const std::vector<StateRecords::Box>& boxes);
  static std::string Fault(const std::vector<StateRecords::AngleAnchor>& angles);
  static std::string Fault(const std::vector<StateRecords::LengthMeasurement>& lengths);
  static std::string Fault(const std::vector<StateRecords::PlacedLabelInfo>& labels);
  static std::string Fault(const std::vector<StateRecords::PlacedLeaderLabelInfo>& labels);
  static std::string Fault(const NQSerialisation::MultiTrackingSeries& series);
  static std::string Fault(const NQSerialisation::SurfaceTagOpacities& opacities);
};
