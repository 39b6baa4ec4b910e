#pragma once
// CutPlane: the cut-plane tool's logic. A blade hangs beside the
// controller; while the trigger is held its plane cuts the current project
// (and the bound project) every frame, as one cut plane or, with slab
// clipping on, as a slab of the hand's width; the release locks the cut.
// The radial menu steps to the next of the project's ten planes, resets
// them, and switches slab clipping and the raw-data patch; the scene's
// touchpad dial narrows and widens the slab. With snapping on the normal
// snaps to the nearest project axis and a label names the slice. Every
// change goes to the room (the multiplayer client) and re-records the
// world-state key frame.
//
// Settings: per hand (handsettings.h) "useSlabClipping", "showPatch",
// "slabWidth" (project units) and "slicePatchSize"; for both hands
// "cutplaneAngleOffset" (degrees of blade tilt about the controller's x
// axis), "showAllPlanes" and "snapToAxis" (taken by the menu's refresh).
//
// Frames: the blade's point and normal are world coordinates; the cut
// planes are the project's (cutplanegeometry.h). The controller pose is
// the controller's position and orientation in tracking space.
//
// Ownership: owned by its tool; the textures are shared with the texture
// manager. Thread: render thread only.
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class Core;
class CutPlaneToolMenuHandler;
class CutPlaneToolScene;
class VoxelProject;

class CutPlane : public ToolComponent {
 public:
  static constexpr int kPlaneCount = 10;
  static constexpr int kLocalUserSlot = -1;
  static constexpr float kActionPulse = 2.0f;

  static int TypeId();

  explicit CutPlane(Tool* tool);
  ~CutPlane() override;

  // The trigger starts cutting and its release locks the cut; other
  // buttons pass.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The first update fills the radial menu (its component is made after
  // this one) and loads the textures when a GL context is current.
  void Update(float seconds) override;

  // The radial actions.
  void NextCutplane();
  void ResetCuts();
  void ToggleSlabClipping();
  void TogglePatch();
  // Radial item 3 for slab clipping on or off.
  void SetSlabClippingItem(bool on);

  // One dial step of slab width: (0.2 · project diagonal - smallest voxel
  // side) / 100, project units; 0 without a current project.
  float GetSlabWidthStep() const;
  void StoreKeyFrame() const;
  // The blade's plane, or the slab from it, onto the current and the bound
  // project.
  void ApplyPlaneCut();
  void ApplySlab();

  // The blade of a controller at `position` with `orientation` (tracking
  // space), on the Core's geometry renderer; `userSlot` is kLocalUserSlot
  // for this user's own tool, nothing of which is drawn during a key-frame
  // capture; no blade is drawn during a capture preview.
  void DrawCutPlane(float angleDegrees, const glm::mat4& orientation, const glm::vec3& position, bool rightHand,
                    int userSlot) const;
  // The dashed outline of plane `index` of the current project on its
  // front renderer, in the main project's colour of that index.
  void DrawPlaneOutline(int index) const;
  // The orientation of the raw-data patch in the project frame for the
  // tilted controller orientation (tracking space).
  glm::mat4 ComputePatchMatrix(const glm::mat4& tilted) const;

  const glm::vec3& GetPlanePoint() const { return m_planePoint; }
  const glm::vec3& GetPlaneNormal() const { return m_planeNormal; }
  bool IsLocked() const { return m_isLocked; }
  bool IsCutting() const { return m_isCutting; }
  bool GetShowAll() const { return m_showAll; }
  void SetShowAll(bool showAll) { m_showAll = showAll; }
  bool GetSnapNormal() const { return m_snapNormal; }
  void SetSnapNormal(bool snap) { m_snapNormal = snap; }

 private:
  enum Texture { kLockCut, kResetCut, kSlabOn, kSlabOff, kPatchOn, kPatchOff, kBlade, kTextureCount };

  Core* GetCore() const;
  VoxelProject* CurrentProject() const;
  VoxelProject* BoundProject() const;
  CutPlaneToolScene* CutScene() const;
  CutPlaneToolMenuHandler* CutMenu() const;
  bool IsRightHand() const;
  void SetUp();
  void LoadTextures();
  void FillRadialMenu();
  void Pulse() const;
  void UpdateSlabDial();
  void UpdateCut(const glm::mat4& orientation, const glm::vec3& position);
  void ShowPatches(const glm::mat4& tilted, float patchSize, bool patch, bool orthogonal);
  void DrawSliceLabel() const;
  void DrawOutlines() const;
  // The blade's plane in `project`'s frame: its normal (snapped when asked)
  // and the blade point.
  void BladePlaneIn(const VoxelProject& project, bool snap, glm::vec3& normal, glm::vec3& point) const;

  std::array<NQ::TexturePtr, kTextureCount> m_textures;
  glm::vec3 m_planePoint{0.0f};
  glm::vec3 m_planeNormal{0.0f};
  bool m_isLocked = false;
  bool m_isCutting = false;
  bool m_showAll = false;
  bool m_snapNormal = false;
  bool m_setUp = false;
};
