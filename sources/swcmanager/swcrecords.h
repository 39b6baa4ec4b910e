#pragma once
// The skeleton's database records, little-endian, packed, no length
// prefix, found by argument-dependent lookup from the accessor's record
// operations:
//   vertex (41 bytes): int64 id, double x, y, z, float radius, byte visited
//                      (0 or 1), int32 type
//   edge (16 bytes):   int64 idParent, int64 idChild
//   section (12 bytes): int64 vertex id, int32 section number
// A value shorter than its record makes the read throw the serialisation
// error. Stateless; any thread.
#include <cstdint>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "swcmanager/swcgraph.h"

namespace SWCP {

constexpr int kVertexRecordBytes = 41;
constexpr int kEdgeRecordBytes = 16;
constexpr int kSectionRecordBytes = 12;

// The NEURON section an imported vertex came from.
struct SectionMapping {
  int64_t vertexId = 0;
  int32_t section = 0;
};

void Serialise(const NQ::FileHandle& handle, const Vertex& vertex);
void Deserialise(const NQ::FileHandle& handle, Vertex& vertex);
void Serialise(const NQ::FileHandle& handle, const Edge& edge);
void Deserialise(const NQ::FileHandle& handle, Edge& edge);
void Serialise(const NQ::FileHandle& handle, const SectionMapping& mapping);
void Deserialise(const NQ::FileHandle& handle, SectionMapping& mapping);

}  // namespace SWCP
