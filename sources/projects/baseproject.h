#pragma once
// BaseProject: an opened project, the common base of every kind. Core holds
// the main project through this base and the attached project as a
// VoxelProject; both slots own their project and destroy it through the
// virtual destructor.
//
// A project stands in the room through its transformation (made and owned
// by the concrete project's Init; null before), shows its bounding box and
// a camera frustum that fade out together, may spin about the room's axes,
// and keeps two geometry renderers in project coordinates: the front one is
// drawn and filled by the render thread each frame, the back one is filled
// in the background and swapped to the front once that fill has finished.
//
// The background fill draws the skeleton into the back renderer, and the
// render thread clips the front one by the skeleton's cut planes.
//
// Its parts see it as an OwningProject (placement, front renderer, name)
// and the head slab as a HeadSlabTarget. The per-project annotation
// managers hang off this base. A project built without a Core has none, no
// renderers, and only serves as a data holder (Update must not be called
// on it).
//
// Thread: render thread, except the background fill (a task of the
// process-wide task manager) which touches only the back renderer, the
// ready and cancel flags and the geometry mutex, all shared so that a fill
// still running when the project goes keeps them alive. The concrete
// project's destructor takes the geometry mutex first (LockGeometry); this
// base's destructor sets the cancel flag and releases it, so a running fill
// finishes before teardown and a later one leaves the project alone.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "foundation/meshreview/meshreviewproject.h"
#include "projects/owningproject.h"
#include "supplementalfiles/headslabmanager.h"
#include "supplementalfiles/headslabtarget.h"

class Core;
class CountingPointManager;
class CountProofreader;
class CutPlaneManager;
class DecoratorToolManager;
class DrawingManager;
class DVIDGrabber;
class GeometryRenderer;
class ITransformation;
class LabelManager;
class MeasuringToolManager;
class MeshManager;
class MeshReviewPointManager;
class MeshSetProject;
class OnionTrackingManager;
class PDBManager;
class PointTraceManager;
class RayCaster;
class RoiProject;
class ROIManager;
class SparseVoxelProject;
class SWCManager;
class VoxelProject;
namespace NQ {
class Camera;
}

class BaseProject : public virtual OwningProject,
                    public HeadSlabTarget,
                    public CountingProject,
                    public MeasuredProject,
                    public MeshReviewProject {
 public:
  // The kind of project; volume projects are the only kind so far.
  enum Type { kVoxelProject = 1 };

  virtual ~BaseProject();
  BaseProject(const BaseProject&) = delete;
  BaseProject& operator=(const BaseProject&) = delete;

  virtual Type GetType() const = 0;
  // Draws the project for one eye; `depthTexture` is the eye's scene depth
  // (a GL texture name, multisampled when said).
  virtual void OnNonUIRender(int depthTexture, bool multisampled, NQ::Camera* camera) = 0;
  // Once per frame, `dt` seconds since the last; needs the transformation
  // and a Core.
  virtual void Update(float dt);
  // Cut planes and the head slab: kinds without a volume ignore them.
  virtual void SetCutPlaneObject(const glm::vec4& /*plane*/, bool /*tellPeers*/ = true) {}
  void SetSlab(const glm::vec4& /*front*/, const glm::vec4& /*back*/, bool /*tellPeers*/ = true) override {}
  virtual void ResetCutPlaneObject() {}
  virtual void NextCutplaneObject() {}
  virtual void PreviousCutplaneObject() {}
  virtual void ReinjectDB() {}
  std::string GetProjectUnit() const override { return ""; }
  virtual void ShareProjectSettings() {}

  // The project's volume or sparse-volume form; null for a null project
  // and for every other kind.
  static VoxelProject* ToVoxelProject(BaseProject* project);
  static SparseVoxelProject* ToSparseVoxelProject(BaseProject* project);

  // Per-project managers; null until each is built.
  // The skeleton; null without a Core.
  SWCManager* GetSWCManager() const { return m_swcManager.get(); }
  // For background jobs that may outlive the project.
  std::shared_ptr<SWCManager> GetSharedSWCManager() const { return m_swcManager; }
  // Puts another skeleton in place of the one made with the project (a
  // host that proofreads whatever the build's default mode).
  void SetSWCManager(std::shared_ptr<SWCManager> manager) { m_swcManager = std::move(manager); }
  // The point traces and the onion tracking series; null without a Core.
  PointTraceManager* GetPointTraceManager() const { return m_pointTraceManager.get(); }
  // The counting points and their proofreading; null without a Core.
  CountingPointManager* GetCountingPointManager() const { return m_countingPointManager.get(); }
  // The review markers on the mesh set's meshes; null without a Core. The
  // mesh set's review answers reach them through MeshReviewProject.
  MeshReviewPointManager* GetMeshReviewPointManager() const { return m_meshReviewPointManager.get(); }
  CountProofreader* GetCountProofreader() const override { return m_countProofreader.get(); }
  // The project as the volume whose view proofreading focuses; null for
  // kinds without a volume.
  RoiProject* GetCountingVolume() override;
  // The cut planes' colours; null without a Core.
  CutPlaneManager* GetCutPlaneManager() const { return m_cutPlaneManager.get(); }
  // The ROI box; null for a kind without a volume and for a project built
  // without a Core.
  ROIManager* GetROIManager() const override { return m_roiManager.get(); }
  // The box measurements; null for a kind without a volume and for a
  // project built without a Core.
  RayCaster* GetRayCaster() const { return m_rayCaster.get(); }
  // The distance and angle measurements; null without a Core.
  MeasuringToolManager* GetMeasuringToolManager() const { return m_measuringToolManager.get(); }
  // Where the measurements' handles and scale bar find the project; the
  // identity and 1 before the transformation exists.
  glm::mat4 GetMeasuredModelMatrix() const override;
  float GetMeasuredScale() const override;
  BoundingBox GetMeasuredBounds() const override;
  bool GetIsMeasuredCurrent() const override;
  // The arrow and box decorations; null without a Core.
  DecoratorToolManager* GetDecoratorToolManager() const { return m_decoratorToolManager.get(); }
  // Surface extraction; null without a Core.
  MeshManager* GetMeshManager() const { return m_meshManager.get(); }
  OnionTrackingManager* GetOnionTrackingManager() const { return m_onionTrackingManager.get(); }
  // The placed labels; null without a Core.
  LabelManager* GetLabelManager() const { return m_labelManager.get(); }
  // The DVID slice view; null without a Core.
  DVIDGrabber* GetDVIDGrabber() const { return m_dvidGrabber.get(); }
  // The molecular structures; null without a Core.
  PDBManager* GetPDBManager() const { return m_pdbManager.get(); }
  // The freehand drawings; null without a Core.
  DrawingManager* GetDrawingManager() const { return m_drawingManager.get(); }

  // The slab that follows the head; switched off at construction. Its
  // planes reach the project through SetSlab.
  HeadSlabManager* GetSlabManager() { return &m_slabManager; }

  // Owned by the concrete project; null before its Init.
  ITransformation* GetTransformation() const override { return m_pTransformation; }
  // The renderer the render thread fills and draws this frame (project
  // coordinates); null without a Core.
  GeometryRenderer* GetGrFront() const override { return m_grFront.get(); }

  // Draws the camera frustum into Core's geometry renderer while it shows
  // (Update calls it; hosts may too).
  void RenderFrustum();

  // Bounding box: FadeBoundingBox shows it and starts the 5-second fade
  // (which the frustum shares); a fade ignores requests to hide the box,
  // and a request to show it ends the fade.
  void FadeBoundingBox();
  void StopFadingBoundingBox();
  void SetBoundingBoxEnabled(bool enabled, const glm::ivec4& color);
  bool GetIsBoundingBoxEnabled() const { return m_bBoundingBoxEnabled; }
  bool GetIsBoundingBoxFading() const { return m_bBoundingBoxFading; }
  const glm::ivec4& GetBoundingBoxColor() const { return m_ivBoundingBoxColor; }

  // A camera frustum (apex and orientation, room space) shown until the
  // fade clock runs out.
  void SetFrustum(const glm::vec3& position, const glm::mat4& orientation);
  bool GetIsFrustumShown() const { return m_bShowFrustum; }
  // The inverse of the frustum's projection.
  glm::mat4 GetProjection() const { return m_matInverseProjection; }

  // Default placement: ResetPositionInRoom uses these once any was given.
  void SetProjectDefaultPosition(const glm::vec3& position);
  void SetProjectDefaultRotation(const glm::quat& rotation);
  void SetProjectDefaultScale(const glm::vec3& scale);
  void SetProjectDefaultScale(float scale) { SetProjectDefaultScale(glm::vec3(scale)); }
  // Back to the default placement, or the fitted one (beside the main
  // project for the attached one). Needs the transformation.
  void ResetPositionInRoom();

  // Continuous spin about the room's axes at 0.5 radians per second.
  void SetRotateX(bool rotate) { m_bRotateX = rotate; }
  void SetRotateY(bool rotate) { m_bRotateY = rotate; }
  void SetRotateZ(bool rotate) { m_bRotateZ = rotate; }
  bool GetRotateX() const { return m_bRotateX; }
  bool GetRotateY() const { return m_bRotateY; }
  bool GetRotateZ() const { return m_bRotateZ; }

  const std::string& GetProjectName() const override { return m_strProjectName; }
  void SetProjectName(const std::string& name) { m_strProjectName = name; }
  // True for the project opened beside the main one.
  bool GetIsAttached() const { return m_bIsAttached; }
  void SetIsAttached(bool attached) { m_bIsAttached = attached; }
  // While set, moving the project moves its meshes and leaves the volume.
  bool GetMoveMeshOnly() const { return m_bMoveMeshOnly; }
  void SetMoveMeshOnly(bool moveMeshOnly) { m_bMoveMeshOnly = moveMeshOnly; }
  // Set whenever the placement changed; consumers clear it.
  bool GetIsTransformationDirty() const { return m_bIsTransformationDirty; }
  void SetIsTransformationDirty(bool dirty) { m_bIsTransformationDirty = dirty; }

 protected:
  BaseProject(Core* core, bool isAttached);

  virtual VoxelProject* ToVoxelProject() { return nullptr; }
  virtual SparseVoxelProject* ToSparseVoxelProject() { return nullptr; }
  virtual MeshSetProject* ToMeshSetProject() { return nullptr; }

  // Both renderers' skeleton alpha becomes alpha squared.
  void UpdateAlpha(float alpha);
  // The concrete destructor's first step; this base's destructor releases.
  void LockGeometry();
  // The kinds with a volume make their ROI manager and ray caster; this
  // base keeps them and updates the ray caster with the project.
  void SetROIManager(std::unique_ptr<ROIManager> manager);
  void SetRayCaster(std::unique_ptr<RayCaster> caster);

  ITransformation* m_pTransformation = nullptr;  // owned by the concrete project
  Core* m_pCore = nullptr;
  std::shared_ptr<GeometryRenderer> m_grFront;

 private:
  void Spin(const glm::vec3& axis, float dt);
  void UpdateCounting(float dt);
  // The skeleton's checked and total node counts in the room's text.
  void ShowProofreadingProgress();
  void UpdateMeasurements();
  void UpdateTracks();
  void UpdateDecorationsAndDrawings(float dt);
  void UpdateMeshReview();
  void SwapOrKeepGeometry();
  // The mesh set's transform; identity for kinds without one.
  glm::mat4 GetMeshSetTransform();
  void UpdateBoundingBox();
  void FollowMirrorMode();
  bool IsMirrorModeEnabled() const;
  // The fade's alpha at the current clock; negative once it has run out.
  int FadeAlpha() const;

  bool m_bBoundingBoxEnabled = false;
  bool m_bBoundingBoxFading = false;
  bool m_bHasDefaultTransform = false;
  bool m_bIsTransformationDirty = false;
  int m_iFadeTimeMs = 0;  // since the last FadeBoundingBox; drives both fades
  glm::vec3 m_v3DefaultPosition{0.0f};
  glm::quat m_qDefaultRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_v3DefaultScale{1.0f};
  bool m_bShowFrustum = false;
  glm::vec3 m_v3FrustumPosition{0.0f};
  glm::mat4 m_matFrustumOrientation{1.0f};
  glm::vec3 m_v3FrustumCorners[8];
  glm::mat4 m_matInverseProjection{1.0f};
  std::shared_ptr<GeometryRenderer> m_firstRenderer;
  std::shared_ptr<GeometryRenderer> m_secondRenderer;
  std::shared_ptr<GeometryRenderer> m_grBack;
  // Set by the background fill as its last step; the render thread swaps
  // the renderers only then.
  std::shared_ptr<std::atomic<bool>> m_bBackGeometryReady;
  float m_fGeometryAlpha = 1.0f;
  std::string m_strProjectName;
  bool m_bIsAttached = false;
  bool m_bMoveMeshOnly = false;
  // Held by the background fill while it runs and by the destructor chain.
  std::shared_ptr<std::mutex> m_geometryMutex;
  std::shared_ptr<std::atomic<bool>> m_bGeometryTaskCancelled;
  bool m_geometryLocked = false;
  bool m_bRotateX = false;
  bool m_bRotateY = false;
  bool m_bRotateZ = false;
  glm::ivec4 m_ivBoundingBoxColor{76, 157, 189, 100};
  HeadSlabManager m_slabManager;
  std::unique_ptr<ROIManager> m_roiManager;
  std::unique_ptr<RayCaster> m_rayCaster;
  std::unique_ptr<MeshManager> m_meshManager;
  std::shared_ptr<DVIDGrabber> m_dvidGrabber;
  std::unique_ptr<CountingPointManager> m_countingPointManager;
  std::unique_ptr<CountProofreader> m_countProofreader;
  std::unique_ptr<MeasuringToolManager> m_measuringToolManager;
  std::unique_ptr<PointTraceManager> m_pointTraceManager;
  std::unique_ptr<OnionTrackingManager> m_onionTrackingManager;
  std::unique_ptr<LabelManager> m_labelManager;
  std::unique_ptr<DecoratorToolManager> m_decoratorToolManager;
  std::unique_ptr<DrawingManager> m_drawingManager;
  // Shared with the background fill that draws it.
  std::shared_ptr<SWCManager> m_swcManager;
  std::unique_ptr<MeshReviewPointManager> m_meshReviewPointManager;
  std::unique_ptr<CutPlaneManager> m_cutPlaneManager;
  // Drawn by the background fill under the geometry mutex.
  std::unique_ptr<PDBManager> m_pdbManager;
};
