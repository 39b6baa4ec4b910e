#pragma once
// NQ::TextureManager: the process-wide cache of image textures by path
// (relative to the texture root, "Textures/" in the application). It keeps
// weak references only: a texture is freed when its last user lets go and
// read again when next asked for. A texture still held from an earlier GL
// context is read again in place when next asked for, so its holders see
// it in the context they draw in. Paths compare byte for byte as passed.
//
// Thread: GetInstance from any thread; everything else on the render
// thread with the GL context current.
#include <map>
#include <memory>
#include <string>

#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class TextureManager {
 public:
  static TextureManager& GetInstance();

  void SetRootPath(const std::string& root) { m_root = root; }
  const std::string& GetRootPath() const { return m_root; }

  // Never empty: the live cached texture of that path (whatever `sRGB`
  // says; read again when it belongs to an earlier context), else a freshly
  // loaded one that takes the cache entry. A missing
  // or unreadable file gives a texture with a GL name and no image.
  TexturePtr GetTexture(const std::string& path, bool sRGB);
  // A new texture read from root/path through the engine file system; a
  // missing file raises the assertion report "Texture '...' can not be
  // found.".
  TexturePtr LoadTexture(const std::string& path, bool sRGB);

 private:
  TextureManager() = default;
  // Fills `texture` from root/path (see LoadTexture).
  void Read(Texture& texture, const std::string& path, bool sRGB) const;

  std::string m_root;
  std::map<std::string, std::weak_ptr<Texture>> m_cache;
};

}  // namespace NQ
