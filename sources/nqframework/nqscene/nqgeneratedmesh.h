#pragma once
// NQ::GeneratedMesh: a drawable whose vertices and indices come from two
// generator operations; the engine's shape is a screen-filling textured
// quad: positions span -1..1 on both axes, texture coordinates cover a
// chosen rectangle of the texture with v growing downwards, so a texture
// whose first row is its top shows upright. GUI elements, in-scene
// displays and full-screen passes draw it.
//
// Vertex layout (16 bytes): position (2 floats), texture coordinate (2
// floats). Indices: 16-bit, two triangles.
//
// Ownership: made and deleted by its owner (through this type). Thread:
// render thread only, with the GL context current (Rebuild, Draw and
// destruction).
#include <cstdint>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqscene/nqimesh.h"
#include "nqframework/nqscene/nqvertexbuffers.h"

namespace NQ {

struct GeneratedVertex {
  glm::vec2 position;
  glm::vec2 uv;
};
static_assert(sizeof(GeneratedVertex) == 16);

class GeneratedMesh : public IMesh {
 public:
  // No GL objects yet: call Rebuild before the first Draw.
  GeneratedMesh() = default;
  virtual ~GeneratedMesh();
  GeneratedMesh(const GeneratedMesh&) = delete;
  GeneratedMesh& operator=(const GeneratedMesh&) = delete;

  // Regenerates the quad for the texture rectangle (origin, size) in new GL
  // buffers and resets the texture transform to (0, 0, 1, 1). Origin (0, 0)
  // and size (1, 1) fill the quad with the whole texture.
  void Rebuild(const glm::vec2& textureOrigin, const glm::vec2& textureSize);

  // Sends u_textureTransform when the shader has it, feeds a_pos and a_uv
  // where present and draws the two triangles. The program must be current.
  void Draw(Shader* shader) override;
  void Prepare() override {}
  void SetInstanceMatrices(glm::mat4*) override {}
  void SetInstanceColors(glm::vec4*) override {}
  void SetInstanceCount(int) override {}
  void Upload(bool, bool) override {}
  void UploadInstanceMatrices() override {}
  void UploadInstanceColors() override {}
  CollisionMesh* GetCollisionMesh() override { return nullptr; }
  bool SupportsInstancing() override { return false; }

  const glm::vec4& GetTextureTransform() const { return m_textureTransform; }
  VertexBuffers& GetBuffers() { return m_buffers; }

 protected:
  virtual std::unique_ptr<uint16_t[]> GenerateIndices(int& count);
  virtual std::unique_ptr<GeneratedVertex[]> GenerateVertices(const glm::vec2& textureOrigin,
                                                              const glm::vec2& textureSize, int& count);

 private:
  VertexBuffers m_buffers;
  glm::vec4 m_textureTransform{0.0f};
};

}  // namespace NQ
