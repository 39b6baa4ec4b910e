#pragma once
// MainMenuThumbnail: the pictures of the main menu's list buttons. A
// project's thumbnail is a base64 PNG in its library entry; Decode turns it
// into RGBA pixels on a task worker (base64 and PNG both, so that the
// render thread only uploads), Upload makes the sRGB texture on the render
// thread. A presentation's picture is the presentation library's raster
// (8-bit RGB), uploaded as it is.
//
// Text that is not base64 of a picture stb_image reads, or a picture wider
// or taller than 4096 pixels, gives invalid pixels and no texture: the
// button keeps the picture of its kind. The volume's action menu shows its
// projects' thumbnails the same way.
//
// Thread: Decode any; the Upload functions on the render thread with the
// GL context current. The textures are the caller's (shared).
#include <cstdint>
#include <string>
#include <vector>

#include "nqframework/nqtexture/nqtexture.h"

class Raster;

class MainMenuThumbnail {
 public:
  struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool Valid() const { return width > 0 && height > 0; }
  };

  static Pixels Decode(const std::string& base64Picture);
  // Null for invalid pixels.
  static NQ::TexturePtr Upload(const Pixels& pixels);
  // Null for an invalid raster or one that is not three 8-bit channels.
  static NQ::TexturePtr UploadRaster(const Raster& picture);
};
