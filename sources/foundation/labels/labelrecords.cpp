#include "foundation/labels/labelrecords.h"

#include <cstdio>

#include "nqframework/nqrecords/staterecords.h"

namespace NQSerialisation {

template <class Archive, RecordOf<StateRecords::LegacyLabel> L>
constexpr void TransferFields(Archive& archive, L& label) {
  archive(label.position, label.text);
}

}  // namespace NQSerialisation

namespace StateRecords {

void Serialise(const NQ::FileHandle& handle, const PlacedLeaderLabelInfo& label) {
  NQSerialisation::SerialiseWith(handle, label, NQSerialisation::WriteFields<PlacedLeaderLabelInfo>);
}

void Deserialise(const NQ::FileHandle& handle, PlacedLeaderLabelInfo& label) {
  NQSerialisation::DeserialiseWith(handle, label, NQSerialisation::ReadFields<PlacedLeaderLabelInfo>);
}

void Serialise(const NQ::FileHandle& handle, const PlacedLabelInfo& label) {
  NQSerialisation::SerialiseWith(handle, label, NQSerialisation::WriteFields<PlacedLabelInfo>);
}

void Deserialise(const NQ::FileHandle& handle, PlacedLabelInfo& label) {
  NQSerialisation::DeserialiseWith(handle, label, NQSerialisation::ReadFields<PlacedLabelInfo>);
}

void Serialise(const NQ::FileHandle& handle, const LegacyLabel& label) {
  NQSerialisation::SerialiseWith(handle, label, NQSerialisation::WriteFields<LegacyLabel>);
}

void Deserialise(const NQ::FileHandle& handle, LegacyLabel& label) {
  NQSerialisation::DeserialiseWith(handle, label, NQSerialisation::ReadFields<LegacyLabel>);
}

}  // namespace StateRecords

namespace {

std::string LabelCoordinates(const glm::vec3& position) {
  char text[256];
  std::snprintf(text, sizeof text, "%f_%f_%f", static_cast<double>(position.x), static_cast<double>(position.y),
                static_cast<double>(position.z));
  return text;
}

}  // namespace

bool LabelRecords::IsLeader(const StateRecords::PlacedLeaderLabelInfo& label) {
  return label.secondPosition.x != label.position.x || label.secondPosition.y != label.position.y ||
         label.secondPosition.z != label.position.z;
}

StateRecords::PlacedLeaderLabelInfo LabelRecords::FromPlain(const glm::vec3& position, const std::string& text,
                                                            float scale) {
  return {kCurrentVersion, position, text, scale, position};
}

std::string LabelRecords::PlacedKey(const std::string& text, const glm::vec3& storedPosition, float scale) {
  char scaleText[128];
  std::snprintf(scaleText, sizeof scaleText, "_scale:%f", static_cast<double>(scale));
  return text + LabelCoordinates(storedPosition) + scaleText;
}

std::string LabelRecords::LegacyKey(const std::string& text, const glm::vec3& storedPosition) {
  return text + LabelCoordinates(storedPosition);
}
