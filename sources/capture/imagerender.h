#pragma once
// ImageRender: the list of placed images (RenderImage) that float around
// the presentation podium: the studio camera's mirror first, then the
// previews of the supplemental files and the slides. The list decides
// which image types are shown (the active types, the mirror's type always
// first); once a frame Update queues every visible image of an active type
// into the scene's geometry renderer as a textured plane, with an orange
// outline when it is highlighted, and places its grab handle on it.
// Images are drawn only while a head-mounted display is in use.
//
// Ownership: one per Core, made at its step; it holds one reference to
// each listed image. The renderer is borrowed and outlives it.
//
// Thread: render thread only (frame update and host calls); no locks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/renderimage.h"

class GeometryRenderer;

class ImageRender {
 public:
  struct Entry {
    // The image's type when it was added.
    int32_t type = 0;
    RenderImagePtr image;
  };

  // `headsetInUse` answers whether a head-mounted display back end draws
  // the scene; the images are queued into `renderer` only then.
  ImageRender(GeometryRenderer* renderer, std::function<bool()> headsetInUse);

  void AddImage(const RenderImagePtr& image);
  // Removes the first entry holding that image; an unlisted one changes
  // nothing.
  void RemoveImage(const RenderImagePtr& image);
  // The entries of an active type in list order, the mirror's only when
  // `includeMirror`.
  std::vector<Entry> GetActiveImages(bool includeMirror) const;
  std::vector<Entry> GetImagesOfType(int type) const;
  // The names of all entries, in list order.
  std::vector<std::string> GetImageNames() const;
  const std::vector<int32_t>& GetActiveTypes() const { return m_activeTypes; }
  // The type behind the mirror's (the one the podium switched on), else the
  // mirror's.
  int GetPrimaryActiveType() const;
  // Active: the type joins the active ones (once) and its images are shown,
  // every other one's but the mirror's hidden. Inactive: it leaves them and
  // its images are hidden. AllExceptDroneMirror hides every image but the
  // mirror and keeps the active types.
  void SetTypeActive(int type, bool active);
  // Highlights the image at `index` among those after the mirror (entry
  // index + 1) and clears the others; one past the last clears them all;
  // further on changes nothing.
  void HighlightImage(int index);
  void ClearHighlights();
  // Queues the frame's pictures and places their handles.
  void Update();

 private:
  bool IsActive(int32_t type) const;
  void ShowOnly(int32_t type);
  void Queue(RenderImage& image) const;

  GeometryRenderer* m_renderer;
  std::function<bool()> m_headsetInUse;
  std::vector<Entry> m_images;
  std::vector<int32_t> m_activeTypes{RenderImage::DroneMirror};
};
