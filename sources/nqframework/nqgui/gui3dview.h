#pragma once
// GUI3DView: 3-D content that a panel element ("TriangleMesh") draws inside
// a menu panel, seen by a preview camera of its own: a mirror of the user.
// The panel calls, each time it draws, Begin, DrawView and End in that
// order; SetCamera names the scene camera the preview follows.
//
// Preview: at the first draw after SetCamera, and after a pause of half a
// second or more, Begin copies the scene camera, puts the copy one unit in front of the
// user's eye (the scene camera's origin minus its third axis) looking back
// at the eye, with a 60 degree field of view and aspect 1. The placement
// is where the content stands: the scene camera's axes at the eye the
// preview looks at. Content drawn through MirrorModel appears as in a
// mirror (x flipped in the preview's view space), which turns its
// triangles' winding over: a view whose content has a winding (any view
// with a number other than 0) gets its front faces culled, so the faces
// that face the preview are the ones drawn.
//
// Thread: render thread only, with the GL context current.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqcamera/nqcamera.h"

class GUI3DView {
 public:
  GUI3DView() = default;
  virtual ~GUI3DView();
  GUI3DView(const GUI3DView&) = delete;
  GUI3DView& operator=(const GUI3DView&) = delete;

  // Draws the content; `panel` takes the preview camera's clip space to
  // the panel's place on its surface.
  virtual void DrawView(const glm::mat4& panel) = 0;
  // `seconds` since the previous draw: half a second or more places the
  // preview camera again, as does the first Begin after SetCamera (a view
  // lent to a panel that is already drawing). Then clears the depth buffer, depth test
  // less-or-equal with writes on, face culling on (front faces culled for
  // a number other than 0).
  virtual void Begin(float seconds);
  // Back faces culled again; culling and depth test off.
  virtual void End();
  // Not owned; may be null (the preview camera then stays where it is).
  virtual void SetCamera(const NQ::Camera* scene);

  // The panel's number for this view; 0 for its own figure.
  void SetNumber(int number) { m_number = number; }
  int GetNumber() const { return m_number; }
  // The live voice level, 0 to 1.
  void SetLevel(float level) { m_level = level; }
  float GetLevel() const { return m_level; }
  const NQ::Camera& GetPreviewCamera() const { return m_preview; }
  // The scene camera's axes at the point the preview camera looks at.
  const glm::mat4& GetPlacement() const { return m_placement; }

 protected:
  // Gives the preview camera its 60 degree square frustum inside `panel`.
  void FramePreview(const glm::mat4& panel);
  // inverse(V) x diag(-1, 1, 1, 1) x V, V the preview camera's view.
  glm::mat4 MirrorModel() const;

 private:
  void PlacePreviewCamera();
  void UpdatePlacement();

  NQ::Camera m_preview;
  const NQ::Camera* m_scene = nullptr;
  bool m_placed = false;
  glm::vec3 m_target{0.0f};
  glm::mat4 m_placement{1.0f};
  int m_number = 0;
  float m_level = 0.0f;
};
