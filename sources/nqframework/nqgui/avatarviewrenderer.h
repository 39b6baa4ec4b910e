#pragma once
// AvatarViewRenderer: the panel's own figure of the user (the glow figure
// of a geometry renderer) as a GUI3DView. The panel queues the figure at
// the view's placement between Begin and DrawView; DrawView draws it
// mirrored through the preview camera and the geometry renderer's queue is
// the panel's to empty after each draw.
//
// Thread: render thread only, with the GL context current.
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqgui/gui3dview.h"

class GeometryRenderer;

class AvatarViewRenderer : public GUI3DView {
 public:
  // Draws through `geometry`, which the renderer owns.
  explicit AvatarViewRenderer(std::unique_ptr<GeometryRenderer> geometry);
  ~AvatarViewRenderer() override;

  void DrawView(const glm::mat4& panel) override;

  // The figure with half the colour, without face details or voice level.
  void DrawAvatarPlain(const glm::ivec3& colour, const glm::mat4& transform);
  GeometryRenderer& Geometry() { return *m_geometry; }

 private:
  std::unique_ptr<GeometryRenderer> m_geometry;
};
