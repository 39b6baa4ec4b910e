#pragma once
// ROIManager: the region of interest (ROI) of one opened project, the box
// that limits the volume's rendering, and the channels the mask tools and
// analysis passes work on. Stored ROIs, mask ids and colours and the box's
// handles are not kept here yet.
//
// Space: the project's bounding box (its transformation's GetBoundingBox),
// centred on the volume, one unit per unit of the voxel size. The box is
// kept clamped into the bounding box.
//
// The project it acts on is the volume project that owns it
// (BaseProject::GetROIManager) and lends it itself as a RoiProject; without
// one the box is only stored. Thread: render thread.
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "projects/boundingbox.h"

class RoiProject;

class ROIManager {
 public:
  explicit ROIManager(RoiProject* project) : m_project(project) {}

  // The box spanned by corners `a` and `b` in any order (component-wise
  // minimum and maximum), each clamped into the project's bounding box;
  // then SetShowRoi(show).
  void SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show = true);
  glm::vec3 GetMin() const { return m_min; }
  glm::vec3 GetMax() const { return m_max; }
  // |maximum - minimum| per axis.
  glm::vec3 GetROIDimensions() const { return m_dimensions; }

  // Showing limits the project's volume rendering to the box (the octree's
  // traversal, the renderer's ROI transform and the render's "ROI" option);
  // hiding gives the renderer the whole volume again.
  void SetShowRoi(bool show);
  bool GetShowRoi() const { return m_showRoi; }
  // The box as 0 to 1 of the project's bounding box per axis; the whole
  // volume while the project has no transformation.
  BoundingBox GetNormalizedRoiForMarchingCubes() const;

  // The channel whose values limit where a mask dilation grows.
  void SetMaskDilateChannel(int channel) { m_maskDilateChannel = channel; }
  int GetMaskDilateChannel() const { return m_maskDilateChannel; }
  // The two channels the colocalisation compares. `component` 0 or 1 names
  // the first or the second; any other component is ignored.
  void SetColocChannels(int component, int channel);
  glm::ivec2 GetColocChannels() const { return m_colocChannels; }

  // Whether the ROI menus (the tool's two panels) must be rebuilt.
  void SetAreMenusDirty(bool first, bool second) { m_areMenusDirty = {first, second}; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }

 private:
  RoiProject* m_project;
  glm::vec3 m_min{0.0f};
  glm::vec3 m_max{0.0f};
  glm::vec3 m_dimensions{0.0f};
  bool m_showRoi = false;
  int m_maskDilateChannel = 0;
  glm::ivec2 m_colocChannels{0, 0};
  std::pair<bool, bool> m_areMenusDirty{true, true};
};
