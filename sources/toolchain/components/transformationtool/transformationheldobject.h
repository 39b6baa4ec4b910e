#pragma once
// TransformationHeldObject: what the transformation tool moves of one
// project, seen as one world matrix. With the project's move-mesh-only
// flag off it is the whole project (its placement, ITransformation's
// transform); with the flag on it is the project's selected mesh when the
// mesh manager has one, else the project's whole mesh set.
//
// A mesh set's world matrix is the project's corrected transform times the
// set's transform; a selected mesh's is that times the mesh's own
// transform. SetWorldMatrix writes the part that belongs to the object
// (the placement, the set's transform, which its mesh manager stores as
// "meshTransform", or the mesh's transform) so that the object's world
// matrix becomes the one given, and tells the room.
//
// A null or placement-less project makes an empty object (identity, writes
// nothing). Thread: render thread only.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

class BaseProject;
class Core;
class MeshSet;
class SurfaceMesh;

class TransformationHeldObject {
 public:
  // `core` (may be null) carries the room the selected mesh's transform
  // goes to.
  TransformationHeldObject(Core* core, BaseProject* project);

  bool IsEmpty() const;
  bool IsMeshOnly() const { return m_meshSet != nullptr; }
  bool IsSelectedMesh() const { return m_mesh != nullptr; }
  glm::mat4 GetWorldMatrix() const;
  void SetWorldMatrix(const glm::mat4& world) const;

 private:
  glm::mat4 ParentWorldMatrix() const;

  Core* m_core;
  BaseProject* m_project;
  MeshSet* m_meshSet = nullptr;
  std::shared_ptr<SurfaceMesh> m_mesh;
};
