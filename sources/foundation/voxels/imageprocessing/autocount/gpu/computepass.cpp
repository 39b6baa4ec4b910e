/*
 * Wraps one compute program for the length of a filter step. Construction looks the program up and
 * makes it current, the setters fill its uniforms, and Dispatch runs it over a number of work
 * groups. The static helpers need no pass object: they size the groups, create and bind textures
 * and copy results back. The glUniform calls act on whichever program is current, so finish with
 * one pass before constructing another for a different program.
 */
#include "foundation/voxels/imageprocessing/autocount/gpu/computepass.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"

ComputePass::ComputePass(const std::string& file) {
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetComputeShader(file);
  // A missing or unlinked program leaves m_program null, which Location and Dispatch test, so
  // callers need no check of their own.
  if (program == nullptr || !program->IsLinked()) return;
  m_program = program;
  m_program->Use();
}

int32_t ComputePass::Location(const char* name) const {
  // GL uses -1 for a uniform it can't find, so the setters handle a missing program and a missing
  // uniform by the same test.
  return m_program == nullptr ? -1 : m_program->GetUniformLocation(name).location;
}

void ComputePass::SetInt(const char* name, int32_t value) const {
  const int32_t at = Location(name);
  if (at != -1) glUniform1iv(at, 1, &value);
}

void ComputePass::SetUInt(const char* name, uint32_t value) const {
  const int32_t at = Location(name);
  if (at != -1) glUniform1uiv(at, 1, &value);
}

void ComputePass::SetFloat(const char* name, float value) const {
  const int32_t at = Location(name);
  if (at != -1) glUniform1fv(at, 1, &value);
}

void ComputePass::SetIVec3(const char* name, const glm::ivec3& value) const {
  const int32_t at = Location(name);
  if (at != -1) glUniform3iv(at, 1, glm::value_ptr(value));
}

void ComputePass::SetVec3(const char* name, const glm::vec3& value) const {
  const int32_t at = Location(name);
  if (at != -1) glUniform3fv(at, 1, glm::value_ptr(value));
}

void ComputePass::SetMat4(const char* name, const glm::mat4& value) const {
  const int32_t at = Location(name);
  // GL_FALSE means no transpose: glm already stores matrices column by column, as GL expects.
  if (at != -1) glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(value));
}

void ComputePass::Dispatch(const glm::ivec3& groups) const {
  if (m_program == nullptr) return;
  glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
}

// Adding 3 before the integer division rounds up: a side of 9 gives 12 / 4 = 3 groups, a side of 8
// gives 2.
glm::ivec3 ComputePass::GroupsCovering(const glm::ivec3& size) { return (size + 3) / 4; }

glm::ivec3 ComputePass::CountingGroupsCovering(const glm::ivec3& size) {
  const glm::ivec3 group(8, 4, 2);
  // A size of (9, 4, 3) becomes (16, 7, 4) / (8, 4, 2) = (2, 1, 2) groups.
  return (size + group - 1) / group;
}

std::shared_ptr<VolumeTexture> ComputePass::MakeZeroTexture(Raster::DataType type, const glm::ivec3& size) {
  auto texture = std::make_shared<VolumeTexture>();
  texture->Create();
  texture->Upload(Raster::ConstructEmpty(type, size));
  return texture;
}

void ComputePass::BindImage(uint32_t unit, const VolumeTexture& texture, uint32_t access, uint32_t format) {
  glBindImageTexture(unit, texture.GetTextureID(), 0, GL_TRUE, 0, access, format);
}

// The raster must already have its full size, because its length limits what GL may write.
void ComputePass::ReadBack(const VolumeTexture& texture, uint32_t format, uint32_t type, Raster& raster) {
  glGetTextureImage(texture.GetTextureID(), 0, format, type, static_cast<GLsizei>(raster.GetLength()),
                    raster.GetData());
}
