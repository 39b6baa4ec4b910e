#pragma once
// MeshSetView: what the mesh manager asks of the project's mesh set when
// shared surface settings arrive: its meshes in list order and a refresh of
// every mesh's opacity. The mesh set implements it; a manager without one
// (none registered) skips both steps.
//
// Thread: render thread.
#include <memory>
#include <vector>

class SurfaceMesh;

class MeshSetView {
 public:
  virtual std::vector<std::shared_ptr<SurfaceMesh>> GetMeshes() const = 0;
  virtual void RefreshOpacities() = 0;

 protected:
  ~MeshSetView() = default;
};
