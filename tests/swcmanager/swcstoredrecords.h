#pragma once
// Skeleton records put straight into a project database, under the keys
// the skeleton store reads, for tests that start from a stored skeleton.
#include <cstdint>
#include <string>

#include "projectfileio/dbaccessor.h"
#include "swcmanager/swcrecords.h"

namespace testing_support {

inline void PutSWCVertex(ProjectIO::DBAccessor& db, const SWCP::Vertex& voxelVertex) {
  db.PutExperimentRecord("swcVertices::" + std::to_string(voxelVertex.id), voxelVertex);
}

inline void PutSWCEdge(ProjectIO::DBAccessor& db, int64_t parent, int64_t child) {
  db.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child), SWCP::Edge(parent, child));
}

}  // namespace testing_support
