// CountingPointManager's mask raster: the counted points inside the ROI
// written as mask id 1 into the dense renderer's mask volume, in one pass
// of "Inject.cs".
#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/computepass.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr uint32_t kInjectMaskImageUnit = 2;
constexpr uint32_t kInjectPointBinding = 3;
// The buffer holds tightly packed float triples.
static_assert(sizeof(glm::vec3) == 12);

// Maps the ROI's box onto a grid of `block` voxels; the shader gets the
// inverse, from positions to that grid.
glm::mat4 InjectBlockToRoi(const glm::vec3& low, const glm::vec3& high, const glm::ivec3& block) {
  return glm::translate(glm::mat4(1.0f), low) * glm::scale(glm::mat4(1.0f), (high - low) / glm::vec3(block));
}

}  // namespace

glm::ivec3 CountingPointManager::MaskInjectionGrid(uint64_t count) {
  glm::ivec3 grid(kMaskInjectionAxis);
  for (int axis = 0; axis < 3; ++axis) {
    if (count <= kMaskInjectionAxis) {
      grid[axis] = static_cast<int>(count);
      for (int rest = axis + 1; rest < 3; ++rest) grid[rest] = 1;
      break;
    }
    count = (count + kMaskInjectionAxis - 1) / kMaskInjectionAxis;
  }
  return grid;
}

std::vector<glm::vec3> CountingPointManager::PointsInside(const glm::vec3& low, const glm::vec3& high) const {
  std::vector<glm::vec3> inside;
  for (const ColorPoint& point : m_points) {
    const glm::vec3& p = point.position;
    if (glm::all(glm::lessThan(low, p)) && glm::all(glm::lessThan(p, high))) inside.push_back(p);
  }
  return inside;
}

void CountingPointManager::CreateMaskRasterWithPoints(VoxelProject& project) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
  const ROIManager* roi = project.GetROIManager();
  if (renderer == nullptr || roi == nullptr) return;
  const glm::ivec3 block = project.GetProjectFile().GetBlockSize();
  const glm::vec3 low = roi->GetMin();
  const glm::vec3 high = roi->GetMax();
  const std::vector<glm::vec3> points = PointsInside(low, high);
  const glm::ivec3 grid = MaskInjectionGrid(points.size());

  renderer->CreateMaskVolume(false);
  const VolumeTexture mask = renderer->GetMaskVolume();
  ComputePass::BindImage(kInjectMaskImageUnit, mask, GL_WRITE_ONLY, GL_R16);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
  glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(glm::vec3)),
               points.empty() ? nullptr : points.data(), GL_DYNAMIC_READ);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kInjectPointBinding, buffer);

  const ComputePass pass("Inject.cs");
  pass.SetUInt("u_pointCount", static_cast<uint32_t>(points.size()));
  pass.SetMat4("u_iTransform", glm::inverse(InjectBlockToRoi(low, high, block)));
  pass.Dispatch(ComputePass::GroupsCovering(grid));
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  renderer->SetMaskActive(true);
}
