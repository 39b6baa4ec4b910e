#pragma once
// One stored surface mesh: the value of a "meshes::" key in the project
// database, or the whole contents of a mesh file. The buffers arrive
// already compressed (one LZ4 block each, made by the mesh store); this
// record only carries them.
// Stored fields, in order: vertexData (char list), vertexByteCount,
// vertexStride, indexData (char list), indexByteCount, indexSize (int32
// each), bounds (minimum x, y, z, then maximum x, y, z as floats).
// Threads: a plain value; its records follow NQSerialisation.
#include <cstdint>
#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"

struct MeshDataRecord {
  std::vector<char> vertexData;  // the vertex buffer, one LZ4 block
  int32_t vertexByteCount = 0;   // bytes of the vertex buffer before compression
  int32_t vertexStride = 0;      // 4-byte values per vertex
  std::vector<char> indexData;   // the index buffer, one LZ4 block
  int32_t indexByteCount = 0;    // bytes of the index buffer before compression
  int32_t indexSize = 2;         // bytes per index: 4 above 65535 vertices, else 2
  NQSerialisation::Box bounds{glm::vec3(0.0f), glm::vec3(0.0f)};  // of the transformed vertices
};

namespace NQSerialisation {

void WriteMeshDataRecord(Serialiser& s, const MeshDataRecord& record);
void ReadMeshDataRecord(Serialiser& s, MeshDataRecord& record);
void Serialise(const NQ::FileHandle& handle, const MeshDataRecord& record);
void Deserialise(const NQ::FileHandle& handle, MeshDataRecord& record);

}  // namespace NQSerialisation
