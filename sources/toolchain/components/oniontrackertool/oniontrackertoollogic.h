#pragma once
// OnionTrackerToolLogic: the onion tracker tool's logic. A trigger press
// places the current track's point on the main project's current frame at
// the controller tip (a new track in the scene's colour when the current
// id has none) and drags it with the tip until the release, with a tick
// every 0.025 m of motion in the world; the release publishes the tracks
// and, with "advanceFrameOnRelease", steps forward by the frame skip. The
// trigger also makes the hovered track current (while selecting),
// recolours it (colour-series mode) or, in eraser mode (the grip held),
// removes its point of this frame (stepping back by the skip with
// "advanceFrameOnRelease") or, with "eraseEntireOnionSeries", the whole
// track after a prompt. A press first shows hidden tracking points. The
// touchpad fills the radial menu: "New Track", show or hide the points,
// "Select Track" (not in colour-series mode).
//
// The tool is unavailable on a project of one time frame.
//
// Thread: render thread only; the prompt's choices run later as
// main-thread jobs.
#include <array>
#include <memory>

#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class InteractiveObject;
class OnionTrackerToolScene;
class OnionTrackingManager;
class VoxelProject;

class OnionTrackerToolLogic : public ToolComponent {
 public:
  static constexpr float kDragTickMetres = 0.025f;
  static constexpr float kPulseMilliseconds = 1.0f;
  static constexpr float kTickMilliseconds = 0.5f;
  static constexpr int kNoticeMs = 2000;

  static int TypeId();

  explicit OnionTrackerToolLogic(Tool* tool);
  ~OnionTrackerToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  bool IsUnavailable() const override;

  // Fills radial items 0, 2 and 3 from the state of this moment (the icons
  // load at the first fill).
  void FillRadialMenu();

  bool GetColorSeriesMode() const { return m_colorSeriesMode; }
  void SetColorSeriesMode(bool on) { m_colorSeriesMode = on; }
  bool IsSelectingTrack() const { return m_selectingTrack; }
  bool IsDragging() const { return m_dragging; }
  bool IsTriggerHeld() const { return m_triggerHeld; }
  const std::shared_ptr<InteractiveObject>& GetHoveredHandle() const { return m_hoveredHandle; }

 private:
  enum Icon { kShowIcon, kHideIcon, kNewIcon, kColorPickerIcon, kStopIcon, kIconCount };

  VoxelProject* MainProject() const;
  OnionTrackerToolScene* OnionScene() const;
  glm::vec3 TipInProject(const VoxelProject& project) const;
  void Pulse(const NQ::VR::IControllerPtr& controller, float milliseconds) const;
  void ShowHiddenPoints(OnionTrackingManager& manager) const;
  void PlaceOrCreate(const NQ::VR::IControllerPtr& controller, OnionTrackingManager& manager, int frame,
                     const glm::vec3& tip, int colour);
  void Erase(const NQ::VR::IControllerPtr& controller, VoxelProject& project, int frame);
  void AskToDeleteSeries(OnionTrackingManager& manager);
  void EndDrag(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void UpdateHover(const VoxelProject& project, OnionTrackingManager& manager, const glm::vec3& tip);

  std::shared_ptr<InteractiveObject> m_hoveredHandle;
  glm::vec3 m_lastTickPosition{0.0f};
  bool m_triggerHeld = false;
  bool m_dragging = false;
  bool m_colorSeriesMode = false;
  bool m_selectingTrack = false;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
};
