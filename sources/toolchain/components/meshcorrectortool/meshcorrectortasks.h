#pragma once
// MeshCorrectorTasks: the mesh work of the mesh corrector tool, queued on
// the current project's mesh manager: the split and the merge (their
// geometry on a worker, the new meshes handed to the mesh set through the
// manager's upload) and the commits of accepted results (stores the new
// meshes, then drops the replaced ones' stored entries; deletes; saves a
// brush edit).
//
// Progress: every unit of pending work holds one count of the manager's
// mesh I/O counter from its start to its end, so IsBusy answers true from
// a split's or merge's start until its new meshes are in the set, and
// during a commit.
//
// New meshes are named after their source: stem + "_p" (the part the plane
// normal points to), "_n" (the other part) or "_m" (a merge, named after
// the first pick) + extension; each takes the logic's colour counter as
// its palette index and advances it.
//
// A commit drops the stored entries of the meshes it replaces only after
// every new mesh was stored; when a store fails the old entries stay (so
// reopening the project shows them), the failure is logged and the tool
// returns to the mode's idle state.
//
// Thread: the Start and Accept operations on the render thread; the work
// functions on the manager's workers, the completions on the render
// thread. The owning logic outlives every task it queues (tools live as
// long as the toolchain).
#include <memory>
#include <string>
#include <vector>

class MeshCorrectorToolLogic;
class MeshManager;
class MeshSet;
class SurfaceMesh;

class MeshCorrectorTasks {
 public:
  explicit MeshCorrectorTasks(MeshCorrectorToolLogic& logic) : m_logic(logic) {}

  // `name`'s stem + suffix + extension, read as a path ("bone.ply" with
  // "_p" gives "bone_p.ply", "liver" gives "liver_p").
  static std::string DerivedMeshName(const std::string& name, const char* suffix);

  // The last selected mesh, cut by the plane of the controller's up axis
  // through its position.
  void StartSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set);
  // The two selected meshes in pick order.
  void StartMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set);
  // Commits the pending result of the logic's state (nothing in others or
  // while the manager is busy).
  void Accept(MeshManager& manager, const std::shared_ptr<MeshSet>& set);

 private:
  void RunSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set, const std::shared_ptr<SurfaceMesh>& mesh);
  void FinishSplit(MeshManager& manager);
  void RunMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set, const std::shared_ptr<SurfaceMesh>& a,
                const std::shared_ptr<SurfaceMesh>& b, const std::string& name, bool aHadCopy, bool bHadCopy);
  // Hands a made mesh to the set as a new one with the next colour.
  void PushNewMesh(MeshManager& manager, const std::shared_ptr<MeshSet>& set, const std::shared_ptr<SurfaceMesh>& mesh);
  void AcceptSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set);
  void AcceptMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set);
  void AcceptDelete(MeshManager& manager, const std::shared_ptr<MeshSet>& set);
  void AcceptBrush(MeshManager& manager);
  // A selected mesh leaves the set; a new one no longer counts as new.
  // True when the mesh was stored (not new): its entries are then to go.
  bool RemoveFromSet(MeshSet& set, const std::shared_ptr<SurfaceMesh>& mesh) const;
  // Stores the set's new meshes; once every one is stored, on a worker,
  // copies the material of `materialSource` (when not empty) to
  // `materialTargets` and drops the stored entries of `replaced`; then
  // ends the commit in `idle`, forgetting `newCount` new meshes.
  void CommitNewMeshes(MeshManager& manager, const std::shared_ptr<MeshSet>& set, const std::vector<std::string>& replaced,
                       const std::string& materialSource, const std::vector<std::string>& materialTargets,
                       int newCount, int idle);
  void FinishCommit(MeshManager& manager, MeshSet& set, int newCount, int idle);

  MeshCorrectorToolLogic& m_logic;
};
