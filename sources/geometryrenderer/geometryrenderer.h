#pragma once
// GeometryRenderer: the immediate-mode queue and renderer of the scene's
// annotation geometry: glowing points, lines and cylinders; lit spheres,
// cylinders and tubes; textured billboards and planes; boxes.
//
// Producers add vertices (AddVertex) or boxes (AddBox) and close each group
// with one End operation naming what the group becomes; vertices added but
// not ended stay pending and join the next End of any kind. The owner draws
// (Draw, any number of times: drawing changes no queue) and then empties
// the queues (Clear). Nothing stays from frame to frame except lit geometry
// that Clear(true) is asked to keep (see SaveLitGeometryCounts).
//
// Coordinates are the owner's: room coordinates for the Core's renderer,
// project coordinates for a project's renderers (drawn with the project's
// model matrix).
//
// Drawing streams the vertex list and the box list each through one buffer
// object per frame, and the index lists through one element buffer; the
// buffers are made by LoadShaders and freed by the destructor.
//
// Thread: one thread at a time, no lock. Adding, ending and clearing touch
// memory only and may run on a worker (a project's back renderer);
// LoadShaders, Draw and DrawAvatar with a face run on the render thread
// with the GL context current. The programs belong to the shader manager.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/geometryvertex.h"

namespace NQ {
class Camera;
class Shader;
}  // namespace NQ

class GeometryRenderer {
 public:
  // The index lists, by what they draw. Segments take two indices each.
  enum IndexList : int { GlowPoints, GlowLines, GlowCylinders, LitSpheres, LitCylinders, Boxes, kIndexListCount };
  // The textured queues; every three plane records form one plane.
  enum TexturedQueue : int { Billboards, Planes, RoundedPlanes, kTexturedQueueCount };

  // `clipPlaneCapacity` planes (project renderers 10, others 0) can clip
  // the lit geometry.
  explicit GeometryRenderer(int clipPlaneCapacity);
  ~GeometryRenderer();
  GeometryRenderer(const GeometryRenderer&) = delete;
  GeometryRenderer& operator=(const GeometryRenderer&) = delete;

  // Obtains the eleven programs and makes the stream buffers. Owners call
  // it right after construction with a GL context current; Draw calls it
  // when it has not run yet.
  void LoadShaders();

  // Colour components 0 to 255; the RGB forms store alpha 255.
  void AddVertex(const glm::vec3& position, float size, const glm::ivec3& color);
  void AddVertex(const glm::vec3& position, float size, const glm::ivec4& color);
  void AddBox(const glm::mat4& transform, const glm::ivec3& color);
  void AddBox(const glm::mat4& transform, const glm::ivec4& color);

  // End operations: each turns the pending vertices into primitives and
  // consumes them. Strips (lines, cylinders, tubes) join consecutive
  // vertices; one pending vertex makes no segment.
  void EndPoints();
  void EndLines();
  void EndCylinders();
  // A glow point on every vertex, joined by glow lines.
  void EndLinesWithPoints();
  void EndSpheres();
  void EndLitCylinders();
  // A lit sphere on every vertex, joined by lit cylinders.
  void EndTube();
  // One billboard per vertex, with the billboard texture and pixels.
  void EndBillboards();
  // Planes are given by three corners each: a corner, the corner along one
  // edge, the corner along the other edge.
  void EndPlanes();
  void EndRoundedBillboards();
  void EndAlphaPlanes(bool ignoreDepth);
  // One textured triangle per three vertices, the texture laid on with the
  // first corner at (0, 0), the second at (1, 0) and the third at (0, 1)
  // and its alpha as coverage; depth-tested unless `ignoreDepth`.
  void EndTexturedTriangles(bool ignoreDepth);
  void EndBoxes();

  // The texture, pixel size and pixel offset of the billboards and planes
  // ended from now on; callers usually pass half the size as the offset.
  void SetBillboardTexture(const NQ::TexturePtr& texture, const glm::ivec2& pixelSize,
                           const glm::ivec2& pixelOffset);
  // The first `count` planes (a, b, c, d: kept where a x + b y + c z + d is
  // at least 0) clip the lit geometry. The count is held to the capacity
  // given at construction and to the planes given.
  void SetClipPlanes(const std::vector<glm::vec4>& planes, int count);
  void ClearClipPlanes() { m_clipPlaneCount = 0; }
  // Opacity of the lit spheres and cylinders.
  void SetSwcAlpha(float alpha) { m_swcAlpha = alpha; }
  float GetSwcAlpha() const { return m_swcAlpha; }
  // Remembers the current lit index counts for Clear(true).
  void SaveLitGeometryCounts();

  // Empties the queues. With `keepLitGeometry`, the lit lists return to the
  // saved counts and the vertex list to their sum: this keeps a lit drawing
  // that was the first geometry after a full clear and gives every vertex
  // exactly one index (one-vertex spheres, two-vertex cylinders). The
  // billboard texture, clip planes and opacity stay.
  void Clear(bool keepLitGeometry);

  // Draws every queue with the camera's view and projection; the model
  // matrix places the renderer's coordinates in the room. Leaves depth
  // test, blending and sRGB writes on and the depth function at GL_LEQUAL.
  void Draw(const NQ::Camera& camera);
  void Draw(const NQ::Camera& camera, const glm::mat4& model);

  // An avatar head: its origin and axes are the transform's columns.
  // Emotions: 1 open mouth, 2 and 3 brows, 4 closed eyes with a tilted
  // hat, 5 crossed eyes; others smile. The face texture needs the render
  // thread.
  void DrawAvatar(const glm::ivec3& color, const glm::mat4& headTransform, float mouthOpening, bool drawFace,
                  int emotion);
  void DrawAvatarHat(const glm::ivec3& color, const glm::mat4& headTransform);

  // What is queued, for the owner's checks and the tests.
  const std::vector<GeometryVertex>& GetVertices() const { return m_vertices; }
  const std::vector<GeometryBox>& GetBoxes() const { return m_boxes; }
  const std::vector<uint32_t>& GetIndices(IndexList list) const { return m_indices[list]; }
  const std::vector<TexturedPrimitive>& GetTextured(TexturedQueue queue) const { return m_textured[queue]; }
  const std::vector<AlphaPlaneVertex>& GetAlphaPlanes() const { return m_alphaPlanes; }
  const std::vector<AlphaPlaneVertex>& GetTexturedTriangles() const { return m_texturedTriangles; }
  uint32_t GetFirstPendingVertex() const { return m_firstPendingVertex; }
  int GetClipPlaneCount() const { return m_clipPlaneCount; }
  const std::vector<glm::vec4>& GetClipPlanes() const { return m_clipPlanes; }

 private:
  enum Program : int {
    GlowPointProgram, GlowLineProgram, GlowCylinderProgram, BillboardProgram, LitSphereProgram,
    LitCylinderProgram, PlaneProgram, RoundedPlaneProgram, AlphaPlaneProgram, BoxProgram,
    CaptureBillboardProgram, TexturedTriangleProgram, kProgramCount
  };
  struct Matrices;

  uint32_t PendingCount() const { return static_cast<uint32_t>(m_vertices.size()) - m_firstPendingVertex; }
  void ConsumePending() { m_firstPendingVertex = static_cast<uint32_t>(m_vertices.size()); }
  void EndEach(IndexList list);
  void EndSegments(IndexList segments);
  void EndJoined(IndexList points, IndexList segments);
  void EndTextured(std::vector<TexturedPrimitive>& queue);
  void EndWithDepthFlag(std::vector<AlphaPlaneVertex>& queue, bool ignoreDepth);

  // Drawing, in geometryrendererdraw.cpp.
  void UploadStreams();
  NQ::Shader& UseProgram(Program program);
  void BindVertexAttributes(const NQ::Shader& shader) const;
  void BindBoxAttributes(const NQ::Shader& shader) const;
  static void DisableAttributes(const NQ::Shader& shader);
  void UploadIndices(const std::vector<uint32_t>& indices) const;
  // Draws the indices as points or segments (`mode`), then disables the
  // attributes.
  void DrawIndexed(const NQ::Shader& shader, const std::vector<uint32_t>& indices, uint32_t mode,
                   int trianglesPerItem = 1) const;
  void DrawLit(IndexList list, Program program, const Matrices& m);
  void DrawGlow(IndexList list, Program program, const Matrices& m);
  void DrawBillboards(const NQ::Camera& camera, const Matrices& m);
  template <class Record>
  void DrawPlanes(Program program, const std::vector<Record>& records, const Matrices& m);
  void DrawBoxes(const Matrices& m);

  // Avatar parts, in geometryrendereravatar.cpp.
  void AddTube(const glm::mat4& head, const std::vector<glm::vec2>& points, float z, float size,
               const glm::ivec4& color);
  void DrawAvatarFrame(const glm::mat4& head, const glm::ivec4& color, const glm::ivec4& dark);
  void DrawAvatarFace(const glm::mat4& head);
  void DrawAvatarEyes(const glm::mat4& head, const glm::ivec4& color, int emotion);
  void DrawAvatarMouth(const glm::mat4& head, const glm::ivec4& color, float mouthOpening, int emotion);
  void AddHat(const glm::mat4& head, const glm::ivec4& color, float tilt);

  std::vector<GeometryVertex> m_vertices;
  std::vector<GeometryBox> m_boxes;
  std::array<std::vector<uint32_t>, kIndexListCount> m_indices;
  std::array<std::vector<TexturedPrimitive>, kTexturedQueueCount> m_textured;
  std::vector<AlphaPlaneVertex> m_alphaPlanes;
  std::vector<AlphaPlaneVertex> m_texturedTriangles;
  std::vector<glm::vec4> m_clipPlanes;
  int m_clipPlaneCount = 0;
  NQ::TexturePtr m_billboardTexture;
  glm::ivec2 m_billboardSize{0};
  glm::ivec2 m_billboardOffset{0};
  // Vertices (boxes) from here on are added but not yet ended.
  uint32_t m_firstPendingVertex = 0;
  uint32_t m_firstPendingBox = 0;
  uint32_t m_savedSphereCount = 0;
  uint32_t m_savedCylinderCount = 0;
  float m_swcAlpha = 1.0f;
  std::array<NQ::Shader*, kProgramCount> m_programs{};
  bool m_loaded = false;
  // Stream buffers (GL names; 0 until LoadShaders).
  uint32_t m_vertexBuffer = 0;
  uint32_t m_boxBuffer = 0;
  uint32_t m_indexBuffer = 0;
};
