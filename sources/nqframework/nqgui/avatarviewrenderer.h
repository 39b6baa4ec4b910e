#pragma once
// AvatarViewRenderer: a geometry renderer as an avatar view (TriangleMesh)
// draws it inside a panel: with a camera of its own, one unit behind its
// source camera and looking at the source's position, between a
// preparation step that sets up the depth state and a finishing step that
// restores it. Renderer number 0 is the view's own avatar figure; other
// numbers are renderers lent by the view's owner and are drawn with their
// front faces culled.
//
// Thread: render thread only, with the GL context current.
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqcamera/nqcamera.h"

class GeometryRenderer;

class AvatarViewRenderer {
 public:
  // Draws through `geometry`, which the renderer owns.
  explicit AvatarViewRenderer(std::unique_ptr<GeometryRenderer> geometry);
  virtual ~AvatarViewRenderer();
  AvatarViewRenderer(const AvatarViewRenderer&) = delete;
  AvatarViewRenderer& operator=(const AvatarViewRenderer&) = delete;

  // Draws what the geometry renderer holds with this renderer's camera;
  // `model` places it.
  virtual void Draw(const glm::mat4& modelViewProjection, const glm::mat4& model);
  // `seconds` since the previous draw: after half a second or more (the
  // first draw, or after a pause) the camera is placed again. Then clears
  // the depth buffer and sets depth test and face culling.
  virtual void Prepare(float seconds);
  // Back faces culled again; culling and depth test off.
  virtual void Finish();
  // The camera this renderer's camera follows; not owned, may be null.
  virtual void SetCameraSource(const NQ::Camera* source) { m_cameraSource = source; }

  // The figure with half the colour, without face details or voice level.
  void DrawAvatarPlain(const glm::ivec3& colour, const glm::mat4& transform);
  GeometryRenderer& Geometry() { return *m_geometry; }
  const NQ::Camera& GetCamera() const { return m_camera; }

  // Where the avatar figure is drawn (its head's origin and axes).
  glm::mat4 transform{1.0f};
  // The view's number for this renderer; 0 for its own figure.
  int number = 0;
  // The live voice level, 0 to 1.
  float level = 0.0f;

 private:
  void PlaceCamera();

  std::unique_ptr<GeometryRenderer> m_geometry;
  NQ::Camera m_camera;
  const NQ::Camera* m_cameraSource = nullptr;
};
