/*
 * Converts an ROI's id and box to and from their stored bytes. The reader and the writer walk the
 * same fields in the same order and must change together, because nothing in the stream names a
 * field.
 */
#include "foundation/roimanager/roimeta.h"

#include "nqframework/nqrecords/nqserialisation.h"

namespace RoiRecords {

// Fills the record value by value, so a read that throws part way leaves the earlier fields
// already overwritten.
void ReadRoiMeta(const NQ::FileHandle& handle, RoiMeta& meta) {
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(handle);
  NQSerialisation::ReadInt(s, meta.id);
  for (glm::vec3* corner : {&meta.bb.minimum, &meta.bb.maximum}) {
    for (int axis = 0; axis < 3; ++axis) NQSerialisation::ReadFloat(s, (*corner)[axis]);
  }
}

void WriteRoiMeta(const NQ::FileHandle& handle, const RoiMeta& meta) {
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(handle);
  NQSerialisation::WriteInt(s, meta.id);
  for (const glm::vec3* corner : {&meta.bb.minimum, &meta.bb.maximum}) {
    for (int axis = 0; axis < 3; ++axis) NQSerialisation::WriteFloat(s, (*corner)[axis]);
  }
}

void Serialise(const NQ::FileHandle& handle, const RoiMeta& meta) { WriteRoiMeta(handle, meta); }

void Deserialise(const NQ::FileHandle& handle, RoiMeta& meta) { ReadRoiMeta(handle, meta); }

}  // namespace RoiRecords
