#pragma once
// MeasuringToolLogic: the measuring tool's logic. Trigger releases lay the
// points of a polyline distance measurement at the controller tip (one
// segment each with the setting "measureLineSegments"; with
// "measureWithinCutplanes" a tip on the cut-away side of a cut plane is
// refused with the same pulse), or, in angle mode, three clicks measure
// the angle at the second. "Finish Measurement" (radial item 3) stores the
// polyline with its label at the midpoint of its last segment. A trigger
// press on a stored anchor or angle point under the tip drags it until the
// release, sending the dragged kind of measurements to the room at most
// every 0.05 s and storing both kinds at the end; while a drag runs the
// manager takes no measurements from the room. The grip held at the
// release cancels: the measurement in progress is dropped and a drag
// ends. Radial item 0 hides or shows the main project's measurements,
// item 2 switches between distance and angle mode (the manager's mode,
// common to both hands).
//
// Everything is measured in project coordinates of the Core's current
// project; without one the tool consumes no event and forgets the
// measurement in progress. The readout (MeasuringToolScene) shows the live
// values.
//
// Thread: render thread only.
#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class MeasuringToolScene;
class VoxelProject;

class MeasuringToolLogic : public ToolComponent {
 public:
  static constexpr float kSyncSeconds = 0.05f;
  static constexpr float kPulseMilliseconds = 2.0f;
  static constexpr float kCursorSize = 0.003f;
  static constexpr float kDashLength = 0.02f;
  static constexpr float kLineSize = 0.001f;

  static int TypeId();

  explicit MeasuringToolLogic(Tool* tool);
  ~MeasuringToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The radial items 0, 2 and 3 are
  // filled, and their icons loaded, at the first update.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // Radial item 3: stores the polyline in progress when it has two points
  // or more; always clears it, pulses and ignores the next release.
  void FinishMeasurement();
  // Radial item 2.
  void ToggleMeasuringMode();
  // Radial item 0, on the main project.
  void ToggleMeasurementsVisible();

  const std::vector<glm::vec3>& GetPoints() const { return m_points; }
  int GetAnglePointCount() const { return m_anglePointCount; }
  bool IsDragging() const { return m_dragging; }

 private:
  enum Icon { kRulerIcon, kAngleIcon, kShowIcon, kHideIcon, kCheckIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  MeasuringToolManager* CurrentManager() const;
  MeasuringToolScene* MeasuringScene() const;
  int Hand() const;
  bool IsGripHeld() const;
  glm::vec3 TipInProject(const VoxelProject& project, const NQ::VR::IControllerPtr& controller) const;
  void Pulse(const NQ::VR::IControllerPtr& controller) const;
  void ClearInProgress();
  void StartDrag(const NQ::VR::IControllerPtr& controller, MeasuringToolManager& manager);
  void EndDrag(MeasuringToolManager& manager);
  void CancelAtRelease(MeasuringToolManager& manager);
  void ClickAngle(const NQ::VR::IControllerPtr& controller, MeasuringToolManager& manager, const glm::vec3& tip);
  void PlaceDistancePoint(const NQ::VR::IControllerPtr& controller, VoxelProject& project, const glm::vec3& tip);
  static bool IsCutAway(VoxelProject& project, const glm::vec3& tip);
  void StoreInProgress(MeasuringToolManager& manager);
  void DrawCursor(const glm::vec3& tipWorld) const;
  void UpdateDrag(float seconds, MeasuringToolManager& manager, const glm::vec3& tip);
  void DrawPreview(const VoxelProject& project, MeasuringToolManager& manager, const glm::vec3& tip) const;
  void DrawDistancePreview(const VoxelProject& project, const glm::vec3& tip) const;
  void DrawAnglePreview(const VoxelProject& project, const glm::vec3& tip) const;
  void FillRadialItems();

  int m_pointCount = 0;
  int m_anglePointCount = 0;
  float m_placedLength = 0.0f;
  std::vector<float> m_segmentLengths;
  std::vector<glm::vec3> m_points;
  glm::vec3 m_firstAnglePoint{0.0f};
  glm::vec3 m_angleVertex{0.0f};
  MeasuringToolManager::HandSelection m_hover;
  bool m_radialItemsPending = false;
  bool m_dragging = false;
  bool m_skipPlacement = false;
  float m_syncTimer = 0.0f;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
};
