#pragma once
// LabelRecords: the stored forms of placed labels and the keys they are
// stored under.
//
// Records (little-endian, no padding; a string is an int32 byte count and
// the bytes):
//   placed label (PlacedLeaderLabelInfo)  int32 version, vec3 position,
//                                         string text, float scale,
//                                         vec3 secondPosition: 36 + n bytes
//   scaled legacy (PlacedLabelInfo)       vec3 position, string text,
//                                         float scale: 20 + n bytes
//   legacy (LegacyLabel)                  vec3 position, string text:
//                                         16 + n bytes
// A record that ends early throws the serialisation error.
//
// The placed-label key of a label is its text followed by X "_" Y "_" Z
// "_scale:" S, each number printf "%f" of the float widened to double; the
// legacy key is the text followed by X "_" Y "_" Z. The coordinates are the
// stored (voxel) ones.
#include <string>

#include <glm/vec3.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqrecords/staterecordtypes.h"

namespace StateRecords {

// A label of the oldest stored kind: no scale, no second anchor.
struct LegacyLabel {
  glm::vec3 position{0.0f};
  std::string text;
};

// The database records of the labels, found by argument-dependent lookup
// from the accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const PlacedLeaderLabelInfo& label);
void Deserialise(const NQ::FileHandle& handle, PlacedLeaderLabelInfo& label);
void Serialise(const NQ::FileHandle& handle, const PlacedLabelInfo& label);
void Deserialise(const NQ::FileHandle& handle, PlacedLabelInfo& label);
void Serialise(const NQ::FileHandle& handle, const LegacyLabel& label);
void Deserialise(const NQ::FileHandle& handle, LegacyLabel& label);

}  // namespace StateRecords

class LabelRecords {
 public:
  // The version of every label this program makes.
  static constexpr int32_t kCurrentVersion = 3;

  // True when any component of the second anchor differs from the first
  // (exact float comparison).
  static bool IsLeader(const StateRecords::PlacedLeaderLabelInfo& label);
  // The current form of an older label: version 3, second anchor on the first.
  static StateRecords::PlacedLeaderLabelInfo FromPlain(const glm::vec3& position, const std::string& text,
                                                       float scale);
  static std::string PlacedKey(const std::string& text, const glm::vec3& storedPosition, float scale);
  static std::string LegacyKey(const std::string& text, const glm::vec3& storedPosition);
};
