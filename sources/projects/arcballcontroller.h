#pragma once
// ArcballController: the desktop mouse turns and zooms the current project
// and places one on-screen cut plane through it. Dragging with the middle
// button rotates the project about its centre like a trackball; the wheel
// zooms by fixed factors. While Left Shift is held the same drag turns the
// cut plane, the wheel moves it along its normal and Space flips it.
//
// The application object makes one with the desktop camera, gives it the
// Core, subscribes it to key, scroll, mouse-button and mouse-move events,
// and each frame sets whether it is disabled and whether a menu is open,
// then calls ApplyWheelZoom.
//
// Thread: render thread (events are dispatched from the frame loop).
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class Core;
namespace NQ {
class Camera;
}

class ArcballController : public NQ::EventListener<NQ::BasicEvents::OnKeyEvent>,
                          public NQ::EventListener<NQ::BasicEvents::OnScrollEvent>,
                          public NQ::EventListener<NQ::BasicEvents::OnMouseButtonEvent>,
                          public NQ::EventListener<NQ::BasicEvents::OnMouseMoveEvent> {
 public:
  // Engine key codes the controller reads.
  static constexpr int kLeftShift = 30;
  static constexpr int kSpace = 31;

  explicit ArcballController(NQ::Camera* camera);
  ~ArcballController() override = default;

  void SetCore(Core* core) { m_core = core; }
  // Disabling also ends cut-plane mode.
  void SetDisabled(bool disabled);
  void SetMenuOpen(bool open) { m_menuOpen = open; }

  void OnEvent(const NQ::BasicEvents::OnKeyEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnScrollEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnMouseButtonEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnMouseMoveEvent& event) override;
  // Per frame: the cut plane in cut-plane mode, then a waiting zoom step.
  void ApplyWheelZoom();

  bool IsCutPlaneMode() const { return m_cutPlaneMode; }
  bool IsZoomPending() const { return m_zoomPending; }
  bool IsZoomIn() const { return m_zoomIn; }
  bool IsDragging() const { return m_dragging; }
  float GetPlaneOffset() const { return m_planeOffset; }
  const glm::vec3& GetPlaneNormal() const { return m_planeNormal; }
  const glm::vec4& GetPreviousVector() const { return m_previousVector; }

  // The arcball vector of a cursor at (x, y) pixels from the top left of a
  // width x height window: on the unit sphere inside the inscribed circle,
  // on its rim (z = 0) outside; the centre (0, 0, -1) for a window without
  // size or a position that is not a finite number.
  static glm::vec3 ArcballVector(float x, float y, int width, int height);
  // The rotation (project axes) that carries arcball vector `from` to `to`
  // through the camera's projection and view and the model matrix; the
  // identity where those give no direction (a view or model without size).
  glm::mat4 ComputeRotation(const glm::vec4& from, const glm::vec4& to, const glm::mat4& model) const;

 private:
  void UpdateCutPlane();

  Core* m_core = nullptr;
  NQ::Camera* m_camera = nullptr;
  glm::vec4 m_previousVector{0.0f, 0.0f, -1.0f, 1.0f};
  glm::vec3 m_planeNormal{-1.0f, 0.0f, 0.0f};
  bool m_dragging = false;
  bool m_hasPrevious = false;
  bool m_cutPlaneMode = false;
  bool m_zoomPending = false;
  bool m_zoomIn = false;
  bool m_disabled = false;
  bool m_menuOpen = false;
  float m_wheelAccumulator = 0.0f;
  float m_planeExtent = 0.0f;
  float m_planeOffset = 0.6f;
};
