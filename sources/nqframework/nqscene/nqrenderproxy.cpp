/*
 * Turns one proxy's state into GL uniforms and a mesh draw. Draw binds the material, sets its
 * samplers, lighting and instance data, then shares UploadTransforms with DrawWithShader, which
 * skips everything tied to the material. Uniform locations come from the shader's standard slots,
 * from lookups by name, or, for sun and sky, from the cache SetMaterial fills. A location of -1
 * means the shader lacks that uniform, and it is skipped.
 */
#include "nqframework/nqscene/nqrenderproxy.h"

#include <epoxy/gl.h>

#include <cmath>
#include <random>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqimesh.h"

namespace NQ {

namespace {

constexpr float kGamma = 2.2f;

glm::vec4 ToLinear(const glm::vec4& sRGB) {
  // An sRGB channel of 0.5 becomes about 0.218; alpha is passed through unchanged.
  return {std::pow(sRGB.r, kGamma), std::pow(sRGB.g, kGamma), std::pow(sRGB.b, kGamma), sRGB.a};
}

// Shaders use it to dither; 0..32767 over 65535 keeps it in 0..0.5.
float NextRandom() {
  // One generator serves all proxies and is default-seeded, so each run of the program draws the
  // same sequence.
  static std::minstd_rand generator;
  static std::uniform_int_distribution<int> draw(0, 32767);
  return static_cast<float>(draw(generator)) / 65535.0f;
}

void SetInt(const Shader* shader, const char* name, int value) {
  const GLint location = shader->GetUniformLocation(name).location;
  if (location != -1) glUniform1i(location, value);
}

}  // namespace

// One identity matrix and one white colour let a new proxy be drawn before any setter is called,
// and put it on the single-matrix path in Draw.
RenderProxy::RenderProxy() : m_worldMatrix(1, glm::mat4(1.0f)), m_colors(1, glm::vec4(1.0f)) {}

void RenderProxy::SetMaterial(std::shared_ptr<MaterialInstance> material) {
  m_material = std::move(material);
  // The cached locations keep their old values here, which does no harm as Draw returns early
  // under the same condition.
  if (m_material == nullptr || m_material->GetShader() == nullptr) return;
  const Shader* shader = m_material->GetShader();
  m_sunDirection = shader->GetUniformLocation("u_sunDirection");
  m_sunLuminance = shader->GetUniformLocation("u_sunLuminance");
  m_skyLuminance = shader->GetUniformLocation("u_skyLuminance");
}

void RenderProxy::SetColor(const glm::vec4& sRGB) { m_colors.assign(1, ToLinear(sRGB)); }

// Appends to what is there, including the initial white: a new proxy given one colour holds two.
// Call ClearInstanceColors first to start from an empty list.
void RenderProxy::AddInstanceColor(const glm::vec4& sRGB) { m_colors.push_back(ToLinear(sRGB)); }

void RenderProxy::SetWorldMatrix(const glm::mat4& matrix) { m_worldMatrix.assign(1, matrix); }

// The list grows by one entry at most: index 5 on a list of one matrix stores it as entry 1.
void RenderProxy::SetWorldMatrix(const glm::mat4& matrix, size_t index) {
  if (index < m_worldMatrix.size()) {
    m_worldMatrix[index] = matrix;
  } else {
    m_worldMatrix.push_back(matrix);
  }
}

void RenderProxy::UploadMesh(bool loadFlag) {
  if (m_mesh != nullptr) m_mesh->Upload(true, loadFlag);
}

// The glUniform calls write to the current program, so the material that supplied the cached
// locations must be bound.
void RenderProxy::SetSunUniforms() const {
  if (m_sunDirection.location != -1) glUniform3f(m_sunDirection.location, 1.0f, 0.0f, 1.0f);
  if (m_sunLuminance.location != -1) glUniform3f(m_sunLuminance.location, 0.8f, 0.8f, 0.8f);
  if (m_skyLuminance.location != -1) glUniform3f(m_skyLuminance.location, 0.3f, 0.3f, 0.3f);
}

void RenderProxy::Draw(const glm::mat4& viewProjection, const glm::vec3& eye) {
  if (m_mesh == nullptr || m_material == nullptr || m_material->GetShader() == nullptr) return;
  // Has to precede the uniform calls below, which act on the program that is current.
  m_material->Bind();
  Shader* shader = m_material->GetShader();
  const auto setStandardInt = [&](int slot, int value) {
    if (shader->m_standard[slot].location != -1) glUniform1i(shader->m_standard[slot].location, value);
  };
  // Sampler uniforms take texture unit numbers, not texture names.
  setStandardInt(Shader::U_TEXTURE, 0);
  setStandardInt(Shader::U_LIGHTMAP, 1);
  if (shader->m_standard[Shader::U_RAND].location != -1) {
    glUniform1f(shader->m_standard[Shader::U_RAND].location, NextRandom());
  }
  SetSunUniforms();
  const GLint fullyLit = shader->GetUniformLocation("u_fullyLit").location;
  if (fullyLit != -1) glUniform1f(fullyLit, m_fullyLit ? 1.0f : 0.0f);
  SetInt(shader, "u_color_tbo", 0);
  SetInt(shader, "u_model_matrix_tbo", 1);
  // With several matrices the mesh's instances belong to whoever drives
  // them; a single one is this proxy's own.
  if (m_worldMatrix.size() == 1) {
    // The mesh may be shared and only borrows these pointers, which lead into this proxy's own
    // vectors. They are therefore set and uploaded on every draw; otherwise the mesh could use
    // another proxy's data or a pointer into a copy that no longer exists.
    m_mesh->SetInstanceCount(1);
    m_mesh->SetInstanceMatrices(m_worldMatrix.data());
    m_mesh->SetInstanceColors(m_colors.data());
    m_mesh->UploadInstanceColors();
    m_mesh->UploadInstanceMatrices();
  }
  if (UploadTransforms(shader, viewProjection, eye)) m_mesh->Draw(shader);
  // Reached even when UploadTransforms refuses, so the textures are unbound in both cases.
  m_material->UnbindTextures();
}

void RenderProxy::DrawWithShader(Shader* shader, const glm::mat4& viewProjection, const glm::vec3& eye) {
  if (m_mesh == nullptr || shader == nullptr) return;
  // The mesh's instance count and instance buffers are used as they stand; unlike Draw, nothing
  // here refreshes them.
  if (UploadTransforms(shader, viewProjection, eye)) m_mesh->Draw(shader);
}

bool RenderProxy::UploadTransforms(Shader* shader, const glm::mat4& viewProjection, const glm::vec3& eye) {
  VQASSERT(!m_worldMatrix.empty(), " Attempt to draw Render Proxy Failed. World Matrix not present");
  if (m_worldMatrix.empty()) return false;
  // Only the first matrix feeds the uniforms; further ones matter to Draw through the size of the
  // list.
  const glm::mat4& world = m_worldMatrix.front();
  // Applied right to left: world first, then view and projection.
  const glm::mat4 wvp = viewProjection * world;
  const auto location = [&](int slot) { return shader->m_standard[slot].location; };
  const auto setMatrix = [&](int slot, const glm::mat4& value) {
    if (location(slot) != -1) glUniformMatrix4fv(location(slot), 1, GL_FALSE, glm::value_ptr(value));
  };
  const auto setFloat = [&](int slot, float value) {
    if (location(slot) != -1) glUniform1f(location(slot), value);
  };
  const auto setVec2 = [&](int slot, const glm::vec2& value) {
    if (location(slot) != -1) glUniform2fv(location(slot), 1, glm::value_ptr(value));
  };
  setMatrix(Shader::U_WVP, wvp);
  // setMatrix would skip a missing uniform too, but its argument would already have cost a matrix
  // inversion.
  if (location(Shader::U_IWVP) != -1) setMatrix(Shader::U_IWVP, glm::inverse(wvp));
  setMatrix(Shader::U_VP, viewProjection);
  setMatrix(Shader::U_W, world);
  if (location(Shader::U_EYE_POSITION) != -1) glUniform3fv(location(Shader::U_EYE_POSITION), 1, glm::value_ptr(eye));
  setFloat(Shader::U_TIME, m_time);
  if (location(Shader::U_COLOR) != -1 && !m_colors.empty()) {
    // The whole list is sent, for shaders that declare an array; front() needs at least one entry,
    // hence the check above.
    glUniform4fv(location(Shader::U_COLOR), static_cast<GLsizei>(m_colors.size()), glm::value_ptr(m_colors.front()));
  }
  setFloat(Shader::U_RIMLIGHT, m_rimLight);
  setVec2(Shader::U_UV0, m_uv0);
  setVec2(Shader::U_UVT, m_uvt);
  setFloat(Shader::U_RADIUS, m_radius);
  return true;
}

}  // namespace NQ
