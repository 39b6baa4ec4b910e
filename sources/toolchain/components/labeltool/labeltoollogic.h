#pragma once
// LabelToolLogic: the label tool's logic. The trigger places an instance
// of the current label template at the controller tip, or, pressed while
// the tip is within reach (0.04 m) of a placed label's anchor, grabs that
// anchor and drags it until the release, which stores the moved label.
// While the grip is held the tool is in delete mode: the release of the
// trigger deletes the label under the tip; a grip press during a drag ends
// the drag (the label stays where it was dragged). The touchpad dial
// (8 steps, wrapping) steps through the templates: a step up selects the
// previous one, a step down the next. The radial menu shows or hides all
// labels, changes the size of new labels (steps 0 to 7 of 0.00025 m,
// starting at 3) and dictates a new template (LabelDictation).
//
// The tool keeps no pointer into the label manager's list from one frame
// to the next: it holds a label by its text, scale and anchor position and
// finds it again every update, so a label removed meanwhile (by a peer,
// by clearing, by the other hand) ends the drag instead of being written
// through a stale pointer.
//
// Exercises: while the label manager is in exercise mode (its probe) the
// radial items are removed. A label-dragging exercise installs its target
// snap (SetExerciseTargetSnap), or one runs (LabelDraggingExercise::
// GetRunning): drags then move both anchors to the snapped point, and a
// drop away from every target puts the label back where it was picked up.
// Without either there is no such exercise and nothing snaps.
//
// Everything acts on the Core's current project; without one the tool
// shows only the delete cursor and consumes trigger releases without
// effect. Cursors and the template preview are not drawn while a
// key-frame capture or its preview runs; hovering and dragging go on.
//
// Thread: render thread only.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/toolcomponent.h"

class ITransformation;
class LabelManager;
class VoxelProject;

namespace StateRecords {
struct PlacedLeaderLabelInfo;
}

class LabelToolLogic : public ToolComponent {
 public:
  static constexpr int kDialSteps = 8;
  static constexpr int kStartSizeStep = 3;
  static constexpr int kMaxSizeStep = 7;
  static constexpr float kSizePerStep = 0.00025f;
  static constexpr float kConfirmPulse = 2.0f;
  // World position of the tip -> world position of the nearest exercise
  // target within reach, or the tip itself.
  using TargetSnap = std::function<glm::vec3(const glm::vec3&)>;

  static int TypeId();

  explicit LabelToolLogic(Tool* tool);

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Loads the icons (with a GL context) and sets the dial up; the element
  // is not read. The radial menu is filled by the first update.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // The radial callbacks; the first three need a main project.
  void ToggleShowLabels();
  void IncreaseSize();
  void DecreaseSize();

  // A target snap of its own, in place of the running exercise's; empty:
  // the running label-dragging exercise's, if any.
  void SetExerciseTargetSnap(TargetSnap snap) { m_exerciseSnap = std::move(snap); }

  int GetSizeStep() const { return m_sizeStep; }
  float GetLabelSize() const { return m_labelSize; }
  bool IsDragging() const { return m_dragging; }
  bool IsHovering() const { return m_hovered.has_value(); }
  bool IsGripHeld() const { return m_gripHeld; }
  bool AreRadialItemsRemoved() const { return m_radialItemsRemoved; }
  const TouchpadDial& GetDial() const { return m_dial; }

 private:
  // A placed label as the tool holds it: found again by these.
  struct HeldLabel {
    std::string text;
    float scale = 0.0f;
    // The held anchor, project coordinates.
    glm::vec3 anchor{0.0f};
    bool secondAnchor = false;
  };
  enum Icon { kShowIcon, kHideIcon, kNextIcon, kPreviousIcon, kNewIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  static LabelManager* ManagerOf(const VoxelProject* project);
  void SetUpRadialMenu();
  void ShowLabelsItem(bool shown);
  void UpdateRadialLock(const LabelManager* manager);
  void UpdateDial(float seconds, LabelManager& manager);
  // The tip, snapped to the exercise's target when one runs.
  glm::vec3 ExercisePoint(const glm::vec3& tip) const;
  // The installed snap, else the running exercise's; empty with neither.
  TargetSnap ExerciseSnap() const;
  void UpdateHover(const glm::vec3& point, LabelManager& manager, const ITransformation& transformation);
  void UpdateDrag(const glm::vec3& point, LabelManager& manager, const ITransformation& transformation);
  void DrawCursors(const glm::vec3& tip, const glm::vec3& point, LabelManager& manager,
                   const ITransformation& transformation);
  void DrawDeleteCursor();
  // The held label in the manager's list now; null when it has gone.
  StateRecords::PlacedLeaderLabelInfo* FindHeld(LabelManager& manager) const;
  void EndDragByGrip(const NQ::VR::IControllerPtr& controller);
  void ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void StoreDrop(const NQ::VR::IControllerPtr& controller, LabelManager& manager);
  void PutBack(LabelManager& manager);
  void ClearHold();

  std::optional<HeldLabel> m_hovered;
  glm::vec3 m_grabStartPosition{0.0f};
  float m_labelSize = 0.0f;
  int m_sizeStep = kStartSizeStep;
  TouchpadDial m_dial;
  int m_lastDialStep = 0;
  bool m_gripHeld = false;
  bool m_dragging = false;
  bool m_radialItemsRemoved = false;
  bool m_triggerArmed = false;
  bool m_radialMenuPending = false;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
  TargetSnap m_exerciseSnap;
};
