#pragma once
// SeekThumbnail: the preview above the viewer podium's seek bar while the
// bar is hovered: a picture of the scene at the hovered time over a label
// of that time, rendered into a 320 x 225 framebuffer and shown as a
// rounded billboard on the podium. This class keeps the tree
// ("seekThumbnail.xml", elements "Image" and "TimeLabel"), the tick mark
// template of the seek bar ("SceneChangeTickMark.xml", element
// "tick_mark") and the framebuffer, renders the thumbnail and draws it.
// While the bar stays hovered the thumbnail is rendered every frame into
// the same picture and colour textures, filled again rather than made
// anew.
//
// Without a current GL context (a Core built off-screen) it loads nothing
// and makes no framebuffer; Render and Draw then do nothing, and the
// layout functions work either way.
//
// Ownership: the menu state machine owns it. Thread: render thread.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqtexture/nqtexture.h"

class GeometryRenderer;
class GUIElement;
class Raster;

class SeekThumbnail {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 225;
  // The time label's height, a fifth of the thumbnail's.
  static constexpr int kTimeLabelHeight = 45;

  // Three corners of the billboard in the podium's frame (metres; x along
  // the seek bar from its centre, y up, z towards the viewer).
  struct Corners {
    glm::vec3 topLeft;
    glm::vec3 bottomLeft;
    glm::vec3 topRight;
  };

  SeekThumbnail();
  ~SeekThumbnail();
  SeekThumbnail(const SeekThumbnail&) = delete;
  SeekThumbnail& operator=(const SeekThumbnail&) = delete;

  // The billboard above the hovered position `position` (0 at the bar's
  // start, 1 at its end) of a display `displayWidth` metres wide: the bar
  // spans 0.8 of 0.8 times that width, centred.
  static Corners Place(float position, float displayWidth);
  // "m:ss" of `seconds` clamped to 0 .. `duration`; 125 s read "2:05".
  static std::string TimeText(float seconds, float duration);

  // `picture` (8-bit RGB, any size) above the `timeLabel` texture (from
  // TimeText) into the framebuffer; the framebuffer bound before is bound
  // again after. Other pictures are refused with a warning.
  void Render(const Raster& picture, const NQ::TexturePtr& timeLabel);
  // The same with a picture that is already a texture (a scene's name).
  void Render(const NQ::TexturePtr& picture, const NQ::TexturePtr& timeLabel);
  // The last rendered thumbnail, as a rounded white billboard placed by
  // Place in the frame `podium` (the viewer podium's world matrix).
  void Draw(GeometryRenderer& renderer, const glm::mat4& podium, float position, float displayWidth) const;

  // Null without a GL context.
  GUIElement* GetRoot() const { return m_root.get(); }
  const NQ::TexturePtr& GetPictureTexture() const { return m_picture; }
  GUIElement* GetTickMark() const { return m_tickMark; }
  NQ::FBO& GetFrameBuffer() { return m_frameBuffer; }

 private:
  void UploadPicture(const Raster& picture);
  void RenderTree(const NQ::TexturePtr& picture, const NQ::TexturePtr& timeLabel);

  std::unique_ptr<GUIElement> m_root;
  std::unique_ptr<GUIElement> m_tickMarkTree;
  GUIElement* m_tickMark = nullptr;
  NQ::FBO m_frameBuffer;
  NQ::TexturePtr m_picture;
};
