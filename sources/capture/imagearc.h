#pragma once
// ImageArc: lays the active placed images (ImageRender) out on a
// horizontal arc in front of the presenter, at most `visibleCount` at a
// time, and lets the presenter spin it: grabbing an image of the arc and
// sweeping the hand sideways turns every slot along the arc; when the
// first slot passes 150 degrees the window of shown images moves on by one
// image, and back again when it falls below 130. A grab that sweeps less
// than 5 degrees leaves the image marked as tapped, so that its release
// action can treat it as a tap.
//
// Slot angles are in degrees about the arc frame's third axis, the first
// slot first (130, 110, 90, 70, 50 at rest). World coordinates have z up.
//
// Who calls: the application once a frame (after the podium and the
// current preview, before ImageRender::Update); the podium (or a host)
// switches it on and gives it its centre, frame, radius and count; the
// controller tools report the hands and the start of a drag.
//
// Ownership: one per Core; the image list is borrowed and outlives it.
// Thread: render thread only; no locks.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "capture/renderimage.h"

class ImageRender;

class ImageArc {
 public:
  // `mirroredArc` is the current preview's answer to whether its images
  // face the presenter on a mirrored arc.
  ImageArc(ImageRender* images, std::function<bool()> mirroredArc);

  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool GetEnabled() const { return m_enabled; }
  // The arc's offset (world position).
  void SetPosition(const glm::vec3& centre) { m_centre = centre; }
  // Columns 0 to 2 are the arc's axes, column 3 a further offset.
  void SetTransform(const glm::mat4& frame) { m_frame = frame; }
  void SetRadius(float radius) { m_radius = radius; }
  void SetVisibleCount(int count) { m_visibleCount = count; }
  int GetVisibleCount() const { return m_visibleCount; }
  // World positions of the controllers.
  void SetRightHandPosition(const glm::vec3& position) { m_rightHandPosition = position; }
  void SetLeftHandPosition(const glm::vec3& position) { m_leftHandPosition = position; }
  // 1: the right controller holds the arc; any other value the left.
  void SetGrabbingHand(int hand) { m_grabbingHand = hand; }
  // A controller took hold of an image at `handPosition`.
  void BeginDrag(const glm::vec3& handPosition);
  // Back to 130, 110, 90, 70, 50; the shown windows stay.
  void ResetAngles();

  const std::vector<float>& GetAngles() const { return m_angles; }
  // Sets the slot angles directly, as a sweep would leave them.
  void SetAngles(std::vector<float> angles) { m_angles = std::move(angles); }
  // The index, among the active images of `type`, of the first one shown.
  int GetFirstVisible(int type) const;
  void SetFirstVisible(int type, int first) { m_firstVisible[type] = first; }
  // Degrees swept since the drag began.
  float GetDragAngle() const { return m_dragAngle; }

  // Once a frame: off, or without images, every image but the mirror is
  // hidden and the slots rest. On, the window of the primary active type
  // (held within its list, which may have shrunk) is shown on the arc and
  // the rest of the list hidden; a held image's hand turns the slots.
  void Update();

 private:
  // Moves the window over the list by at most one image, or re-spaces the
  // slots; returns the new first index.
  int Scroll(const std::vector<RenderImagePtr>& list, int first, int v);
  // Turns the slots by the held hand's sweep about the arc's base point
  // since the last frame.
  void Drag(const glm::vec3& base, RenderImage& image, int v);
  // Puts the image of slot angle `theta` on the arc.
  void Place(const glm::vec3& base, float theta, RenderImage& image, bool mirrored) const;

  ImageRender* m_images;
  std::function<bool()> m_mirroredArc;
  float m_radius = 0.6f;
  std::map<int32_t, int32_t> m_firstVisible{{0, 0}, {1, 0}};
  int32_t m_visibleCount = 5;
  bool m_enabled = false;
  std::vector<float> m_angles;
  glm::vec3 m_centre{0.0f};
  glm::mat4 m_frame{1.0f};
  glm::vec3 m_lastHandPosition{0.0f};
  glm::vec3 m_rightHandPosition{0.0f};
  glm::vec3 m_leftHandPosition{0.0f};
  int32_t m_grabbingHand = 0;
  float m_dragAngle = 0.0f;
};
