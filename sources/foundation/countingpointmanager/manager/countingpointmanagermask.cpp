/*
 * Writes the counting points inside the ROI into a new mask volume with a single compute dispatch.
 * CreateMaskRasterWithPoints filters the points on the CPU, uploads them to a storage buffer and
 * sizes the dispatch from their number. The order matters: the volume is made before its texture
 * is bound, the inputs are set before the dispatch, and the barrier follows it.
 */
#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projects/roimanager.h"
#include "projects/roiproject.h"

namespace {

constexpr uint32_t kMaskInjectionAxis = 512;
constexpr uint32_t kMaskInjectionGroup = 4;
constexpr GLuint kMaskInjectionImageUnit = 2;
constexpr GLuint kMaskInjectionPointBinding = 3;

// Uploads the positions as packed float triples at the point binding; the
// caller deletes the returned buffer.
GLuint UploadMaskInjectionPoints(const std::vector<glm::vec3>& points) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
  // An empty list passes null, since front() on an empty vector is undefined.
  glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(glm::vec3)),
               points.empty() ? nullptr : glm::value_ptr(points.front()), GL_DYNAMIC_READ);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kMaskInjectionPointBinding, buffer);
  return buffer;
}

}  // namespace

std::vector<glm::vec3> CountingPointManager::PointsInside(const std::vector<ColorPoint>& points,
                                                          const glm::vec3& low, const glm::vec3& high) {
  std::vector<glm::vec3> inside;
  for (const ColorPoint& point : points) {
    const glm::vec3& p = point.position;
    // Strict on both sides, unlike the drawing's box test: a point exactly on an ROI face is drawn
    // but not put in the mask.
    if (glm::all(glm::greaterThan(p, low)) && glm::all(glm::lessThan(p, high))) inside.push_back(p);
  }
  return inside;
}

// For 1000 points the first axis is full at 512 and ceil(1000 / 512) = 2 remain, giving (512, 2,
// 1). That is 1024 invocations, so the grid can exceed the point count. No points give (0, 1, 1),
// and more than 512 cubed stay at 512 on each axis.
glm::uvec3 CountingPointManager::MaskInjectionGrid(size_t count) {
  glm::uvec3 grid(kMaskInjectionAxis);
  size_t remaining = count;
  for (int axis = 0; axis < 3; ++axis) {
    if (remaining <= kMaskInjectionAxis) {
      grid[axis] = static_cast<uint32_t>(remaining);
      for (int rest = axis + 1; rest < 3; ++rest) grid[rest] = 1;
      break;
    }
    remaining = (remaining + kMaskInjectionAxis - 1) / kMaskInjectionAxis;
  }
  return grid;
}

void CountingPointManager::CreateMaskRasterWithPoints() {
  // This and the returns below come before CreateMaskVolume, so a call that stops early leaves the
  // present mask and its flag alone.
  if (m_project == nullptr || m_project->GetROIManager() == nullptr || !HasCurrentGLContext()) return;
  RoiProject* const volume = m_project->GetCountingVolume();
  const std::shared_ptr<DenseVoxelRenderer> renderer = volume != nullptr ? volume->GetDVR().lock() : nullptr;
  if (renderer == nullptr) return;
  NQ::Shader* const program = NQ::ShaderManager::GetInstance().GetComputeShader("Inject.cs");
  if (program == nullptr) return;
  const ROIManager& roi = *m_project->GetROIManager();
  const glm::vec3 low = roi.GetMin();
  const glm::vec3 high = roi.GetMax();
  const std::vector<glm::vec3> inside = PointsInside(m_points, low, high);
  const glm::vec3 block(volume->GetProjectFile().GetBlockSize());
  // Block voxel coordinates onto the ROI; the shader maps the other way.
  const glm::mat4 blockToRoi = glm::scale(glm::translate(glm::mat4(1.0f), low), (high - low) / block);
  const glm::mat4 roiToBlock = glm::inverse(blockToRoi);
  const glm::uvec3 grid = MaskInjectionGrid(inside.size());

  renderer->CreateMaskVolume(false);
  // GL_TRUE binds the texture layered, so the shader can write to the whole volume rather than one
  // slice.
  glBindImageTexture(kMaskInjectionImageUnit, renderer->GetMaskVolume().GetTextureID(), 0, GL_TRUE, 0,
                     GL_WRITE_ONLY, GL_R16);
  const GLuint buffer = UploadMaskInjectionPoints(inside);
  program->Use();
  const GLuint count = static_cast<GLuint>(inside.size());
  const int countLocation = program->GetUniformLocation("u_pointCount").location;
  if (countLocation != -1) glUniform1uiv(countLocation, 1, &count);
  const int transformLocation = program->GetUniformLocation("u_iTransform").location;
  if (transformLocation != -1) glUniformMatrix4fv(transformLocation, 1, GL_FALSE, glm::value_ptr(roiToBlock));
  // Rounds up to whole groups: (512, 2, 1) becomes (128, 1, 1). A grid of (0, 1, 1) gives zero
  // groups on x, so nothing is dispatched and the new volume stays empty.
  const glm::uvec3 groups = (grid + glm::uvec3(kMaskInjectionGroup - 1)) / kMaskInjectionGroup;
  glDispatchCompute(groups.x, groups.y, groups.z);
  // Makes the shader's image writes visible to later image accesses and texture updates or
  // readbacks.
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  renderer->SetMaskActive(true);
}
