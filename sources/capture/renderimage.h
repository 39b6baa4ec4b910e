#pragma once
// RenderImage: one flat picture floating in the VR scene near the podium
// (the studio camera's mirror, a supplemental file's preview, a slide's
// thumbnail). It holds its texture, its pose and an optional grab handle
// through which a controller can take hold of it; ImageRender lists and
// draws it, ImageArc places it.
//
// Ownership: shared (std::make_shared); the creator, the list and the
// release actions of its handle (weakly) hold it. The grab handle is the
// image's own; the creator adds it to the object scene and removes it
// again.
//
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class InteractiveBox;

class RenderImage {
 public:
  // What an image shows. AllExceptDroneMirror is no image's type: it only
  // names "every image but the mirror" to ImageRender::SetTypeActive.
  enum ImageType : int32_t { SupplementalFile = 0, Slide = 1, DroneMirror = 2, AllExceptDroneMirror = 3 };

  RenderImage() = default;

  // An offset added to the translation of the transform.
  void SetPosition(const glm::vec3& position) { m_position = position; }
  const glm::vec3& GetPosition() const { return m_position; }
  // Columns 0 to 2 are the picture's axes, column 3 its translation.
  void SetTransform(const glm::mat4& transform) { m_transform = transform; }
  const glm::mat4& GetTransform() const { return m_transform; }
  // The longer side of the picture is 0.1 x scale long.
  void SetScale(float scale) { m_scale = scale; }
  float GetScale() const { return m_scale; }
  void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
  bool GetHighlighted() const { return m_highlighted; }
  // Set before the image is added to the list: the list keeps the type it
  // was added with.
  void SetType(int type) { m_type = type; }
  int GetType() const { return m_type; }
  // True while a drag of the image has swept less than 5 degrees: a
  // release then counts as a tap.
  void SetTapped(bool tapped) { m_tapped = tapped; }
  bool GetTapped() const { return m_tapped; }
  // `size` in pixels; only its aspect ratio matters.
  void SetTexture(const NQ::TexturePtr& texture, const glm::vec2& size);
  const NQ::TexturePtr& GetTexture() const { return m_texture; }
  const glm::vec2& GetSize() const { return m_size; }
  void SetName(std::string name) { m_name = std::move(name); }
  const std::string& GetName() const { return m_name; }
  // Also enables or disables the grab handle, when there is one.
  void SetVisible(bool visible);
  bool GetVisible() const { return m_visible; }

  // True makes a new grab handle (replacing any earlier one) of size 0 at
  // the origin; false drops it.
  void SetInteractive(bool interactive);
  const std::shared_ptr<InteractiveBox>& GetInteractive() const { return m_interactive; }

  // Across the picture along its third axis, from the edge at fy x scale to
  // the one at -0.1 x scale (fy as in ImageRender::Update).
  glm::vec3 GetHeightVector() const;
  // The far edge's offset along the third axis for a scale of 1: 0 for a
  // square or portrait picture, closer to -0.1 the flatter it is.
  float GetFarEdgeOffset() const;

 private:
  glm::vec3 m_position{0.0f};
  glm::mat4 m_transform{1.0f};
  glm::vec2 m_size{0.0f};
  NQ::TexturePtr m_texture;
  float m_scale = 1.0f;
  bool m_highlighted = false;
  std::shared_ptr<InteractiveBox> m_interactive;
  int32_t m_type = SupplementalFile;
  bool m_tapped = false;
  bool m_visible = true;
  std::string m_name;
};

using RenderImagePtr = std::shared_ptr<RenderImage>;
