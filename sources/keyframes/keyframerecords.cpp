/*
 * Converts key-frame maps to and from their stored bytes. One writer and one reader template
 * handle the count, times and holds, and take a function for the value, so the camera and
 * world-state tracks share the same framing and checks. Reading has two stages: the whole record
 * is parsed and its structure checked, then values that cannot be used are replaced. A structural
 * error therefore throws before any value is repaired or logged.
 */
#include "keyframes/keyframerecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "keyframes/keyframefinitevalues.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"

namespace {

using NQSerialisation::Serialiser;

// Value cannot be deduced from a nested Map type, so callers name it, while the type of writeValue
// is deduced. The order time, value, hold must stay the same as in ReadKeyFrameRecord.
template <typename Value, typename WriteValue>
NQ::FileHandle WriteKeyFrameRecord(const typename KeyFrameList<Value>::Map& keyFrames, WriteValue writeValue) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  Serialiser s = Serialiser::ForWriting(file);
  NQSerialisation::WriteInt(s, static_cast<int32_t>(keyFrames.size()));
  for (const auto& [time, entry] : keyFrames) {
    NQSerialisation::WriteInt(s, time);
    writeValue(s, entry.value);
    NQSerialisation::WriteInt(s, entry.hold);
  }
  return file;
}

template <typename Value, typename ReadValue>
typename KeyFrameList<Value>::Map ReadKeyFrameRecord(const std::string& bytes, ReadValue readValue) {
  NQ::FileHandle file(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size()));
  Serialiser s = Serialiser::ForReading(file);
  typename KeyFrameList<Value>::Map keyFrames;
  int32_t count = 0;
  NQSerialisation::ReadInt(s, count);
  // A count of 0 is valid and gives an empty map, provided no bytes follow it.
  if (count < 0) throw std::runtime_error("the record counts " + std::to_string(count) + " key frames");
  for (int32_t i = 0; i < count; ++i) {
    int32_t time = 0;
    typename KeyFrameList<Value>::Entry entry;
    NQSerialisation::ReadInt(s, time);
    readValue(s, entry.value);
    NQSerialisation::ReadInt(s, entry.hold);
    // The span is checked before the entry is stored; one bad entry rejects the whole record,
    // including the good entries before it.
    if (!KeyFrameList<Value>::IsOnTimeline(time, entry.hold)) {
      throw std::runtime_error(DescribeKeyFrameOffTimeline(time, entry.hold));
    }
    // Two entries with the same time leave one in the map, the later, so the map can be smaller
    // than the count.
    keyFrames[time] = std::move(entry);
  }
  // Bytes past the counted entries are entries a lying count leaves out:
  // taking the rest would store the track without them at the next change.
  if (const uint64_t left = NQSerialisation::RemainingBytes(s); left > 0) {
    // For example, a count of 2 in front of three camera entries of 4 + 64 + 4 = 72 bytes leaves
    // 72 bytes and is refused.
    throw std::runtime_error("the record holds more than its count of " + std::to_string(count) +
                             " key frames: " + std::to_string(left) + " bytes are left over");
  }
  return keyFrames;
}

// The 16 floats in their stored order.
std::array<float, 16> KeyTransformFloats(const KeyTransform& value) {
  // This order is the file layout. ReadKeyTransformFloats lists the same fields by address, so a
  // change to one list must be made in the other or stored poses load into the wrong fields.
  return {value.position.x,  value.position.y,  value.position.z,  value.rotation.x,
          value.rotation.y,  value.rotation.z,  value.rotation.w,  value.scale,
          value.position2.x, value.position2.y, value.position2.z, value.rotation2.x,
          value.rotation2.y, value.rotation2.z, value.rotation2.w, value.scale2};
}

void WriteKeyTransformFloats(Serialiser& s, const KeyTransform& value) {
  for (const float f : KeyTransformFloats(value)) NQSerialisation::WriteFloat(s, f);
}

void ReadKeyTransformFloats(Serialiser& s, KeyTransform& value) {
  float* fields[] = {&value.position.x,  &value.position.y,  &value.position.z,  &value.rotation.x,
                     &value.rotation.y,  &value.rotation.z,  &value.rotation.w,  &value.scale,
                     &value.position2.x, &value.position2.y, &value.position2.z, &value.rotation2.x,
                     &value.rotation2.y, &value.rotation2.z, &value.rotation2.w, &value.scale2};
  for (float* field : fields) NQSerialisation::ReadFloat(s, *field);
}

bool IsFinite(const KeyTransform& value) {
  const std::array<float, 16> floats = KeyTransformFloats(value);
  return std::all_of(floats.begin(), floats.end(), [](float f) { return std::isfinite(f); });
}

// Applying a pose reads its rotation as a unit quaternion, as the spline
// leaves its own results.
glm::quat UnitRotation(const glm::quat& rotation) {
  // A rotation of (x 0, y 0, z 0, w 2) has length 2 and becomes w 1; length 0 cannot be divided by
  // and gives the identity.
  const float length = glm::length(rotation);
  return length > 0.0f ? rotation / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// A stored pose as it can be applied: one holding a value that is not a
// finite number becomes the default pose (logged), the others get unit
// rotations.
void MakeApplicable(int32_t time, KeyTransform& value) {
  // This test comes before the scaling because a NaN or infinite component would spread through
  // the division. One bad float out of the 16 discards the whole pose, both halves of it.
  if (!IsFinite(value)) {
    Log(1, "The key frame at %d ms holds values that are not finite numbers; it takes the default pose.", time);
    value = KeyTransform();
    return;
  }
  value.rotation = UnitRotation(value.rotation);
  value.rotation2 = UnitRotation(value.rotation2);
}

// Has the signature ReadKeyFrameRecord expects of a value reader, and puts the state at its
// defaults before the record is read over it.
void ReadFreshWorldState(Serialiser& s, StateSync::WorldState& state) {
  state.ResetToDefaults();
  NQSerialisation::ReadWorldState(s, state);
}

}  // namespace

std::string DescribeKeyFrameOffTimeline(int32_t time, int32_t hold) {
  return "a key frame at " + std::to_string(time) + " ms holding " + std::to_string(hold) +
         " ms lies outside the timeline (0 to " + std::to_string(CameraKeyFrames::kLatestTime) + " ms)";
}

NQ::FileHandle WriteCameraKeyFrames(const CameraKeyFrames::Map& keyFrames) {
  return WriteKeyFrameRecord<KeyTransform>(keyFrames, WriteKeyTransformFloats);
}

CameraKeyFrames::Map ReadCameraKeyFrames(const std::string& bytes) {
  // Works on the finished map, so of entries sharing a time only the one kept is checked and
  // logged.
  CameraKeyFrames::Map keyFrames = ReadKeyFrameRecord<KeyTransform>(bytes, ReadKeyTransformFloats);
  for (auto& [time, entry] : keyFrames) MakeApplicable(time, entry.value);
  return keyFrames;
}

NQ::FileHandle WriteWorldStateKeyFrames(const WorldStateKeyFrames::Map& keyFrames) {
  return WriteKeyFrameRecord<StateSync::WorldState>(keyFrames, NQSerialisation::WriteWorldState);
}

WorldStateKeyFrames::Map ReadWorldStateKeyFrames(const std::string& bytes) {
  WorldStateKeyFrames::Map keyFrames = ReadKeyFrameRecord<StateSync::WorldState>(bytes, ReadFreshWorldState);
  for (auto& [time, entry] : keyFrames) {
    // The returned names serve as the flag too: an empty list means that nothing was reset and
    // nothing needs logging.
    const std::vector<std::string> reset = ResetKeyFrameValuesNotFinite(entry.value);
    if (reset.empty()) continue;
    std::string names;
    // The separator goes in front of each name but the first, so "a" and "b" give "a, b".
    for (const std::string& name : reset) names += (names.empty() ? "" : ", ") + name;
    Log(1, "The key frame at %d ms holds values that are not finite numbers (%s); they take their defaults.", time,
        names.c_str());
  }
  return keyFrames;
}
