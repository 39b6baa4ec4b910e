#pragma once
// DecorationStore: the arrows and boxes of one project as its metadata
// database keeps them, under experiment keys of the accessor's current
// experiment:
//   "m_arrow_count", "m_box_count"       int32, made minus deleted
//   "m_next_arrow_id", "m_next_box_id"   int32, the id the next one gets
//   "arrowDecorations::<id>"             Arrow record (88 bytes), voxel units
//   "boxDecorations::<id>"               Box record (72 bytes), voxel units
//   "arrows::<any>", "boxes::<any>"      legacy records in project units,
//                                        converted once by the migrations
// and the project key "voxelSize" (default (1, 1, 1)). Positions given to
// and returned by the store are in project units; the store divides on
// every write and multiplies on every read (the fourth components 1).
//
// A stored record that does not decode is left out with a warning, and a
// counter shorter than four bytes reads 0: one damaged value must not close
// the project.
// A store without a database reads nothing and writes nothing. The store
// rule (demo mode, rooms) is the caller's. Thread: the caller's.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

namespace StateRecords {
// The database records of the decorations, found by argument-dependent
// lookup from the accessor's record operations: the world state's layout.
void Serialise(const NQ::FileHandle& handle, const Arrow& arrow);
void Deserialise(const NQ::FileHandle& handle, Arrow& arrow);
void Serialise(const NQ::FileHandle& handle, const Box& box);
void Deserialise(const NQ::FileHandle& handle, Box& box);
}  // namespace StateRecords

class DecorationStore {
 public:
  struct Counters {
    int32_t arrowCount = 0;
    int32_t boxCount = 0;
    int32_t nextArrowId = 0;
    int32_t nextBoxId = 0;
  };

  DecorationStore() = default;
  explicit DecorationStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  Counters LoadCounters() const;
  void StoreArrowCounters(int32_t count, int32_t nextId);
  void StoreBoxCounters(int32_t count, int32_t nextId);

  // The legacy records, when there are any, become current ones under
  // their ids (positions divided by the voxel size, lengths as stored) and
  // every legacy key goes. Without legacy records nothing is written.
  void MigrateLegacyArrows();
  void MigrateLegacyBoxes();

  // In key order (byte-wise: id 10 before id 2), unmarked, in project
  // units; an arrow's length is recomputed from the scaled points.
  std::vector<StateRecords::Arrow> LoadArrows() const;
  std::vector<StateRecords::Box> LoadBoxes() const;

  // Stores one decoration given in project units under its id; an arrow's
  // length is recomputed from the voxel points.
  void StoreArrow(const StateRecords::Arrow& arrow);
  void StoreBox(const StateRecords::Box& box);
  void DeleteArrow(int32_t id);
  void DeleteBox(int32_t id);
  void DeleteAllArrows();
  void DeleteAllBoxes();

  static std::string ArrowName(int32_t id);
  static std::string BoxName(int32_t id);

 private:
  ProjectIO::DBAccessor m_db;
};
