#pragma once
// NQ::IMesh: what a render proxy draws: stored geometry from scene files or
// generated shapes such as the screen quad. Draw binds the shader's
// standard attributes (NQ::Shader slots) and draws; the instance operations
// feed instanced drawing where the kind supports it.
//
// Owners delete the concrete type, never through this interface (its
// destructor is protected and not virtual).
//
// Thread: render thread only, with the GL context current.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace NQ {

class Shader;
class CollisionMesh;

class IMesh {
 public:
  // The program must be current.
  virtual void Draw(Shader* shader) = 0;
  virtual void Prepare() = 0;
  // The values are borrowed, not copied: they must outlive the uploads.
  virtual void SetInstanceMatrices(glm::mat4* matrices) = 0;
  virtual void SetInstanceColors(glm::vec4* colors) = 0;
  virtual void SetInstanceCount(int count) = 0;
  virtual void Upload(bool releaseCPUCopies, bool unused) = 0;
  virtual void UploadInstanceMatrices() = 0;
  virtual void UploadInstanceColors() = 0;
  // Null when the mesh has none.
  virtual CollisionMesh* GetCollisionMesh() = 0;
  virtual bool SupportsInstancing() = 0;

 protected:
  ~IMesh() = default;
};

}  // namespace NQ
