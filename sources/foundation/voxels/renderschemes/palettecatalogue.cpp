/*
 * Collects colour palettes from built-in texture files and the user's PNG files into process-wide
 * maps keyed by a hash of the pixels. Loading first drops textures of an earlier GL context and
 * then adds whatever ids are absent, so it can be run repeatedly. GetPalettesOfCurrentContext
 * decides when such a reload is due. Index-to-id entries and resampled rasters do not depend on a
 * context and survive both a reload and FreePalettes.
 */
#include "foundation/voxels/renderschemes/palettecatalogue.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdio>

#include "foundation/voxels/renderschemes/palettepng.h"
#include "misc/filehelpers/sha256.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace {

// File names count from 1 to 16, while the indices in GetOldPalettes count from 0 to 15.
constexpr int kBuiltInCount = 16;
const char* const kUserFolder = "VelquorColorMaps";
constexpr int kRampHeight = 255;

std::string HashOf(const uint8_t* bytes, size_t length) {
  return sha256(reinterpret_cast<const char*>(bytes), length);
}

void AddBuiltIn(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "ColorMap_%d.pvr", number);
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  // Tested before the texture manager is asked, so a missing file costs one palette and a log
  // line, and the other built-in maps still load.
  if (!NQ::FileSystem::IsFile(textures.GetRootPath() + name)) {
    Log(1, "Built-in colour map %s is missing; it is not offered", name);
    return;
  }
  NQ::TexturePtr texture = textures.GetTexture(name, false);
  // The hash is taken over the pixels as GL returns them in RGBA8, not over the bytes of the file.
  const Raster pixels = ReadTexturePixels(texture);
  const std::string id = HashOf(pixels.GetData(), pixels.GetLength());
  GetPalettes().emplace(id, texture);
  // ColorMap_1 gets index 0. If two files hold equal pixels, the second texture is not kept, but
  // its index still leads to the shared id.
  GetOldPalettes().emplace(number - 1, id);
}

// Uploads with byte-aligned rows: palette rows are rarely a multiple of 4.
NQ::TexturePtr UploadPng(const PalettePng& png) {
  const bool wide = png.bitDepth > 8;
  const bool alpha = png.channels == 4;
  // Four channels of 16 bits give GL_RGBA16, three of 8 bits GL_RGB8. DecodePalettePng lets no
  // other channel counts or depths through.
  const GLint internal = alpha ? (wide ? GL_RGBA16 : GL_RGBA8) : (wide ? GL_RGB16 : GL_RGB8);
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // An RGB8 palette one pixel wide has rows of 3 bytes. With an alignment of 4, GL would step 4
  // bytes per row, shift the colours and read past the end of the pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, static_cast<GLsizei>(png.width), static_cast<GLsizei>(png.height), 0,
               alpha ? GL_RGBA : GL_RGB, wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, png.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  texture->Unbind();
  // glTexImage2D bypasses the texture object, so its recorded size has to be filled in by hand.
  texture->GetHeader().width = png.width;
  texture->GetHeader().height = png.height;
  return texture;
}

// Copies the packed rows into a padded Raster and shrinks or stretches the result to one column of
// 255 entries, whatever the size of the picture.
Raster PngRaster(const PalettePng& png) {
  const bool wide = png.bitDepth > 8;
  const Raster::DataType type =
      png.channels == 4 ? (wide ? Raster::RGBA16 : Raster::RGBA8) : (wide ? Raster::RGB16 : Raster::RGB8);
  const glm::ivec3 size(static_cast<int>(png.width), static_cast<int>(png.height), 1);
  Raster raster = Raster::ConstructEmpty(type, size);
  if (!raster.Valid()) return raster;
  // Raster rows are 4-byte aligned, the decoded ones packed.
  const size_t rowBytes = png.pixels.size() / png.height;
  for (uint32_t y = 0; y < png.height; ++y)
    std::copy_n(png.pixels.data() + rowBytes * y, rowBytes, raster.GetScanLinePtr(static_cast<int>(y)));
  return raster.Resize(glm::ivec3(1, kRampHeight, 1), true);
}

void AddUserPng(const boost::filesystem::path& file) {
  const NQ::FileHandle handle = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  PalettePng png;
  if (!handle.Valid() || !DecodePalettePng(ReadFileToString(handle), png)) {
    Log(1, "Colour map %s cannot be read; skipped", file.string().c_str());
    return;
  }
  // Hashes the decoded samples, so two files that differ only in compression or metadata get the
  // same id.
  const std::string id = HashOf(png.pixels.data(), png.pixels.size());
  GetPalettes().emplace(id, UploadPng(png));
  GetPaletteRaster().emplace(id, PngRaster(png));
}

// The pictures folder, its product folder, then the colour-map folder in
// it, each made when missing; MkDir makes one level below a folder that
// exists.
bool MakeUserFolder(const boost::filesystem::path& folder) {
  // Outermost folder first, since each level needs its parent to exist. The first level that
  // cannot be made ends the attempt, and no user palettes are loaded.
  for (const boost::filesystem::path& level : {folder.parent_path().parent_path(), folder.parent_path(), folder}) {
    if (NQ::FileSystem::IsDirectory(level, NQ::Location::WorkingDir)) continue;
    if (!NQ::FileSystem::IsDirectory(level.parent_path(), NQ::Location::WorkingDir) || !NQ::FileSystem::MkDir(level)) {
      Log(1, "No folder %s for the user's colour maps", level.string().c_str());
      return false;
    }
  }
  return true;
}

void AddUserPngs() {
  const boost::filesystem::path folder = NQ::FileSystem::GetAbsolutePath(kUserFolder, NQ::Location::UserPictures);
  if (folder.empty() || !MakeUserFolder(folder)) return;
  boost::system::error_code error;
  // The error code overloads report failure without throwing. A folder that cannot be listed ends
  // the loop, and palettes added up to then stay.
  for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The extension includes its dot and is compared in lower case, so "MAP.PNG" is taken as well.
    if (boost::algorithm::to_lower_copy(it->path().extension().string()) == ".png") AddUserPng(it->path());
  }
}

// The parameter is exactly the map's element type, key const included; a pair with a non-const key
// would make a converted copy of every entry. Shared by the clean-up and the reload test.
bool IsOfEarlierContext(const std::pair<const std::string, NQ::TexturePtr>& entry) {
  return !entry.second->IsOfCurrentContext();
}

}  // namespace

std::map<std::string, NQ::TexturePtr>& GetPalettes() {
  static std::map<std::string, NQ::TexturePtr> palettes;
  return palettes;
}

std::map<int, std::string>& GetOldPalettes() {
  static std::map<int, std::string> palettes;
  return palettes;
}

std::map<std::string, Raster>& GetPaletteRaster() {
  static std::map<std::string, Raster> rasters;
  return rasters;
}

// The old textures must go before anything is added: emplace never replaces, so a stale texture
// would otherwise keep its id and block the new one.
void LoadPaletteCatalogue() {
  // Textures of an earlier GL context name nothing here: they are made again.
  std::erase_if(GetPalettes(), IsOfEarlierContext);
  for (int number = 1; number <= kBuiltInCount; ++number) AddBuiltIn(number);
  AddUserPngs();
}

std::map<std::string, NQ::TexturePtr>& GetPalettesOfCurrentContext() {
  // Without a context nothing can be made again; the earlier textures are
  // then refused where they would be read.
  std::map<std::string, NQ::TexturePtr>& palettes = GetPalettes();
  // The context is checked first because loading makes GL calls. One stale texture is enough to
  // trigger the reload, which then keeps those of the current context.
  if (HasCurrentGLContext() && (palettes.empty() || std::ranges::any_of(palettes, IsOfEarlierContext))) {
    LoadPaletteCatalogue();
  }
  return palettes;
}

// Leaves the map empty, which is what makes the next GetPalettesOfCurrentContext with a context
// load the catalogue again.
void FreePalettes() { GetPalettes().clear(); }

Raster ReadTexturePixels(const NQ::TexturePtr& texture) {
  // GL names are only meaningful in their own context; the same number could name a different
  // texture in this one.
  if (!texture->IsOfCurrentContext()) {
    Log(1, "Palette texture %u was made in an earlier GL context; its pixels are not read", texture->GetId());
    return Raster();
  }
  texture->Bind(0);
  // The size GL holds, not the recorded one: the read fills exactly that.
  GLint width = 0;
  GLint height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  // RGBA8 rows are multiples of 4 bytes, so the raster needs no padding: 3 pixels take 12 bytes.
  Raster pixels = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
  if (pixels.Valid() && pixels.GetLength() != 0)
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.GetData());
  texture->Unbind();
  return pixels;
}
