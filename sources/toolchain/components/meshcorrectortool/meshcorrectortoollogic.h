#pragma once
// MeshCorrectorToolLogic: the mesh corrector tool's logic, a state machine
// over four modes that edit the surface meshes of the current project with
// one controller:
//   - split: pick a mesh, then the trigger cuts it along the disc held at
//     the controller tip into two new meshes;
//   - merge: pick two meshes; they are joined into one new mesh;
//   - brush: pick a mesh; holding the trigger hides the vertices inside
//     the brush sphere (with grip held, shows hidden ones again);
//   - delete: pick a mesh to remove.
// Split, merge and delete results wait for "Accept changes?"; brush edits
// stay pending until "Save Changes" or "Reset" on the radial menu. The
// mesh work runs on the mesh manager's task pool (MeshCorrectorTasks);
// while it runs the state is kTaskRunning and split and merge mode changes
// are refused. The pointer ray picks through the mesh manager's per-hand
// hovered mesh; the brush and disc radius is the scene's dial.
//
// Thread: render thread, except that the split and merge work functions
// set the state (and first the split results and the colour counter) on a
// mesh-manager worker; the state is atomic and read after those writes.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/meshsplitmerge.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class MeshCorrectorTasks;
class MeshManager;
class MeshSet;
class SurfaceMesh;
class VoxelProject;

class MeshCorrectorToolLogic : public ToolComponent {
 public:
  enum State : int32_t {
    kSplitIdle = 0,
    kSplitMeshSelected = 1,
    kSplitPending = 2,
    kTaskRunning = 3,
    kMergeIdle = 4,
    kMergeFirstSelected = 5,
    kMergePending = 6,
    kDeleteIdle = 7,
    kDeletePending = 8,
    kBrushIdle = 9,
    kBrushMeshSelected = 10,
    kStateCount = 11
  };
  static constexpr float kPulseStrength = 1.0f;
  static constexpr float kRayLimit = 100.0f;
  static constexpr float kRayWidth = 0.002f;
  static constexpr int kIconCount = 6;

  static int TypeId();

  explicit MeshCorrectorToolLogic(Tool* tool);
  ~MeshCorrectorToolLogic() override;

  // Brush mode with a mesh picked: grip starts restoring, trigger starts a
  // stroke. Consumed only then.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // The trigger picks, starts a split or merge, asks to delete, or ends a
  // stroke; grip in brush mode returns to erasing and ends the stroke.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Fills the radial menu's fixed items (loading the icons once, with a GL
  // context).
  void Init(const pugi::xml_node& element) override;
  // Pointer, highlight, disc or brush preview and the scene's busy
  // indicator.
  void Update(float seconds) override;
  // A project is open and has no mesh at all, and no mesh work is pending
  // (the tool list then marks the tool unavailable).
  bool IsUnavailable() const override;

  // Mode changes (also the radial menu's items); nothing without a project.
  void SetSplitMode();
  void SetMergeMode();
  void SetDeleteMode();
  void SetBrushMode();
  // The prompt's "Yes" and the brush mode's "Save Changes".
  void AcceptChanges();
  // The prompt's "No" and the radial menu's "Reset".
  void RejectChanges();
  // The wrist menu's cancel. While a task runs it records the cancel and
  // returns; the task's end applies it to the state the task leaves, and
  // while the new meshes are still on their way the frame update retries
  // it until they have arrived.
  void CancelSelection();
  // Back to split mode with nothing selected and the colour count at 0
  // (the project-dependent menus were rebuilt).
  void Reset();
  // The "mesh_bounded_slice" toggle: accepted, with no effect here.
  void SetBoundedSlice(bool) {}

  State GetState() const { return static_cast<State>(m_state.load()); }
  const std::vector<std::shared_ptr<SurfaceMesh>>& GetSelectedMeshes() const { return m_selectedMeshes; }
  bool IsBrushErasing() const { return m_brushErases; }
  bool IsBrushStrokeActive() const { return m_brushStrokeActive; }
  int32_t GetNewMeshCounter() const { return m_newMeshCounter; }
  // The brush and cut-disc radius (world units); the scene's dial, or its
  // starting value for a tool without this tool's scene.
  float GetBrushRadius() const;

 private:
  friend class MeshCorrectorTasks;
  enum Mode { kSplitMode, kMergeMode, kDeleteMode, kBrushMode, kModeCount };

  VoxelProject* CurrentProject() const;
  MeshManager* CurrentMeshManager() const;
  std::shared_ptr<MeshSet> CurrentMeshSet() const;
  bool IsMeshIOBusy() const;
  void SetState(State state) { m_state = state; }
  void PulseController(const NQ::VR::IControllerPtr& controller) const;
  void ReleaseTrigger();
  // Appends the hovered mesh and enters `next`; false when none is hovered.
  bool PickHovered(State next);
  void ChangeMode(Mode mode);
  void ShowModeMenu(Mode mode);
  void ClearSelection();
  void DiscardNewMeshes(State next);
  void ReleaseSplitResults();
  void ShowAcceptPrompt();
  void UpdatePointer();
  void StopStrokeOnDisplay();
  void UpdateHighlight() const;
  void DrawCutDisc(float radius);
  void DrawBrush(float radius);
  // The cancel of CancelSelection for the current state; false when it
  // waits for pending mesh work.
  bool ApplyCancel();
  // Called by the tasks when they leave kTaskRunning on the render thread.
  void ApplyPendingCancel();

  std::vector<SplitPlane> m_splitPlanes;
  std::vector<std::shared_ptr<SurfaceMesh>> m_selectedMeshes;
  std::shared_ptr<SurfaceMesh> m_splitResultPositive;
  std::shared_ptr<SurfaceMesh> m_splitResultNegative;
  bool m_brushErases = true;
  bool m_brushStrokeActive = false;
  bool m_cancelPending = false;
  int32_t m_newMeshCounter = 0;
  std::atomic<int32_t> m_state{kSplitIdle};
  std::array<NQ::TexturePtr, kIconCount> m_icons;
  std::unique_ptr<MeshCorrectorTasks> m_tasks;
};
