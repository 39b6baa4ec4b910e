#pragma once
// Entry points of the serialisation layer for the further value types the
// project database keeps: vec3 (voxel sizes, positions), ivec4, uint64,
// int32, vec3 and vec4 lists, string lists. Same encodings as every record: a
// vector is its components in order, a list an int32 count and its items.
// Declared here, ahead of DBAccessor's generic GetValue and PutValue, which
// find them by ordinary lookup. Stateless; threads as NQSerialisation.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

void Serialise(const NQ::FileHandle& handle, const glm::vec3& value);
void Deserialise(const NQ::FileHandle& handle, glm::vec3& value);
void Serialise(const NQ::FileHandle& handle, const glm::ivec4& value);
void Deserialise(const NQ::FileHandle& handle, glm::ivec4& value);
void Serialise(const NQ::FileHandle& handle, uint64_t value);
void Deserialise(const NQ::FileHandle& handle, uint64_t& value);
void Serialise(const NQ::FileHandle& handle, const std::vector<int32_t>& value);
void Deserialise(const NQ::FileHandle& handle, std::vector<int32_t>& value);
void Serialise(const NQ::FileHandle& handle, const std::vector<glm::vec4>& value);
void Deserialise(const NQ::FileHandle& handle, std::vector<glm::vec4>& value);
void Serialise(const NQ::FileHandle& handle, const std::vector<glm::vec3>& value);
void Deserialise(const NQ::FileHandle& handle, std::vector<glm::vec3>& value);
void Serialise(const NQ::FileHandle& handle, const std::vector<std::string>& value);
void Deserialise(const NQ::FileHandle& handle, std::vector<std::string>& value);

}  // namespace NQSerialisation
