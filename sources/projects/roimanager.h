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
// The project it acts on is the Core's attached project for the attached
// project's manager, else the Core's main project as a volume project;
// without a Core or such a project the box is only stored.
//
// Ownership: the project owns it (BaseProject::GetROIManager); the Core is
// borrowed. Thread: render thread.
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "projects/boundingbox.h"

class Core;
class VoxelProject;

class ROIManager {
 public:
  ROIManager(Core* core, bool isAttached) : m_core(core), m_isAttached(isAttached) {}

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
  VoxelProject* Project() const;

  Core* m_core;
  bool m_isAttached;
  glm::vec3 m_min{0.0f};
  glm::vec3 m_max{0.0f};
  glm::vec3 m_dimensions{0.0f};
  bool m_showRoi = false;
  int m_maskDilateChannel = 0;
  glm::ivec2 m_colocChannels{0, 0};
  std::pair<bool, bool> m_areMenusDirty{true, true};
};
