#pragma once
// NQ::RenderProxy: one drawable: a mesh with a material instance, one or
// more world matrices, per-instance colours (linear RGBA) and the few
// per-object values the engine's standard shaders read (time, rim light,
// texture window, radius, fully lit). Proxies are values: the render queue
// copies them every frame; a copy shares the mesh and the material.
//
// Colours are given in sRGB and stored linear (red, green and blue raised
// to the power 2.2).
//
// Thread: render thread only, with the GL context current for UploadMesh
// and the draws.
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqshader/nqshader.h"

namespace NQ {

class IMesh;
class MaterialInstance;

class RenderProxy {
 public:
  RenderProxy();

  void SetMesh(std::shared_ptr<IMesh> mesh) { m_mesh = std::move(mesh); }
  const std::shared_ptr<IMesh>& GetMesh() const { return m_mesh; }
  // Also caches the locations of the sun and sky uniforms of its shader.
  void SetMaterial(std::shared_ptr<MaterialInstance> material);
  const std::shared_ptr<MaterialInstance>& GetMaterial() const { return m_material; }

  // The colour list becomes this one colour.
  void SetColor(const glm::vec4& sRGB);
  void AddInstanceColor(const glm::vec4& sRGB);
  void ClearInstanceColors() { m_colors.clear(); }
  // The first colour, linear. Requires a non-empty list.
  const glm::vec4& GetColor() const { return m_colors.front(); }
  const std::vector<glm::vec4>& GetColors() const { return m_colors; }

  // The list becomes this one matrix.
  void SetWorldMatrix(const glm::mat4& matrix);
  // Replaces entry `index`, or appends when the index is outside the list.
  void SetWorldMatrix(const glm::mat4& matrix, size_t index);
  const std::vector<glm::mat4>& GetWorldMatrices() const { return m_worldMatrix; }

  void SetTime(float time) { m_time = time; }
  void SetRimLight(float rimLight) { m_rimLight = rimLight; }
  void SetRadius(float radius) { m_radius = radius; }
  void SetUV0(const glm::vec2& uv0) { m_uv0 = uv0; }
  void SetUVT(const glm::vec2& uvt) { m_uvt = uvt; }
  void SetFullyLit(bool fullyLit) { m_fullyLit = fullyLit; }
  float GetTime() const { return m_time; }
  float GetRadius() const { return m_radius; }
  const glm::vec2& GetUV0() const { return m_uv0; }
  const glm::vec2& GetUVT() const { return m_uvt; }

  // Uploads the mesh, releasing its CPU copies.
  void UploadMesh(bool loadFlag);
  // Binds the material, sets the per-object uniforms and draws. A proxy
  // without a world matrix is reported and not drawn; one without a mesh
  // or material is not drawn.
  void Draw(const glm::mat4& viewProjection, const glm::vec3& eye);
  // Draws the mesh with `shader` (which must be current) instead of the
  // material: only the transforms and per-object values are set.
  void DrawWithShader(Shader* shader, const glm::mat4& viewProjection, const glm::vec3& eye);

 private:
  // False (after the report) when there is no world matrix.
  bool UploadTransforms(Shader* shader, const glm::mat4& viewProjection, const glm::vec3& eye);
  void SetSunUniforms() const;

  std::shared_ptr<IMesh> m_mesh;
  std::shared_ptr<MaterialInstance> m_material;
  UniformInfo m_sunDirection;
  UniformInfo m_sunLuminance;
  UniformInfo m_skyLuminance;
  std::vector<glm::mat4> m_worldMatrix;
  std::vector<glm::vec4> m_colors;
  glm::vec2 m_uv0{0.0f};
  glm::vec2 m_uvt{1.0f};
  float m_time = 0.0f;
  float m_rimLight = 0.0f;
  bool m_fullyLit = false;
  float m_radius = 0.0f;
};

}  // namespace NQ
