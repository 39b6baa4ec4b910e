/*
 * Stores and loads a mesh texture record through a file handle, with one field list shared by
 * writing and reading.
 */
#include "nqframework/nqrecords/meshtexturerecord.h"

#include "nqframework/nqrecords/recordarchive.h"

namespace NQSerialisation {

template <class Archive, RecordOf<MeshTextureRecord> R>
void TransferFields(Archive& archive, R& record) {
  // This order is the file format. packedData travels as plain bytes here; its inner lengths are
  // neither read nor checked.
  archive(record.dataType, record.size, record.packedData, record.colours);
}

void WriteMeshTextureRecord(Serialiser& s, const MeshTextureRecord& record) {
  WriteFields(s, record);
}

void ReadMeshTextureRecord(Serialiser& s, MeshTextureRecord& record) { ReadFields(s, record); }

void Serialise(const NQ::FileHandle& handle, const MeshTextureRecord& record) {
  SerialiseWith(handle, record, WriteMeshTextureRecord);
}

void Deserialise(const NQ::FileHandle& handle, MeshTextureRecord& record) {
  DeserialiseWith(handle, record, ReadMeshTextureRecord);
}

}  // namespace NQSerialisation
