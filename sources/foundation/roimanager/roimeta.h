#pragma once
// RoiMeta: one stored region of interest as the project database and the
// hosts see it: an id (positive for ROIs the user or the proofreading grid
// saved, negative for temporary ones) and its box. In the stream it is 28
// bytes: int32 id, then the minimum corner x, y, z and the maximum corner
// x, y, z as little-endian float32.
//
// The database's generic record forms (DBAccessor::PutRecord,
// GetRecordsWithPrefix) find Serialise and Deserialise below by
// argument-dependent lookup. A value shorter than 28 bytes throws the
// serialisation error of the first value missing ("IO Error. Failed on
// ReadFloat ..." once the id is read).
//
// A plain value; threads as NQSerialisation.
#include <cstdint>

#include <glm/vec3.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace RoiRecords {

// An axis-aligned box, minimum corner first.
struct aabbf {
  glm::vec3 minimum{0.0f};
  glm::vec3 maximum{0.0f};
};

struct RoiMeta {
  int32_t id = 0;
  aabbf bb;
};

void ReadRoiMeta(const NQ::FileHandle& handle, RoiMeta& meta);
void WriteRoiMeta(const NQ::FileHandle& handle, const RoiMeta& meta);

void Serialise(const NQ::FileHandle& handle, const RoiMeta& meta);
void Deserialise(const NQ::FileHandle& handle, RoiMeta& meta);

}  // namespace RoiRecords
