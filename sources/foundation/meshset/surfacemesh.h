#pragma once
// SurfaceMesh: one triangle surface shown with a project: its CPU arrays,
// GPU buffers, layered 3-D material texture, collision model, boxes,
// transform and painting state.
//
// Vertex format (little-endian, `stride` 4-byte words per vertex, the same
// on the CPU and in the GL array buffer):
//   bytes 0-11   position x, y, z (float)
//   bytes 12-15  normal x, y, z (int8), then the material byte (the layer of
//                the material texture; bit 7 is the paint mark)
//   bytes 16-19  colour r, g, b (uint8), then the material byte again
//                (stride 5 and 7)
//   uv (2 floats) at byte 16 (stride 6) or 20 (stride 7)
// Indices are 16-bit when the vertex count is at most 65535, else 32-bit;
// exactly one index array is in use.
//
// Stored form: SaveToDB, Save, StoreMetaAndBounds and SaveMaterials write
// the geometry file, the ".mtl" file and the mesh entries of the project
// database (MeshRecordStore). They refuse names that are not plain file
// names and return false, writing no entries, when a file cannot be written
// (or, SaveMaterials, when the texture is longer than 2^31 - 1 bytes).
//
// Ownership: shared by the mesh manager, the mesh set and the tools; owners
// hold the concrete type (the IMesh destructor is not virtual).
//
// Threads: construction, geometry, storage and RemovePaintedVertices on the
// caller's thread while one job holds the mesh; Upload, UploadMapped,
// DownloadFromGPU, Draw, CreateMaterialTexture, UsesShortIndices and RunEditPass on the
// render thread with the context current.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/meshset/meshtag.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "nqframework/nqrecords/meshdatarecord.h"
#include "nqframework/nqrecords/meshtexturerecord.h"
#include "nqframework/nqscene/nqimesh.h"
#include "nqframework/nqscene/nqvertexbuffers.h"
#include "nqframework/nqtexture/nqtexture.h"

struct ExtractedMesh;
class MappedMeshBuffers;
class Raster;
namespace ProjectIO {
class DBAccessor;
}

class SurfaceMesh : public NQ::IMesh {
 public:
  static constexpr int kMaxShortIndexVertices = 65535;

  // From a stored record, decoded and checked: stride 4 to 7, raw sizes
  // that fit the stride and element size, an element size that fits the
  // vertex count, blocks that decode to exactly their raw size and indices
  // below the vertex count. A record that fails is logged and leaves the
  // mesh empty with IsLoaded false. `cancel` stops the work between steps.
  // Without `collision` no collision mesh is built (for readers of the
  // geometry that never pick it, such as the exporters).
  SurfaceMesh(const MeshDataRecord& record, const std::string& name, const bool& cancel, bool collision = true);
  // An empty new mesh (stride 4), labelled with its name.
  explicit SurfaceMesh(const std::string& name);
  // An empty mesh for the importers (not new); the label is b as 16
  // hexadecimal digits, a hyphen and a in hexadecimal.
  SurfaceMesh(uint64_t a, const std::string& name, uint64_t b);
  ~SurfaceMesh();
  SurfaceMesh(const SurfaceMesh&) = delete;
  SurfaceMesh& operator=(const SurfaceMesh&) = delete;

  // NQ::IMesh. The first draw starts the collision mesh's held build.
  void Draw(NQ::Shader* shader) override;
  void Prepare() override {}
  void SetInstanceMatrices(glm::mat4*) override {}
  void SetInstanceColors(glm::vec4*) override {}
  void SetInstanceCount(int) override {}
  // Uploads when there are vertices and indices (keeping the previous
  // buffers otherwise), then frees the CPU copies when asked. On a
  // software rasteriser the CPU arrays become the buffers' stores
  // (VertexBuffers::ShareStores), so no step writes an array in place: a
  // changed array is a new one, uploaded again.
  void Upload(bool freeCpuCopies, bool unused) override;
  void UploadInstanceMatrices() override {}
  void UploadInstanceColors() override {}
  NQ::CollisionMesh* GetCollisionMesh() override { return m_collisionMesh.get(); }
  bool SupportsInstancing() override { return true; }
  void Upload(bool freeCpuCopies) { Upload(freeCpuCopies, false); }
  // Copies the CPU arrays into buffers mapped ahead of the upload; false
  // when they are not mapped yet or do not fit. On the thread holding the
  // mesh.
  bool FillMapped(MappedMeshBuffers& reserved) const;
  // Upload(false) through buffers mapped ahead: filled here unless
  // FillMapped did it, then taken as the mesh's own; buffers that do not
  // fit are dropped and the mesh uploads as Upload does.
  void UploadMapped(MappedMeshBuffers& reserved);

  // Geometry (CPU only).
  void SetVertices(std::vector<float>& vertices, int stride);
  void AllocateVertices(int count);
  void SetIndices32(std::vector<uint32_t>& indices);
  void SetIndices16(std::vector<uint16_t>& indices);
  void AllocateIndices32(int count);
  void AllocateIndices16(int count);
  // Takes over an extraction result: its vertex array (an extracted vertex
  // is a stride-4 vertex byte for byte) and its 32-bit indices become this
  // mesh's arrays, not copies (16-bit indices are narrowed copies), and
  // `mesh` lives while either does; its positions are then this mesh's. A
  // `transform` maps them and their normals in place first, as
  // TransformMeshVertices maps them (the box grown to hold them). A set
  // `cancel` skips the collision mesh. The collision mesh of a large result
  // copies its lists on the task pool, from `mesh`, once Draw first puts
  // the mesh on the screen (the first pick before that builds it at once):
  // the extraction's other steps have the pool first, and a mesh never
  // drawn (a command that extracts and saves) never pays for its tree.
  void SetFromGeneratedMesh(const std::shared_ptr<ExtractedMesh>& mesh, const bool& cancel,
                            const glm::mat4* transform = nullptr);
  // For the file readers: sets the counts and flags and allocates the index
  // array of the width the vertex count needs (no vertex array; the readers
  // store through StoreMetaAndBounds).
  void PrepareImport(int32_t vertexCount, int32_t indexCount, bool hasColors, bool hasTextureCoordinates);
  // Index `at` of the array PrepareImport allocated.
  void SetImportIndex(size_t at, uint32_t index);
  void SetBoundingBox(const glm::vec3& min, const glm::vec3& max);
  void GetBoundingBox(glm::vec3& min, glm::vec3& max) const;
  const glm::mat4& GetTransform() const { return m_transform; }
  void SetTransform(const glm::mat4& transform) { m_transform = transform; }
  void FreeCpuData();
  // A set `skip` keeps the current collision mesh.
  void BuildCollisionMesh(bool skip);
  void RebuildCollisionMesh();

  // GPU.
  // Reads the buffers back into new CPU arrays: 4 words per vertex when
  // `positionsAndNormalsOnly`, else the stride (which is left unchanged).
  void DownloadFromGPU(bool positionsAndNormalsOnly);
  // Makes the layered material texture from a stored record, or clears the
  // texture-coordinate flag (logged) when the record holds no valid image;
  // unsupported data types get "noise.pvr" and one material.
  void CreateMaterialTexture(const MeshTextureRecord& record);
  void ShareMaterialTexture(const std::shared_ptr<SurfaceMesh>& other);
  bool UsesShortIndices() const { return m_buffers.GetIndexSize() == 2; }

  // Picking and view.
  // The ray parameter of the nearest hit (that `accept` takes, when
  // given), 3.4028235e38 when none.
  float IntersectRay(const glm::vec3& origin, const glm::vec3& direction,
                     const NQ::CollisionMesh::HitFilter& accept = nullptr) const;
  bool IsDisjointFromBox(const glm::vec3& corner, const glm::vec3& oppositeCorner) const;
  void UpdateViewMetrics(const glm::vec3& viewer, const glm::mat4& model);
  void GetWorldBoundingBox(glm::vec3& min, glm::vec3& max) const;
  float GetCentreDistanceSquared() const { return m_centreDistanceSquared; }
  float GetBoxDistanceSquared() const { return m_boxDistanceSquared; }

  // Storage.
  // Writes the geometry file and "meshBoundingBoxes::", "meshMeta::",
  // "meshColors::" (and "meshTransform::" for a non-identity transform);
  // removes a legacy "meshes::". A non-identity `bake` transforms the
  // stored positions, normals and box, not the mesh in memory's box.
  bool SaveToDB(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder, const glm::vec3& boxMin,
                const glm::vec3& boxMax, const glm::vec3& colour, const glm::mat4& bake);
  bool Save(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder, const glm::vec3& colour,
            const glm::mat4& bake);
  // Applies `alignment` to the vertices in memory (positions, and normals
  // by its rotation part), takes the new box, makes the transform identity
  // and stores the result as SaveToDB does. The CPU vertices must be in
  // memory (DownloadFromGPU); the caller uploads them again.
  bool SaveAligned(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder, const glm::vec3& colour,
                   const glm::mat4& alignment);
  // Builds the stored vertices from separate arrays (with normals from the
  // set indices) and writes the geometry file, "meshBoundingBoxes::" and
  // "meshMeta::".
  bool StoreMetaAndBounds(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder,
                          const std::vector<glm::vec3>& positions, const std::vector<uint8_t>& colours,
                          const std::vector<float>& uvs, const std::vector<uint8_t>& materials);
  bool SaveMaterials(const Raster& texture, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);

  // Painting.
  // Marks (w > 0) or unmarks the vertices inside the stroke sphere, or
  // clears every mark with `reset`, and reads the painted count back.
  void RunEditPass(NQ::Shader& program, const glm::vec4& stroke, uint32_t counterBuffer, bool reset);
  // Drops the marked vertices and every triangle using one (CPU arrays).
  void RemovePaintedVertices();
  uint32_t GetPaintedVertexCount() const { return m_paintedVertexCount; }
  bool IsEditPending() const { return m_editPending; }
  void SetEditPending(bool pending) { m_editPending = pending; }

  // Accessors.
  std::string GetName() const { return m_name; }
  const std::string& GetLabel() const { return m_label; }
  int GetVertexCount() const { return m_vertexCount; }
  int GetIndexCount() const { return m_indexCount; }
  int GetStride() const { return m_stride; }
  bool HasColors() const { return m_hasColors; }
  bool HasTextureCoordinates() const { return m_hasTextureCoordinates; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsHighlighted() const { return m_highlighted; }
  void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
  bool IsNew() const { return m_new; }
  void SetNew(bool isNew) { m_new = isNew; }
  // False after a storage construction whose record failed its checks.
  bool IsLoaded() const { return m_loaded; }
  float GetMaterialCount() const { return m_materialCount; }
  std::vector<std::shared_ptr<MeshTag>> GetTags() const { return m_tags; }
  void SetTags(const std::vector<std::shared_ptr<MeshTag>>& tags) { m_tags = tags; }
  const NQ::TexturePtr& GetMaterialTexture() const { return m_materialTexture; }
  const NQ::VertexBuffers& GetBuffers() const { return m_buffers; }
  float* GetVertices() { return m_vertices.get(); }
  uint32_t* GetIndices32() { return m_indices32.get(); }
  uint16_t* GetIndices16() { return m_indices16.get(); }

  // Plain members the mesh manager and the mesh set read and write.
  glm::vec3 colour{0.0f};
  std::vector<std::string> tagNames;
  float opacity = 1.0f;

 private:
  // Decodes and checks a stored record; false (logged) leaves no arrays.
  bool DecodeRecord(const MeshDataRecord& record, const bool& cancel);
  // The vertex array transformed by `bake` (a copy), with its box.
  std::vector<float> BakedVertices(const glm::mat4& bake, glm::vec3& boxMin, glm::vec3& boxMax) const;
  // Compresses vertices and the index array of the right width into a
  // record with the given box.
  MeshDataRecord MakeRecord(const float* vertices, int stride, const glm::vec3& boxMin,
                            const glm::vec3& boxMax) const;
  void BindAttributes(NQ::Shader& shader, std::vector<int>& enabled) const;
  // Maps `mesh`'s positions and normals in place, as TransformMeshVertices
  // does; returns the positions' box grown from `mesh`'s.
  static std::pair<glm::vec3, glm::vec3> MapVerticesInPlace(ExtractedMesh& mesh, const glm::mat4& transform);
  // Decodes a texture record's image; false when it is not exactly the
  // raster's size.
  bool DecodeMaterialImage(const MeshTextureRecord& record, std::vector<uint8_t>& image) const;

  std::unique_ptr<NQ::CollisionMesh> m_collisionMesh;
  NQ::VertexBuffers m_buffers;
  std::string m_name;
  std::string m_label;
  uint64_t m_sourceA = 0;
  uint64_t m_sourceB = 0;
  NQ::TexturePtr m_materialTexture;
  // Shared: an extraction result's arrays are taken over, not copied.
  std::shared_ptr<float[]> m_vertices;
  std::shared_ptr<uint32_t[]> m_indices32;
  std::shared_ptr<uint16_t[]> m_indices16;
  int32_t m_vertexCount = 0;
  int32_t m_indexCount = 0;
  int32_t m_stride = 4;
  glm::vec3 m_boxMin{0.0f};
  glm::vec3 m_boxMax{0.0f};
  glm::vec3 m_centre{0.0f};
  glm::vec3 m_halfExtents{0.0f};
  glm::mat4 m_transform{1.0f};
  glm::vec3 m_worldBoxMin{1.0e12f};
  glm::vec3 m_worldBoxMax{-1.0e24f};
  bool m_visible = true;
  bool m_new = false;
  bool m_highlighted = false;
  bool m_hasColors = false;
  bool m_hasTextureCoordinates = false;
  bool m_editPending = false;
  bool m_loaded = true;
  uint32_t m_paintedVertexCount = 0;
  float m_centreDistanceSquared = 0.0f;
  float m_boxDistanceSquared = 0.0f;
  float m_materialCount = 0.0f;
  std::vector<std::shared_ptr<MeshTag>> m_tags;
};
