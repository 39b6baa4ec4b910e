#pragma once
// RoiRecordStore: the ROI records of one project's metadata database, all
// keys of the accessor's current experiment:
//   "roiMeta::<id>"  RoiMeta whose box is divided by the project's voxel
//                    size (voxel units);
//   "roiMin::<id>", "roiMax::<id>"  vec3 corners as given (bounding-box
//                    space, undivided);
//   "roiMask::<id>"  the ROI's mask raster, written elsewhere and deleted
//                    here with its ROI;
// and, under the plain key shared by every experiment, "voxelSize" (vec3,
// (1, 1, 1) when missing).
// In memory a box lives in the project's bounding-box space: Load
// multiplies by the voxel size what SaveMeta divided.
//
// A damaged "roiMeta::" value (short, or a box that is not finite) does
// not stop Load: it is logged with its key and left out, and its id is
// still reported so that no new ROI takes its key.
//
// Threads: as DBAccessor (the ROI manager calls it on the render thread).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/roimanager/roimeta.h"
#include "projectfileio/dbaccessor.h"

class RoiRecordStore {
 public:
  struct Loaded {
    // Readable records, boxes in bounding-box space, in key order.
    std::vector<RoiRecords::RoiMeta> entries;
    // The ids of every key under the prefix, readable or not.
    std::vector<int32_t> ids;
  };

  RoiRecordStore() = default;
  explicit RoiRecordStore(ProjectIO::DBAccessor accessor) : m_accessor(std::move(accessor)) {}

  Loaded Load() const;
  glm::vec3 GetVoxelSize() const;
  // "roiMeta::<id>" := the record divided by the voxel size.
  void SaveMeta(const RoiRecords::RoiMeta& meta);
  // "roiMin::<id>" and "roiMax::<id>" := the corners as given.
  void SaveCorners(int32_t id, const glm::vec3& minimum, const glm::vec3& maximum);
  // True when both corners of ROI `id` are stored: the box its masks and
  // statistics cover. Every ROI the project keeps has them, a temporary
  // one (a negative id) and one made in demo mode included.
  bool HasBox(int32_t id) const;
  // Deletes "roiMask::<id>" and, unless `keepRecord`, the record with its
  // corners.
  void Erase(int32_t id, bool keepRecord);

  const ProjectIO::DBAccessor& GetAccessor() const { return m_accessor; }

 private:
  static std::string IdKey(const char* prefix, int32_t id);
  std::string FullKey(const std::string& name) const;

  ProjectIO::DBAccessor m_accessor;
};
