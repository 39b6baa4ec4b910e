/*
 * Serves textures by path from a map of weak references, loading on a miss and refilling in place
 * when the GL context has changed.
 */
#include "nqframework/nqtexture/nqtexturemanager.h"

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqtexture/nqpvrreader.h"

namespace NQ {

TextureManager& TextureManager::GetInstance() {
  static TextureManager manager;
  return manager;
}

TexturePtr TextureManager::GetTexture(const std::string& path, bool sRGB) {
  // Adds an empty entry for a new path; an expired entry is treated the same and overwritten
  // below.
  std::weak_ptr<Texture>& entry = m_cache[path];
  if (TexturePtr cached = entry.lock()) {
    if (cached->IsOfCurrentContext()) return cached;
    // The same object gets a new name, so existing holders need not fetch it again.
    cached->Renew();
    Read(*cached, path, sRGB);
    return cached;
  }
  TexturePtr texture = LoadTexture(path, sRGB);
  entry = texture;
  return texture;
}

TexturePtr TextureManager::LoadTexture(const std::string& path, bool sRGB) {
  TexturePtr texture = Texture::Create();
  Read(*texture, path, sRGB);
  return texture;
}

void TextureManager::Read(Texture& texture, const std::string& path, bool sRGB) const {
  const FileHandle file =
      FileSystem::OpenFile(FileSystem::path(m_root) / path, IFile::FILE_READ, Location::Resources);
  VQASSERT(file.Valid(), "Texture '%s' can not be found.", path.c_str());
  // The result is dropped: after a failed read the caller still gets the texture.
  PVRReader::Read(texture, file, sRGB);
}

}  // namespace NQ
