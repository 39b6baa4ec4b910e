#pragma once
// BoxProject: a volume project of a box about the origin (by default
// 100 x 40 x 20) without renderers or file, for the ROI manager's tests:
// the manager reads its placement, volume size and octree driver only.
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projectfileio/project.h"
#include "projects/roiproject.h"
#include "projects/usercoordinateframetransformation.h"

namespace testing_support {

class BoxProject : public RoiProject {
 public:
  explicit BoxProject(const glm::vec3& size = glm::vec3(100, 40, 20)) : m_size(size) {
    m_transformation.SetBoundingBox(BoundingBox{-size / 2.0f, size / 2.0f});
  }
  ITransformation* GetTransformation() const override { return &m_transformation; }
  GeometryRenderer* GetGrFront() const override { return nullptr; }
  const std::string& GetProjectName() const override { return m_name; }
  RenderSchemes* GetRenderSchemes() const override { return nullptr; }
  std::weak_ptr<DenseVoxelRenderer> GetDVR() const override { return m_dvr; }
  // No renderer unless a GL test lends one.
  void SetDVR(std::shared_ptr<DenseVoxelRenderer> renderer) { m_dvr = std::move(renderer); }
  OctreeDriver* GetOctree() override { return &m_octree; }
  ProjectIO::Project GetProjectFile() const override { return {}; }
  glm::vec3 GetStackSize() const override { return m_size; }
  void CreateHistogram() override {}

 private:
  glm::vec3 m_size;
  mutable UserCoordinateFrameTransformation m_transformation;
  std::string m_name;
  OctreeDriver m_octree;
  std::shared_ptr<DenseVoxelRenderer> m_dvr;
};

}  // namespace testing_support
