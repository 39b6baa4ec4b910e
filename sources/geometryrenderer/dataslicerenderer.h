#pragma once
// DataSliceRenderer: textured slices of the volume data (the orthogonal
// patches, the slicing tools' images) drawn as planes in the project's
// space and coloured by the slice program with the project's current
// render: palette or depth colours, colour matrix, gradient and RGB modes,
// brightness. The shipped program shows the images as the slice render
// classified them, brightness included (per channel it comes before the
// channel colours, which an image has already mixed), so producers render
// their images with the brightness. Producers add three corners per slice
// (a corner, the corner along one edge, the corner along the other, as the
// geometry renderer's planes), set the slice texture and close them with
// EndSlices; the owner draws once per eye and empties it after all eyes
// with Reset.
//
// One per voxel project, owned by it. Thread: render thread only, with the
// GL context current (the GL buffers are made by the first draw).
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/geometryvertex.h"
#include "nqframework/nqtexture/nqtexture.h"

class RenderSchemes;
namespace NQ {
class Camera;
class Shader;
}  // namespace NQ

class DataSliceRenderer {
 public:
  DataSliceRenderer() = default;
  ~DataSliceRenderer();
  DataSliceRenderer(const DataSliceRenderer&) = delete;
  DataSliceRenderer& operator=(const DataSliceRenderer&) = delete;

  // The slice program: "GlowGeometry.vs", "GeometryPlane.gs", "Slice.fs".
  void LoadShaders();
  // `color`'s components keep their low eight bits.
  void AddVertex(const glm::vec3& position, float size, const glm::ivec4& color);
  void SetSliceTexture(const NQ::TexturePtr& texture) { m_sliceTexture = texture; }
  // The vertices added since the last EndSlices become slice records with
  // the current slice texture.
  void EndSlices();
  // Empties the vertices and records; the slice texture stays.
  void Reset();
  // Draws every complete group of three records with an identity model
  // matrix. `schemes` is the project's (null: no project, plain colouring);
  // `colorMatrix` its driver's colour matrix.
  void Draw(const NQ::Camera& camera, RenderSchemes* schemes, const glm::mat4& colorMatrix = glm::mat4(1.0f));

  size_t GetSliceRecordCount() const { return m_records.size(); }
  const std::vector<GeometryVertex>& GetVertices() const { return m_vertices; }
  NQ::Shader* GetProgram() const { return m_program; }

 private:
  struct SliceRecord {
    uint32_t vertex = 0;
    NQ::TexturePtr texture;
  };

  void SetColouring(const NQ::Shader& program, RenderSchemes* schemes, const glm::mat4& colorMatrix) const;

  std::vector<GeometryVertex> m_vertices;
  std::vector<SliceRecord> m_records;
  NQ::TexturePtr m_sliceTexture;
  uint32_t m_firstPending = 0;
  NQ::Shader* m_program = nullptr;  // the shader manager's
  uint32_t m_vertexBuffer = 0;
  uint32_t m_indexBuffer = 0;
};
