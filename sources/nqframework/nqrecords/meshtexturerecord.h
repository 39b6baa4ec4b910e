#pragma once
// One texture image of a mesh material: the value of a "meshMaterials::"
// key in the project database and the contents of a ".mtl" file.
// Stored fields, in order: dataType (int32, a Raster::DataType), size
// (three int32), packedData (list of signed bytes: the material store's
// packing of the image), colours (list of vec3; written empty by the
// material store).
// Threads: a plain value; its records follow NQSerialisation.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqrecords/nqserialisation.h"

struct MeshTextureRecord {
  int32_t dataType = 0;
  glm::ivec3 size{0, 0, 0};
  // int32 compressed length or -1, int32 uncompressed length, then the LZ4
  // block, or the raw bytes when the first length is -1.
  std::vector<int8_t> packedData;
  std::vector<glm::vec3> colours;
};

namespace NQSerialisation {

void WriteMeshTextureRecord(Serialiser& s, const MeshTextureRecord& record);
void ReadMeshTextureRecord(Serialiser& s, MeshTextureRecord& record);
void Serialise(const NQ::FileHandle& handle, const MeshTextureRecord& record);
void Deserialise(const NQ::FileHandle& handle, MeshTextureRecord& record);

}  // namespace NQSerialisation
