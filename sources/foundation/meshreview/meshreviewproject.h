#pragma once
// MeshReviewProject: what the review markers ask of the project that owns
// them: whether its mesh set is in review mode, the mesh under review, the
// mesh set's model matrix (mesh model space to the space the project's
// geometry renderer takes vertices in) and the review records of all its
// meshes by name. BaseProject implements it.
//
// A project without a mesh set answers idle, as these defaults do: review
// mode off, no mesh under review, identity, no meshes. VoxelProject answers
// from its mesh set and mesh manager.
#include <map>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "foundation/meshreview/meshentry.h"

class MeshReviewProject {
 public:
  virtual bool GetMeshReviewMode() const { return false; }
  virtual std::shared_ptr<MeshEntry> GetReviewMesh() const { return nullptr; }
  virtual glm::mat4 GetMeshSetModelMatrix() const { return glm::mat4(1.0f); }
  virtual std::map<std::string, std::shared_ptr<MeshEntry>> GetMeshEntries() const { return {}; }

 protected:
  ~MeshReviewProject() = default;
};
