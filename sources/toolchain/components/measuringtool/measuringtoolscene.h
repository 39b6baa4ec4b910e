#pragma once
// MeasuringToolScene: the measuring tool's scene. It shows the controller
// like the default scene and, on the controller's tablet readout, the
// measuring mode with the values the logic and the menu feed it: the
// distance of the current or grabbed segment and the length up to it in
// distance mode, the angle in angle mode (project units and degrees). The
// readout is rendered every frame and reads "Load Project" while no
// project is current.
//
// Thread: render thread only.
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"

class MeasuringToolScene : public DefaultToolScene {
 public:
  static constexpr int kDistanceMode = 0;
  static constexpr int kAngleMode = 1;

  explicit MeasuringToolScene(Tool* tool) : DefaultToolScene(tool) {}

  // The default set-up, then the readout's texture and program; distance
  // mode.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  // The default draw of the model, the highlight and the queue, then the
  // readout on the display node.
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  void SetMode(int mode) { m_mode = mode; }
  void SetLocalDistance(float distance) { m_localDistance = distance; }
  void SetTotalDistance(float distance) { m_totalDistance = distance; }
  void SetAngle(float degrees) { m_angle = degrees; }
  int GetMode() const { return m_mode; }
  float GetLocalDistance() const { return m_localDistance; }
  float GetTotalDistance() const { return m_totalDistance; }
  float GetAngle() const { return m_angle; }

  // The readout's lines for these values, or "Load Project" without a
  // project.
  static std::vector<ReadoutLine> ReadoutLines(bool hasProject, int mode, float local, float total, float angle);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  TabletReadout m_readout;
  int m_mode = kDistanceMode;
  float m_localDistance = 0.0f;
  float m_totalDistance = 0.0f;
  float m_angle = 0.0f;
};
