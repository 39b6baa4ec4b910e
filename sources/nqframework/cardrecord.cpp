/*
 * Writes and reads one card as a flat run of fields without names or tags, so each reader must
 * take the fields in exactly the order its writer put them. The record has a first part that is
 * always there and a second one whose presence the reader works out from m_hasPose, the bytes left
 * and m_has_2. Serialise and Deserialise run the same two functions on a file handle.
 */
#include "nqframework/cardrecord.h"

namespace NQSerialisation {

namespace {

void WritePose(Serialiser& s, const glm::vec3& position, const glm::quat& rotation,
               const glm::vec3& scale) {
  WriteVec3(s, position);
  WriteQuat(s, rotation);
  WriteVec3(s, scale);
}

void ReadPose(Serialiser& s, glm::vec3& position, glm::quat& rotation, glm::vec3& scale) {
  ReadVec3(s, position);
  ReadQuat(s, rotation);
  ReadVec3(s, scale);
}

}  // namespace

// The components go out one by one with w last, while the glm::quat constructor used for the
// defaults in CardRecord takes w first.
void WriteQuat(Serialiser& s, const glm::quat& value) {
  WriteFloat(s, value.x);
  WriteFloat(s, value.y);
  WriteFloat(s, value.z);
  WriteFloat(s, value.w);
}

void ReadQuat(Serialiser& s, glm::quat& value) {
  ReadFloat(s, value.x);
  ReadFloat(s, value.y);
  ReadFloat(s, value.z);
  ReadFloat(s, value.w);
}

void WriteCardRecord(Serialiser& s, const CardRecord& card) {
  WriteVec3(s, card.m_user_position);
  WriteQuat(s, card.m_user_rotation);
  WritePose(s, card.m_scene_position, card.m_scene_rotation, card.m_scene_scale);
  // The order of this list is the stored order; ReadCardRecord repeats it and both must change
  // together.
  for (const std::string* text :
       {&card.m_title, &card.m_description, &card.m_projectName, &card.m_shaderSettings,
        &card.m_imageFilename, &card.m_imageDataFull, &card.m_imageDataThumbnail}) {
    WriteString(s, *text);
  }
  WriteInt(s, card.m_currentFrame);
  WriteBool(s, card.m_hasPose);
  // A card without a pose ends here, which gives it the same length as a record from before the
  // second block.
  if (!card.m_hasPose) return;
  WriteBool(s, card.m_has_2);
  WritePose(s, card.m_position_2, card.m_rotation_2, card.m_scale_2);
  WriteString(s, card.m_shaderSettings_2);
  WriteString(s, card.m_projectName_2);
}

void ReadCardRecord(Serialiser& s, CardRecord& card) {
  ReadVec3(s, card.m_user_position);
  ReadQuat(s, card.m_user_rotation);
  ReadPose(s, card.m_scene_position, card.m_scene_rotation, card.m_scene_scale);
  for (std::string* text :
       {&card.m_title, &card.m_description, &card.m_projectName, &card.m_shaderSettings,
        &card.m_imageFilename, &card.m_imageDataFull, &card.m_imageDataThumbnail}) {
    ReadString(s, *text);
  }
  ReadInt(s, card.m_currentFrame);
  ReadBool(s, card.m_hasPose);
  // The end of the data is what marks a missing second block, so a card must be the last thing in
  // its stream: bytes following it would be read as m_has_2. On this return m_has_2 keeps the
  // value the target came with.
  if (RemainingBytes(s) == 0) return;
  ReadBool(s, card.m_has_2);
  // The writer stores the second block even when m_has_2 is false; those bytes are then left
  // unread.
  if (!card.m_has_2) return;
  ReadPose(s, card.m_position_2, card.m_rotation_2, card.m_scale_2);
  ReadString(s, card.m_shaderSettings_2);
  ReadString(s, card.m_projectName_2);
}

void Serialise(const NQ::FileHandle& handle, const CardRecord& card) {
  SerialiseWith(handle, card, WriteCardRecord);
}

void Deserialise(const NQ::FileHandle& handle, CardRecord& card) {
  DeserialiseWith(handle, card, ReadCardRecord);
}

}  // namespace NQSerialisation
