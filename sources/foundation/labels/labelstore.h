#pragma once
// LabelStore: the label texts and placed labels of one project as its
// metadata database keeps them, under experiment keys of the accessor's
// current experiment:
//   "labels::<time stamp>[<text>]"                  string: a label text
//   "labelInstancesScaledLeadEnabled::<placed key>" placed-label record
//   "labelInstancesScaled::<placed key>"            scaled legacy record
//   "labelInstances::<legacy key>"                  legacy record
// (keys and records: LabelRecords) and the project key "voxelSize"
// (default (1, 1, 1)). Time stamps are UTC "%Y-%m-%dT%TZ", so texts list in
// the order they were added and, within one second, in byte order.
//
// Placed labels given to and returned by the store are in project units
// (voxels times the voxel size); the records hold voxels. A key that would
// reach the accessor's key limit is never cut short where it would meet
// another: a text too long to stand whole in its key (after the time
// stamp, or before a placed label's coordinates) is keyed by as much of it
// as fits, then "#" and the first 16 hexadecimal digits of its SHA-256, so
// that it is kept and two such texts keep apart. Damaged records are left
// out with a warning. The store rule is the caller's.
//
// Thread: the caller's.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/labels/labelrecords.h"
#include "projectfileio/dbaccessor.h"

class LabelStore {
 public:
  using IsAvailable = std::function<bool(const std::string&)>;

  LabelStore() = default;
  explicit LabelStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // The stored label texts in key order.
  std::vector<std::string> LoadTexts() const;
  // Stores each text that is not stored yet, byte for byte, under the
  // current time; returns how many were stored.
  int StoreNewTexts(const std::vector<std::string>& texts);

  // Converts both legacy kinds of the available texts into placed-label
  // records (the oldest kind at scale 0.0005) and deletes the legacy keys,
  // deletes every record whose text is not available, and returns the
  // placed labels in key order.
  std::vector<StateRecords::PlacedLeaderLabelInfo> LoadPlacedLabels(const IsAvailable& isAvailable);

  // Stores the label under its placed-label key; false (warned) when the
  // experiment's name leaves no room for one.
  bool StorePlaced(const StateRecords::PlacedLeaderLabelInfo& label);
  // Deletes the record of the text at that first anchor and scale.
  void DeletePlaced(const std::string& text, const glm::vec3& position, float scale);
  // The record of `label` before its first anchor moved from `oldPosition`
  // replaced by its present one, in one atomic write: false (logged) when
  // the disk did not take it, and the record under the old anchor stays.
  bool MovePlaced(const StateRecords::PlacedLeaderLabelInfo& label, const glm::vec3& oldPosition);
  // Deletes every placed-label record; the legacy ones stay.
  void ClearPlaced();

  // The scale given to labels of the oldest stored kind.
  static constexpr float kLegacyLabelScale = 0.0005f;

 private:
  // False when the experiment key of `name` would reach the accessor's
  // key limit.
  bool FitsKeyLimit(const std::string& name) const;
  // The experiment key names of a text stored now and of a placed label;
  // empty (warned) when the experiment's name leaves no room for any.
  std::string NewTextName(const std::string& text) const;
  std::string PlacedName(const std::string& text, const glm::vec3& storedPosition, float scale) const;
  // `head` + `text` + `tail`, or with `text` cut and followed by its digest
  // when that would reach the key limit.
  std::string FittedName(const std::string& head, const std::string& text, const std::string& tail) const;
  void DeleteStoredPlaced(const std::string& text, const glm::vec3& storedPosition, float scale);
  void MigrateLegacyLabels(const IsAvailable& isAvailable);
  void MigrateScaledLabels(const IsAvailable& isAvailable);

  ProjectIO::DBAccessor m_db;
};
