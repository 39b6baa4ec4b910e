/*
 * Stores a mesh texture record, its data type, three size components, packed bytes and colours,
 * and restores it in the same order. A field moved on one side alone would shift everything read
 * after it.
 */
#include "nqframework/meshtexturerecord.h"

namespace NQSerialisation {

namespace {

// Adapters that give the byte functions the per-element signature the list functions are called
// with.
void WriteSignedByte(Serialiser& s, const int8_t& value) { WriteByte(s, value); }
void ReadSignedByte(Serialiser& s, int8_t& value) { ReadByte(s, value); }

}  // namespace

void WriteMeshTextureRecord(Serialiser& s, const MeshTextureRecord& record) {
  WriteInt(s, record.dataType);
  WriteInt(s, record.size.x);
  WriteInt(s, record.size.y);
  WriteInt(s, record.size.z);
  WriteList(s, record.packedData, WriteSignedByte);
  WriteVec3List(s, record.colours);
}

void ReadMeshTextureRecord(Serialiser& s, MeshTextureRecord& record) {
  ReadInt(s, record.dataType);
  ReadInt(s, record.size.x);
  ReadInt(s, record.size.y);
  ReadInt(s, record.size.z);
  ReadList(s, record.packedData, 1, ReadSignedByte);
  ReadVec3List(s, record.colours);
}

void Serialise(const NQ::FileHandle& handle, const MeshTextureRecord& record) {
  SerialiseWith(handle, record, WriteMeshTextureRecord);
}

void Deserialise(const NQ::FileHandle& handle, MeshTextureRecord& record) {
  DeserialiseWith(handle, record, ReadMeshTextureRecord);
}

}  // namespace NQSerialisation
