/*
 * Stores and loads a mesh record: the entry points wrap the file handle, then run the record's
 * writer or reader on it.
 */
#include "nqframework/nqrecords/meshdatarecord.h"

#include "nqframework/nqrecords/recordarchive.h"

namespace NQSerialisation {

template <class Archive, RecordOf<MeshDataRecord> R>
void TransferFields(Archive& archive, R& record) {
  // The argument order is the stored order. Moving, adding or removing a field makes records
  // already stored read into the wrong members.
  archive(record.vertexData, record.vertexByteCount, record.vertexStride, record.indexData,
          record.indexByteCount, record.indexSize, record.bounds);
}

void WriteMeshDataRecord(Serialiser& s, const MeshDataRecord& record) { WriteFields(s, record); }

void ReadMeshDataRecord(Serialiser& s, MeshDataRecord& record) { ReadFields(s, record); }

void Serialise(const NQ::FileHandle& handle, const MeshDataRecord& record) {
  SerialiseWith(handle, record, WriteMeshDataRecord);
}

void Deserialise(const NQ::FileHandle& handle, MeshDataRecord& record) {
  DeserialiseWith(handle, record, ReadMeshDataRecord);
}

}  // namespace NQSerialisation
