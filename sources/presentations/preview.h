#pragma once
// Preview: turns a list of items into placed images (RenderImage) for the
// image arc in front of the presenter, each with a grab handle whose
// release action acts on the item it shows. Two kinds: the supplemental
// files of the active folder (SupplementalFilePreview) and the slides of
// the current presentation (SlidePreview). The Core holds one current
// preview (Core::GetPreview); the podium swaps the two when it changes
// mode.
//
// A rebuild is asked for with SetReloadRequested and done by the next
// Update while the preview is active, so that a changed list is read once,
// in the frame loop.
//
// Ownership: made by the Core (the supplemental files) or the podium (the
// slides), which set the Core right after construction; the images belong
// to the Core's image list and the handles to its object scene while they
// are shown.
//
// Thread: render thread only, with the GL context current for Init,
// Reload and UploadRaster.
#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>

#include "capture/renderimage.h"
#include "nqframework/nqtexture/nqtexture.h"

class Core;
class Raster;

class Preview {
 public:
  Preview() = default;
  virtual ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // Step through the items and "none" after the last (previews that keep
  // no current item do nothing).
  virtual void ShowNext() {}
  virtual void ShowPrevious() {}
  // Rebuilds the images from the items; clears the pending request.
  virtual void Reload() = 0;
  // Once a frame: reloads when active and a reload is pending.
  virtual void Update();
  // The first load, after SetCore.
  virtual void Init() { Reload(); }
  // The image arc's layout for these images.
  virtual bool UseMirroredArc() const { return true; }

  void SetCore(Core* core) { m_core = core; }
  void SetActive(bool active) { m_active = active; }
  bool GetActive() const { return m_active; }
  void SetReloadRequested(bool requested) { m_reloadRequested = requested; }
  bool GetReloadRequested() const { return m_reloadRequested; }
  // The textures and pixel sizes of the items, one per item.
  const std::vector<NQ::TexturePtr>& GetTextures() const { return m_textures; }
  const std::vector<glm::vec2>& GetSizes() const { return m_sizes; }

  // Fills the texture bound to GL_TEXTURE_2D (by the caller, on unit 0)
  // with the picture, in the picture's own sample type; 8-bit colour
  // pictures are sRGB, grey ones show their grey in every colour. Nearest
  // sampling, clamped at the edges.
  static void UploadRaster(Raster picture);

 protected:
  // `count` slots, each with a new texture.
  void ResetTextures(size_t count);
  // Takes the images of `type` out of the object scene and the image list.
  void RemoveImagesOfType(int type) const;
  // Lists the image and puts its handle into the object scene.
  void ShowImage(const RenderImagePtr& image) const;
  // Uploads the picture into the texture of slot `index`.
  void UploadInto(size_t index, const Raster& picture);

  Core* m_core = nullptr;
  bool m_active = false;
  bool m_reloadRequested = false;
  std::vector<NQ::TexturePtr> m_textures;
  std::vector<glm::vec2> m_sizes;
};
