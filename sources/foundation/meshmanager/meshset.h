#pragma once
// MeshSet: the surface meshes shown with one opened project. It holds the
// drawing list and its name index, the matrices that place the meshes
// (a mesh's model matrix is world × mesh transform × base matrix, the
// set's own placement transform × base matrix), ten cut planes in the
// set's frame, the mesh, highlight and edit programs, and the bookkeeping
// of meshes still on their way: expected names with their stored boxes
// (drawn as placeholders), missing names, and the count of new meshes
// (not yet stored) at the end of the list.
//
// The project is Core::GetAttachedProject for an attached set, else
// Core::GetProject; colours, opacities and tags come from the mesh manager
// given at construction (a project hands its own, since it is not yet the
// Core's while it opens), else from that project's.
// Review mode draws and picks only the meshes carrying the active tag.
//
// Mesh colours: outside review mode "u_color" carries the colour as the
// mesh manager keeps it (0 to 255), in review mode on the 0 to 1 scale;
// "u_colorScale" tells the shader which.
//
// Without a current GL context (a host without a display) no program or
// counter buffer is made; drawing and edit passes then do nothing, while
// contents, review, picking and bounds work as usual.
//
// Threads: render thread, except AddPendingMesh, AddPendingMeshName,
// AddPendingMeshes, AddMissingMeshName, OnMeshArrived, GetPendingMeshNames,
// GetMissingMeshNames and GetStoredBoxes (any thread; they hold the set's
// mutex). An OnMeshArrived from another thread that empties the expected
// list leaves the opacity refresh and the transform resend to the next
// Update.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/meshmanager/meshsetview.h"
#include "foundation/meshset/meshtag.h"

class BaseProject;
class Core;
class GeometryRenderer;
class LookSender;
class MeshManager;
class SurfaceMesh;
namespace NQ {
class Camera;
class Shader;
}  // namespace NQ

class MeshSet : public MeshSetView {
 public:
  static constexpr int kMaxCutPlanes = 10;
  // A box and the result of a pick.
  using Box = std::pair<glm::vec3, glm::vec3>;
  using Hit = std::pair<float, std::shared_ptr<SurfaceMesh>>;

  // `core` may be null (no project transform, no room); `manager` is
  // borrowed and must outlive the set.
  MeshSet(Core* core, bool attached, MeshManager* manager = nullptr);
  ~MeshSet();
  MeshSet(const MeshSet&) = delete;
  MeshSet& operator=(const MeshSet&) = delete;

  // Per frame (render thread). Update: view metrics, shared transforms
  // while a room or narration leads, pending edit passes, placeholder
  // boxes into `front` (may be null), then the drawing order: opaque
  // meshes first, farther first; the others back to front by box distance;
  // new meshes stay at the end.
  void Update(GeometryRenderer* front, const glm::vec3& viewer, float seconds);
  // The lit, clipped surfaces, culled with the view-projection of the last
  // DrawHighlighted.
  void Render(const NQ::Camera& camera);
  // Stores the camera's view-projection and draws the highlighted meshes
  // over everything.
  void DrawHighlighted(const NQ::Camera& camera);

  // Matrices.
  const glm::mat4& GetTransform() const { return m_transform; }
  // Also stored by the project's mesh manager ("meshTransform").
  void SetTransform(const glm::mat4& transform);
  const glm::mat4& GetBaseMatrix() const { return m_baseMatrix; }
  void SetBaseMatrix(const glm::mat4& base) { m_baseMatrix = base; }
  glm::mat4 GetModelMatrix() const { return m_transform * m_baseMatrix; }
  // Project world transform × transform × base matrix.
  glm::mat4 GetWorldMatrix() const;
  glm::mat4 GetMeshModelMatrix(const std::shared_ptr<SurfaceMesh>& mesh) const;
  bool IsAttached() const { return m_attached; }

  // Contents.
  // Takes the manager's colour, opacity and tag names for the mesh, then
  // appends it; a later mesh of the same name takes over the name index.
  void AddMesh(const std::shared_ptr<SurfaceMesh>& mesh);
  // Removes the first mesh of that name (and the name from the index and
  // from the room's mesh transforms); nothing for an unknown or empty name.
  void RemoveMesh(const std::string& name);
  std::vector<std::shared_ptr<SurfaceMesh>> GetMeshes() const override;
  // Meshes in the list or still expected.
  bool HasMeshes() const;
  std::shared_ptr<SurfaceMesh> GetFirstHighlightedMesh() const;
  // The next Render makes visible every mesh it draws (outside review mode).
  void ShowAllMeshes() { m_showAll = true; }
  void RefreshOpacities() override;

  // Expected, missing and new meshes.
  void AddPendingMeshName(const std::string& name);
  void AddPendingMesh(const std::string& name, const glm::vec3& min, const glm::vec3& max);
  // Each key's part after its last ':' is expected with its box.
  void AddPendingMeshes(const std::vector<std::pair<std::string, Box>>& entries);
  void AddMissingMeshName(const std::string& name);
  // The name is no longer expected; once none is, opacities are refreshed
  // and a requested transform resend runs.
  void OnMeshArrived(const std::string& name, bool countAsNew);
  std::vector<std::string> GetPendingMeshNames() const;
  std::vector<std::string> GetMissingMeshNames() const;
  std::map<std::string, Box> GetStoredBoxes() const;
  uint64_t GetNewMeshCount() const { return m_newMeshCount; }
  void DecrementNewMeshCount();
  // Render thread: once the new meshes are saved.
  void ClearNewMeshCount() { m_newMeshCount = 0; }
  // Drops the new meshes at the end of the list and the unsaved colours.
  void RemoveNewMeshes();

  // Transforms and sharing.
  void SaveMeshTransform(const glm::mat4& transform, const std::string& name);
  // Every mesh's transform to the room, through the Core's client or
  // `sender` (none: nothing is sent); again once no mesh is expected.
  void ShareMeshTransforms();
  void ShareMeshTransforms(LookSender* sender);
  bool GetIsTransformDirty() const { return m_transformDirty; }
  void SetIsTransformDirty(bool dirty) { m_transformDirty = dirty; }

  // Review (the main project's tags).
  bool IsReviewMode() const { return m_reviewMode; }
  // Sets the mode, then makes the last unreviewed tag (in name order)
  // other than the active one active.
  void SetReviewMode(bool on);
  std::shared_ptr<MeshTag> GetActiveTag() const { return m_activeTag; }
  void SetActiveTag(const std::shared_ptr<MeshTag>& tag) { m_activeTag = tag; }
  void SetActiveTagGrade(int32_t grade);
  // The first unreviewed tag other than the active one becomes active;
  // false when there is none.
  bool SelectNextUnreviewedTag();
  // The colour of a mesh in review mode, 0 to 1: a palette entry picked by
  // the 64-bit FNV-1a hash of the name taken as a signed 32-bit number.
  static glm::vec3 ReviewColor(const std::string& name);

  // Painting.
  void SetEditStroke(const glm::vec4& stroke) { m_editStroke = stroke; }
  const glm::vec4& GetEditStroke() const { return m_editStroke; }
  void ResetMeshEdit(const std::shared_ptr<SurfaceMesh>& mesh);

  // Cut planes (project coordinates in, the set's frame kept). Slots are
  // 0 to 9 (others refused with a warning); the count is clamped to 0..10.
  void SetCutPlane(const glm::vec4& plane, int slot);
  // Recomputes the active slots after the set's transform changed.
  void UpdateCutPlanes();
  void SetCutPlaneCount(int count);
  int GetCutPlaneCount() const { return m_planeCount; }
  const std::vector<glm::vec4>& GetPlanePoints() const { return m_planePoints; }
  const std::vector<glm::vec4>& GetPlaneDirections() const { return m_planeDirections; }

  // Queries.
  // The nearest hit of a ray (project coordinates) on a visible mesh of
  // non-zero opacity in front of every active plane; ties keep the earlier
  // mesh. (3.4028235e38, null) when nothing is hit.
  Hit FindNearestMesh(const glm::vec3& origin, const glm::vec3& direction) const;
  std::shared_ptr<SurfaceMesh> FindMeshByName(const std::string& name) const;
  // A conservative box of all meshes, always holding the origin.
  Box ComputeBoundingBox() const;
  // The union of the announced meshes' stored boxes.
  Box GetBounds() const;
  // Hides the meshes that do not touch the project's shown ROI box.
  void ApplyRoiVisibility();

 private:
  BaseProject* Project() const;
  BaseProject* MainProject() const;
  MeshManager* Manager() const;
  glm::mat4 ProjectWorldTransform() const;
  bool IsFollowingSharedState() const;
  bool CarriesActiveTag(const SurfaceMesh& mesh) const;
  // Removes the mesh at `index` and every index entry of its name.
  void EraseMeshAt(size_t index);
  // The steps of OnMeshArrived that belong to the render thread.
  void FinishArrivals();
  // Update's parts.
  void FollowSharedTransforms();
  void RunPendingEdits();
  void DrawPlaceholders(GeometryRenderer& front) const;
  void SortMeshes();
  // Render's parts.
  void SetFrameUniforms(const NQ::Camera& camera);
  bool SetMeshColor(const std::shared_ptr<SurfaceMesh>& mesh);
  void ComputePlaneSlot(int slot);

  NQ::Shader* m_meshShader = nullptr;
  NQ::Shader* m_highlightShader = nullptr;
  NQ::Shader* m_editShader = nullptr;
  glm::mat4 m_baseMatrix{1.0f};
  glm::mat4 m_transform{1.0f};
  glm::mat4 m_worldMatrix{1.0f};
  glm::mat4 m_viewProjection{1.0f};
  glm::vec4 m_editStroke{0.0f};
  std::vector<std::shared_ptr<SurfaceMesh>> m_meshes;
  std::map<std::string, std::shared_ptr<SurfaceMesh>> m_meshesByName;
  std::shared_ptr<MeshTag> m_activeTag;
  std::vector<glm::vec4> m_planeDirections;
  std::vector<glm::vec4> m_planePoints;
  std::vector<glm::vec4> m_planes;
  int32_t m_planeCount = 0;
  Core* m_core = nullptr;
  MeshManager* m_manager = nullptr;
  uint32_t m_counterBuffer = 0;
  bool m_transformDirty = false;
  bool m_reviewMode = false;
  mutable std::mutex m_mutex;
  bool m_showAll = false;
  bool m_attached = false;
  bool m_resendTransforms = false;
  glm::vec3 m_boundsMin{1.0e12f};
  glm::vec3 m_boundsMax{-1.0e24f};
  uint64_t m_newMeshCount = 0;
  std::vector<std::string> m_expectedNames;
  std::vector<std::string> m_missingNames;
  std::map<std::string, Box> m_storedBoxes;
  std::thread::id m_renderThread;
  // Set by an OnMeshArrived on another thread that emptied the list.
  std::atomic<bool> m_arrivalsToFinish{false};
};
