#pragma once
// NQ::Mesh: stored geometry drawn through render proxies: interleaved
// vertices with up to six attributes at byte offsets inside one vertex,
// 16- or 32-bit triangle indices, and instanced drawing with per-instance
// matrices and colours carried by the texture buffers of VertexBuffers.
//
// Vertex layout (each attribute at its offset, -1 when absent):
//   position  a_pos     3 floats
//   normal    a_normal  3 signed bytes, not normalised (-128..127)
//   colour    a_color   3 floats
//   uv        a_uv      2 floats
//   uv2       a_uv2     2 floats
//   alpha     a_alpha   1 float
//
// Builders (the scene loader and others) fill the public fields, then call
// Upload once. An upload that released the CPU copies is final: a later
// Upload, as when several proxies share the mesh, keeps the GL objects.
// Indices outside the vertex list are reported and refused: such a mesh
// uploads its vertices but no indices and draws nothing.
//
// Ownership: the mesh owns its arrays, its GL objects and its collision
// mesh. Thread: render thread only; the GL context must be current for
// Upload, Draw and destruction after an upload.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "nqframework/nqscene/nqimesh.h"
#include "nqframework/nqscene/nqvertexbuffers.h"

namespace NQ {

class Mesh : public IMesh {
 public:
  enum Attribute { POSITION, NORMAL, COLOR, UV, UV2, ALPHA, ATTRIBUTE_COUNT };

  Mesh();
  virtual ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // Binds the attributes the shader and the mesh both have, draws every
  // instance and unbinds. The program must be current.
  void Draw(Shader* shader) override;
  void Prepare() override {}
  void SetInstanceMatrices(glm::mat4* matrices) override { m_instanceMatrices = matrices; }
  void SetInstanceColors(glm::vec4* colors) override { m_instanceColors = colors; }
  void SetInstanceCount(int count) override { m_instanceCount = count; }
  // Regenerates the GL objects and uploads vertices and indices (32-bit
  // ones when both kinds are set). `unused` has no effect.
  void Upload(bool releaseCPUCopies, bool unused) override;
  void UploadInstanceMatrices() override;
  void UploadInstanceColors() override;
  CollisionMesh* GetCollisionMesh() override { return m_collisionMesh.get(); }
  bool SupportsInstancing() override { return true; }

  VertexBuffers& GetBuffers() { return m_buffers; }
  // Whether an upload released the CPU copies (later uploads do nothing).
  bool IsUploadFinal() const { return m_uploadFinal; }

  std::unique_ptr<CollisionMesh> m_collisionMesh;
  std::unique_ptr<int32_t[]> m_rawIntIndices;
  std::unique_ptr<uint16_t[]> m_rawShortIndices;
  std::unique_ptr<uint8_t[]> m_vertexData;
  int32_t m_verticesCount = 0;
  int32_t m_indicesCount = 0;
  int32_t m_instanceCount = 1;
  int32_t m_vertexSize = 0;
  // Byte offsets inside one vertex, indexed by Attribute; -1 when absent.
  int32_t m_offsets[ATTRIBUTE_COUNT] = {-1, -1, -1, -1, -1, -1};

 private:
  // Counts the indices outside the vertex list and reports them; true when
  // there are none.
  template <typename Index>
  bool CheckIndices(const Index* indices, int level) const;

  VertexBuffers m_buffers;
  glm::mat4* m_instanceMatrices = nullptr;
  glm::vec4* m_instanceColors = nullptr;
  bool m_uploadFinal = false;
};

}  // namespace NQ
