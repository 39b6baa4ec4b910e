#pragma once
// RoiToolLogic: the ROI tool's logic. With it the user draws a box-shaped
// region of interest in the opened volume, adjusts it by its corners and
// edges, locks it, and edits the project's masks inside the locked box
// with the controller tip: painting and erasing with a brush (sphere, cube
// or flat), picking the current mask, merging two masks and deleting whole
// masks.
//
// The ROI state lives in the current project's ROIManager: drawn, locked
// and resizing. Mask editing is locked and not resizing; box editing is
// resizing, or not locked while the renderer's mask preview is on; every
// other state is "no ROI", where a trigger press makes a quick ROI (the
// pyramid cell around the tip). Mask voxels are painted by the project's
// DenseVoxelRenderer on its next mask pass; every renderer call is skipped
// once the renderer is gone.
//
// Mask edit modes (ROIManager::GetMaskEditMode): 0 paint, 1 select, 2
// merge, 3 delete, 4 dilate. The six-item radial menu offers 0 to 3.
//
// Each painted frame goes to the room as one 84-byte MaskStroke (flags:
// the id in the low 16 bits, bit 16 edit the current mask only, 17 erase,
// 20 invisible, 21 cut planes, 22 overwrite painted voxels only, 23 flat;
// the transform's last element carries the brush type as int32 bits).
//
// Surface review (one process-wide flag, shared by both hands): surfaces
// made from the masks wait for the user's save-or-discard answer; while it
// waits the radial menu and the mask actions do nothing.
//
// Everything acts on the Core's current project; without one the handlers
// answer false. Thread: render thread only; menu callbacks and prompt
// answers look the current project up again when they run.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projects/boundingbox.h"
#include "toolchain/toolcomponent.h"

class DenseVoxelRenderer;
class HexaRadialMenuComponent;
class ROIManager;
class RoiToolScene;
class VoxelProject;

class RoiToolLogic : public ToolComponent {
 public:
  enum MaskEditMode { kPaintMode = 0, kSelectMode = 1, kMergeMode = 2, kDeleteMode = 3, kDilateMode = 4 };
  // What the controller shows this frame (the mode icon follows it).
  enum SceneMode {
    kSceneNothing = 0,
    kSceneNewRoi = 1,
    kSceneCorner = 2,
    kSceneEdge = 3,
    kScenePaint = 4,
    kSceneMerge = 5,
    kSceneSelect = 6,
    kSceneDelete = 7,
    kSceneErase = 8
  };
  // The radial menu's items by position.
  enum RadialItem { kItemLeft = 2, kItemRight = 3, kItemUpLeft = 4, kItemUpRight = 5, kItemDownLeft = 6, kItemDownRight = 7 };

  static constexpr float kInitialBrushRadius = 0.02f;
  static constexpr float kBrushStepMetres = 0.004f;
  static constexpr float kHandleReach = 0.2f;
  static constexpr float kHandleGrab = 0.03f;
  static constexpr float kProbeRadiusMetres = 0.004f;
  static constexpr float kGestureDistance = 0.15f;
  static constexpr float kQuickRoiMarker = -999.9f;
  static constexpr int kRefusalMs = 3000;
  static constexpr int kDeleteWarningMs = 4000;

  static int TypeId();

  explicit RoiToolLogic(Tool* tool);
  ~RoiToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Loads the icons (with a GL context); the element is not read.
  void Init(const pugi::xml_node& element) override;
  // The per-frame work (roitoollogicupdate.cpp).
  void Update(float seconds) override;

  // Locking saves nothing and is refused while a mask block saves;
  // unlocking saves every edited block first.
  void SetRoiLocked(bool lock);
  // Ends a surface review: the radial menu and readout are rebuilt.
  void ResetInteraction();
  // Counts the masked volume while locked (unless `countVolumeOff`) and
  // asks the scene (and with `alsoOtherHand` the other hand's) to redraw
  // its readout.
  void RefreshState(bool alsoOtherHand, bool countVolumeOff);
  static void BeginSurfaceReview() { s_surfaceReviewPending = true; }
  static bool IsSurfaceReviewPending() { return s_surfaceReviewPending; }
  float GetBrushRadius() const { return m_brushRadius; }
  // The brush radius becomes `steps` times 0.004 m.
  void SetBrushSize(int steps) { m_brushRadius = kBrushStepMetres * static_cast<float>(steps); }
  void BuildRadialMenu();
  // Tells the dense-voxel action menu to show the mask octree preview in
  // `state` ("show_mask_octree" with the value -999.9, category 1).
  void PublishMaskPreview(bool state) const;

  // Radial menu actions.
  void StartQuickRoi(const glm::vec3& tipInProject);
  void DeactivateRoi();
  void NewMask();
  void ShowSurfacePrompt(bool show);

  // Mask actions (the stored callbacks): nothing during a surface review,
  // without a project or while the ROI is not locked.
  void ProbeMask();
  void MergeStep();
  void DeleteStep();
  void ResetProbe();

  bool IsTriggerHeld() const { return m_triggerHeld; }
  bool IsDrawingBox() const { return m_drawingBox; }
  bool IsDraggingCorner() const { return m_draggingCorner; }
  bool IsDraggingEdge() const { return m_draggingEdge; }
  bool IsNearHandle() const { return m_nearHandle; }
  bool IsErasing() const { return m_erasing; }
  bool IsBusyWithHandle() const { return m_draggingCorner || m_draggingEdge || m_drawingBox; }
  int GetSceneMode() const { return m_sceneMode; }
  bool IsMaskLayerHiddenByGesture() const { return m_maskLayerHiddenByGesture; }
  bool IsSurfacePromptShown() const { return m_surfacePromptShown; }

  // The cell of the octree pyramid `height` levels down that holds `p`.
  static BoundingBox ShrinkBoxToCell(const glm::vec3& p, glm::vec3 lo, glm::vec3 hi, int height);
  // The quick ROI's box: the cell around `p` when it lies inside the
  // bounds, else a box of the cell's size centred on the origin.
  static BoundingBox QuickRoiBox(const glm::vec3& p, const BoundingBox& bounds, int height);
  // Index of the point nearest `p`; the first of equal distances; -1 for
  // none.
  static int FindNearestPoint(const glm::vec3& p, const std::vector<glm::vec3>& points);
  // The handle sphere's colour at world distance `distance` (below 0.2).
  static glm::ivec4 HandleColour(float distance);
  // The brush flags of the room's MaskStroke from the settings and the
  // renderer's flat brush flag.
  static uint32_t MaskStrokeFlags(uint16_t maskId, bool erasing, bool flat);
  static StateRecords::MaskStroke MakeMaskStroke(const glm::vec3& position, float radius, uint32_t flags,
                                                 const glm::mat4& transform, int brushType);
  static const char* ModeIconName(int sceneMode);
  // The mode icon's first corner beside the controller (world pose
  // `pose`, tip `tip`), 0.04 m further along its x axis while the button
  // labels show; the icon spans 0.05 m along x and z from it.
  static glm::vec3 ModeIconCorner(const glm::mat4& pose, const glm::vec3& tip, bool showButtonLabels);
  // "<b>Max Res:</b>\n<level + 1> of <height + 1>".
  static std::string MaxResolutionLabel(int maxFixedLevel, int pyramidHeight);

 private:
  enum Icon { kPaintIcon, kNewIcon, kLockIcon, kUnlockIcon, kTrashIcon, kPickerIcon, kMergeIcon, kXIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  ROIManager* CurrentRoi() const;
  std::shared_ptr<DenseVoxelRenderer> Renderer() const;
  RoiToolScene* RoiScene() const;
  bool GetHand() const;
  NQ::VR::IControllerPtr OtherController() const;
  RoiToolLogic* OtherHandLogic() const;
  bool OtherHandBusy() const;
  void Pulse(const NQ::VR::IControllerPtr& controller, float strength) const;
  bool IsMaskEditing(const ROIManager& roi) const;
  bool IsBoxEditing(const ROIManager& roi) const;
  bool IsMaskPreviewEnabled() const;

  void PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project, ROIManager& roi);
  void PressTriggerInMaskMode(ROIManager& roi, VoxelProject& project);
  void PressTriggerInBoxMode(const NQ::VR::IControllerPtr& controller, ROIManager& roi);
  bool ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project, ROIManager& roi);
  bool CommitBox(const NQ::VR::IControllerPtr& controller, ROIManager& roi);
  bool ReleaseGrip(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr& other, ROIManager& roi);
  void FillBoxEditingMenu(HexaRadialMenuComponent& menu);
  void FillMaskEditingMenu(HexaRadialMenuComponent& menu);
  // The tip and probe radius in project units; false without a project
  // to act on.
  bool ProbeTarget(glm::vec3& tip, float& radius) const;
  void RequestProbe(int kind);
  void LockRoi(VoxelProject& project, ROIManager& roi);
  void UnlockRoi(VoxelProject& project, ROIManager& roi);

  // Per-frame steps (roitoollogicupdate.cpp).
  void UpdateSurfaceReview(VoxelProject& project);
  void UpdateMaskWork(VoxelProject& project, ROIManager& roi, bool resizing);
  void PaintStep(VoxelProject& project, ROIManager& roi);
  glm::mat4 BrushTransform(const VoxelProject& project) const;
  void DrawBrush(const VoxelProject& project, glm::ivec4 colour);
  void DrawTipSphere(int mode, float size, const glm::ivec4& colour);
  void UpdateBoxHandles(VoxelProject& project, ROIManager& roi, bool locked, bool resizing);
  void HighlightHandles(const VoxelProject& project, ROIManager& roi, bool may);
  void DrawHandleSphere(const glm::vec3& at, const glm::ivec4& colour);
  void DragHandles(VoxelProject& project, ROIManager& roi);
  void UpdateMaskLayerGesture();
  void DrawModeIcon();
  void DrawModeLabel(const std::string& text, const glm::vec3& position);
  glm::ivec4 BrushColour(const ROIManager& roi) const;

  static bool s_surfaceReviewPending;

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  glm::vec3 m_boxAnchor{0.0f};
  glm::vec3 m_boxEnd{0.0f};
  bool m_triggerHeld = false;
  bool m_drawingBox = false;
  bool m_boxChanged = false;
  bool m_draggingCorner = false;
  bool m_draggingEdge = false;
  bool m_nearHandle = false;
  bool m_surfacePromptShown = false;
  bool m_erasing = false;
  bool m_maskLayerHiddenByGesture = false;
  bool m_deleteWarningShown = false;
  int m_sceneMode = kSceneNothing;
  float m_brushRadius = kInitialBrushRadius;
  std::function<void()> m_onProbe;
  std::function<void()> m_onMerge;
  std::function<void()> m_onResetProbe;
  std::function<void()> m_onDelete;
};

// The tool's ROI logic and six-item radial menu; null for a null tool or
// one without.
RoiToolLogic* GetRoiToolLogic(const Tool* tool);
HexaRadialMenuComponent* GetHexaRadialMenuComponent(const Tool* tool);
