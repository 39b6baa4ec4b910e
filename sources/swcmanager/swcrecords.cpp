/*
 * Writes and reads three kinds of database record field by field through a Serialiser opened on
 * the handle. The calls store nothing but the values, so their order and widths are the format: a
 * Deserialise must mirror its Serialise, and a change to either makes records already stored read
 * wrongly.
 */
#include "swcmanager/swcrecords.h"

#include "nqframework/nqrecords/nqserialisation.h"

namespace SWCP {

using NQSerialisation::Serialiser;

void Serialise(const NQ::FileHandle& handle, const Vertex& vertex) {
  Serialiser s = Serialiser::ForWriting(handle);
  // 8 + 3 * 8 + 4 + 1 + 4 gives the 41 bytes of kVertexRecordBytes, which has to change along with
  // these calls.
  NQSerialisation::WriteInt64(s, vertex.id);
  NQSerialisation::WriteDouble(s, vertex.x);
  NQSerialisation::WriteDouble(s, vertex.y);
  NQSerialisation::WriteDouble(s, vertex.z);
  NQSerialisation::WriteFloat(s, vertex.radius);
  NQSerialisation::WriteByte(s, static_cast<uint8_t>(vertex.visited ? 1 : 0));
  NQSerialisation::WriteInt(s, vertex.type);
}

void Deserialise(const NQ::FileHandle& handle, Vertex& vertex) {
  Serialiser s = Serialiser::ForReading(handle);
  NQSerialisation::ReadInt64(s, vertex.id);
  NQSerialisation::ReadDouble(s, vertex.x);
  NQSerialisation::ReadDouble(s, vertex.y);
  NQSerialisation::ReadDouble(s, vertex.z);
  NQSerialisation::ReadFloat(s, vertex.radius);
  // The record holds the flag as a byte, so it passes through a local; any value but 0 reads as
  // true.
  uint8_t visited = 0;
  NQSerialisation::ReadByte(s, visited);
  vertex.visited = visited != 0;
  NQSerialisation::ReadInt(s, vertex.type);
}

void Serialise(const NQ::FileHandle& handle, const Edge& edge) {
  Serialiser s = Serialiser::ForWriting(handle);
  // Both ids have the same width, so swapping them would keep the size and silently reverse the
  // edge.
  NQSerialisation::WriteInt64(s, edge.idParent);
  NQSerialisation::WriteInt64(s, edge.idChild);
}

void Deserialise(const NQ::FileHandle& handle, Edge& edge) {
  Serialiser s = Serialiser::ForReading(handle);
  NQSerialisation::ReadInt64(s, edge.idParent);
  NQSerialisation::ReadInt64(s, edge.idChild);
}

void Serialise(const NQ::FileHandle& handle, const SectionMapping& mapping) {
  Serialiser s = Serialiser::ForWriting(handle);
  NQSerialisation::WriteInt64(s, mapping.vertexId);
  NQSerialisation::WriteInt(s, mapping.section);
}

void Deserialise(const NQ::FileHandle& handle, SectionMapping& mapping) {
  Serialiser s = Serialiser::ForReading(handle);
  NQSerialisation::ReadInt64(s, mapping.vertexId);
  NQSerialisation::ReadInt(s, mapping.section);
}

}  // namespace SWCP
