/*
 * Stores a mesh data record as a fixed sequence of fields and restores it. Reading must take the
 * fields in the order writing puts them, so a change to one function needs the same change in the
 * other. The handle overloads only pair a record with its field function.
 */
#include "nqframework/meshdatarecord.h"

namespace NQSerialisation {

void WriteMeshDataRecord(Serialiser& s, const MeshDataRecord& record) {
  WriteCharList(s, record.vertexData);
  WriteInt(s, record.vertexByteCount);
  WriteInt(s, record.vertexStride);
  WriteCharList(s, record.indexData);
  WriteInt(s, record.indexByteCount);
  WriteInt(s, record.indexSize);
  WriteBox(s, record.bounds);
}

void ReadMeshDataRecord(Serialiser& s, MeshDataRecord& record) {
  ReadCharList(s, record.vertexData);
  ReadInt(s, record.vertexByteCount);
  ReadInt(s, record.vertexStride);
  ReadCharList(s, record.indexData);
  ReadInt(s, record.indexByteCount);
  ReadInt(s, record.indexSize);
  ReadBox(s, record.bounds);
}

void Serialise(const NQ::FileHandle& handle, const MeshDataRecord& record) {
  SerialiseWith(handle, record, WriteMeshDataRecord);
}

void Deserialise(const NQ::FileHandle& handle, MeshDataRecord& record) {
  DeserialiseWith(handle, record, ReadMeshDataRecord);
}

}  // namespace NQSerialisation
