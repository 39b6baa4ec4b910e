#pragma once
// CoordinateReaderScene: the coordinate tool's scene. It shows the
// controller like the default scene, marks the controller tip with a small
// red point (shared with the room) and shows on the tablet readout the tip's
// position in world coordinates (metres) or in the current project's
// coordinates (its unit). A touchpad release switches between the two; a
// trigger release moves the main project's crosshair to the tip.
//
// The readout is rendered only while a project is open; without one it
// keeps its last image while the tip point is still drawn.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"

class CoordinateReaderScene : public DefaultToolScene {
 public:
  static constexpr float kTipPointSize = 0.0025f;

  explicit CoordinateReaderScene(Tool* tool) : DefaultToolScene(tool) {}

  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  const std::string& GetCoordinateSystem() const { return m_coordinateSystem; }
  const std::string& GetUnit() const { return m_unit; }
  const glm::vec3& GetPosition() const { return m_position; }
  // The readout's lines for a coordinate system, unit and position.
  static std::vector<ReadoutLine> ReadoutLines(const std::string& system, const std::string& unit,
                                               const glm::vec3& position);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  void MoveCrosshairToTip(const NQ::VR::IControllerPtr& controller) const;
  void AddTipPoint() const;

  TabletReadout m_readout;
  glm::vec3 m_position{0.0f};
  std::string m_coordinateSystem = "World";
  std::string m_unit = "m";
  std::string m_projectUnit;
};
