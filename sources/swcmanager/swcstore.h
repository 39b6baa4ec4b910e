#pragma once
// SWCStore: a project's skeleton as its metadata database keeps it, under
// experiment keys of the accessor's current experiment:
//   "swcVertices::<id>"                a vertex record in voxel units
//   "edge::<parent>-<child>"           an edge record
//   "sectionMapping::<id>-<section>"   a section record
//   "vertex::<any>"                    older vertex records in the skeleton
//                                      frame, migrated once by Load
// and the project key "voxelSize" (default (1, 1, 1)). Stored positions are
// voxels about the volume centre; the skeleton frame multiplies them by the
// voxel size per axis (in double) and radii by the mean voxel size (in
// float). Vertices given to and returned by the store are in the skeleton
// frame; the store converts on every write and read.
//
// A stored value shorter than its record is skipped with a warning naming
// its key, as is a vertex key whose id is not a decimal number: one damaged
// record must not close the project. Older imports may have stored the
// vertex -1 (the tools' mark for no vertex) and edges naming vertices the
// skeleton lacks: Load leaves those out, with one warning, and keeps their
// records as they are. A store without a database reads
// nothing and writes nothing; write results are not reported. Thread: the
// caller's; the database serialises its own access.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatabatch.h"
#include "swcmanager/swcgraph.h"
#include "swcmanager/swcrecords.h"

class SWCStore {
 public:
  struct Skeleton {
    // In ascending id order, `visited` false.
    std::vector<SWCP::Vertex> vertices;
    // In key order.
    std::vector<SWCP::Edge> edges;
    std::vector<SWCP::SectionMapping> sections;
  };

  SWCStore() = default;
  explicit SWCStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  // Migrates any "vertex::" records (then deletes their keys), then reads
  // every skeleton record; every edge returned joins two vertices returned.
  Skeleton Load();
  void StoreVertex(const SWCP::Vertex& vertex);
  void StoreEdge(const SWCP::Edge& edge);
  void DeleteVertex(int64_t id);
  void DeleteEdge(int64_t parent, int64_t child);

  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // The imports: records written as given (positions already in voxels
  // about the volume centre), the removal of every vertex and edge record
  // (section records stay) and the database they go to.
  void StoreVoxelVertex(const SWCP::Vertex& voxelVertex) { PutVoxelVertex(voxelVertex); }
  void StoreSection(const SWCP::SectionMapping& mapping);
  void DeleteSkeleton();
  ProjectIO::DBAccessor GetDB() const { return m_db; }
  // The writes made while it lives go in one atomic write at its Commit.
  ProjectIO::MetadataBatch StartBatch() { return ProjectIO::MetadataBatch(m_db); }

 private:
  void MigrateOlderVertices(const glm::vec3& voxelSize);
  std::vector<SWCP::Vertex> LoadVertices(const glm::vec3& voxelSize) const;
  static void LeaveOutUnusable(Skeleton& skeleton);
  void PutVoxelVertex(const SWCP::Vertex& voxelVertex);

  ProjectIO::DBAccessor m_db;
};
