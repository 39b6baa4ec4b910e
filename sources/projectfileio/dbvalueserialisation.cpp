/*
 * Each pair of overloads passes the handle and the value to SerialiseWith or DeserialiseWith,
 * together with the function that encodes or decodes that type. Treatment of the handle thus lies
 * in those two helpers and only the encoding is chosen here. Lists of int32 and vec4 combine
 * WriteList or ReadList with an item function, while vec3 and string lists have a list function of
 * their own. Both halves of a pair must name matching functions, or a stored value would be
 * decoded in another layout than it was written in.
 */
#include "projectfileio/dbvalueserialisation.h"

namespace NQSerialisation {

void Serialise(const NQ::FileHandle& handle, const glm::vec3& value) {
  SerialiseWith(handle, value, WriteVec3);
}
void Deserialise(const NQ::FileHandle& handle, glm::vec3& value) {
  DeserialiseWith(handle, value, ReadVec3);
}
void Serialise(const NQ::FileHandle& handle, const glm::ivec4& value) {
  SerialiseWith(handle, value, WriteIVec4);
}
void Deserialise(const NQ::FileHandle& handle, glm::ivec4& value) {
  DeserialiseWith(handle, value, ReadIVec4);
}
void Serialise(const NQ::FileHandle& handle, uint64_t value) {
  SerialiseWith(handle, value, WriteUInt64);
}
void Deserialise(const NQ::FileHandle& handle, uint64_t& value) {
  DeserialiseWith(handle, value, ReadUInt64);
}

void Serialise(const NQ::FileHandle& handle, const std::vector<int32_t>& value) {
  SerialiseWith(handle, value, [](Serialiser& s, const std::vector<int32_t>& list) {
    WriteList(s, list, WriteInt);
  });
}
void Deserialise(const NQ::FileHandle& handle, std::vector<int32_t>& value) {
  DeserialiseWith(handle, value, [](Serialiser& s, std::vector<int32_t>& list) {
    // The item size has to agree with the item function beside it: 4 bytes for an int32 here, 16
    // for the vec4 list below.
    ReadList(s, list, sizeof(int32_t), ReadInt);
  });
}

void Serialise(const NQ::FileHandle& handle, const std::vector<glm::vec4>& value) {
  SerialiseWith(handle, value, [](Serialiser& s, const std::vector<glm::vec4>& list) {
    WriteList(s, list, WriteVec4);
  });
}
void Deserialise(const NQ::FileHandle& handle, std::vector<glm::vec4>& value) {
  DeserialiseWith(handle, value, [](Serialiser& s, std::vector<glm::vec4>& list) {
    ReadList(s, list, sizeof(glm::vec4), ReadVec4);
  });
}

void Serialise(const NQ::FileHandle& handle, const std::vector<glm::vec3>& value) {
  SerialiseWith(handle, value, WriteVec3List);
}
void Deserialise(const NQ::FileHandle& handle, std::vector<glm::vec3>& value) {
  DeserialiseWith(handle, value, ReadVec3List);
}

void Serialise(const NQ::FileHandle& handle, const std::vector<std::string>& value) {
  SerialiseWith(handle, value, WriteStringList);
}
void Deserialise(const NQ::FileHandle& handle, std::vector<std::string>& value) {
  DeserialiseWith(handle, value, ReadStringList);
}

}  // namespace NQSerialisation
