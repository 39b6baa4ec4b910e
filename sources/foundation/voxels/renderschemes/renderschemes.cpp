/*
 * Manages which render and which palette a project draws with. OpenSchemeFile fills a process-wide
 * render list; each RenderSchemes then copies that list and the palette maps and changes only its
 * copies. Switching renders can carry slider values and option states across, and the Apply
 * methods put the current choice into GL state. The current palette is held as an id and looked up
 * on use, so an id without a texture is allowed.
 */
#include "foundation/voxels/renderschemes/renderschemes.h"

#include <epoxy/gl.h>
#include <json/value.h>

#include <iterator>

#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "foundation/voxels/renderschemes/schemedocument.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Kept apart from unit 0, which ApplyCurrentPalette makes active again when it has bound a
// palette.
constexpr int kPaletteUnit = 5;
constexpr int kSliceRenderIndex = 3;

}  // namespace

void RenderSchemes::OpenSchemeFile(const std::string& path) {
  Log(0, "Reading SchemeFile: %s", path.c_str());
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) {
    LOG_ERROR("Missing file: %s", path.c_str());
    return;
  }
  SchemeDocument document;
  if (!ReadSchemeDocument(ReadFileToString(file), document)) return;
  std::vector<Render>& renders = GetRenders();
  // Appends, so renders of files opened earlier keep their indices. Instances copy the list when
  // constructed and do not see renders added afterwards.
  std::move(document.renders.begin(), document.renders.end(), std::back_inserter(renders));
  // Covers the whole list, so renders from earlier files are also reloaded, with this document's
  // global options.
  for (Render& render : renders) render.Reload(document.globalOptions);
  LoadPaletteCatalogue();
}

std::vector<RenderSchemes::Render>& RenderSchemes::GetRenders() {
  static std::vector<Render> renders;
  return renders;
}

void RenderSchemes::Free() { FreePalettes(); }

// The members are initialised in the order they are declared, palettes before rasters and old
// indices. That matters because GetPalettesOfCurrentContext may reload the catalogue, and the two
// later copies then include what it added.
RenderSchemes::RenderSchemes()
    : m_renders(GetRenders()), m_palettes(GetPalettesOfCurrentContext()), m_paletteRasters(GetPaletteRaster()),
      m_oldPalettes(GetOldPalettes()) {
  // The current index is already 0, so render 0 takes over its own settings and activates its
  // variant. With an empty list this returns at once.
  ActivateRender(0, false);
  m_currentPaletteID.clear();
}

RenderSchemes::Render* RenderSchemes::GetRender(int index) {
  if (index < 0 || index >= GetRenderCount()) {
    LOG_WARNING("No render %d; there are %d", index, GetRenderCount());
    return nullptr;
  }
  return &m_renders[index];
}

// Silent where GetRender warns, since having no renders is an expected state that callers test
// for.
RenderSchemes::Render* RenderSchemes::GetCurrentRender() {
  if (m_currentRenderID < 0 || m_currentRenderID >= GetRenderCount()) return nullptr;
  return &m_renders[m_currentRenderID];
}

void RenderSchemes::SetCurrentRenderID(int index) {
  if (index < 0 || index >= GetRenderCount()) {
    LOG_WARNING("Render %d cannot be made current; there are %d", index, GetRenderCount());
    return;
  }
  m_currentRenderID = index;
}

RenderSchemes::Render* RenderSchemes::GetSliceRender() { return GetRender(kSliceRenderIndex); }

// Switches in one of two ways: the new render either keeps its own settings, or receives a
// snapshot of the old one's sliders and options before its variant is activated.
void RenderSchemes::ActivateRender(int index, bool keepOwnSettings) {
  if (index < 0 || index >= GetRenderCount()) return;
  if (keepOwnSettings || GetCurrentRender() == nullptr) {
    m_currentRenderID = index;
    m_renders[index].ActivateVariant();
    return;
  }
  const Render& previous = *GetCurrentRender();
  const Json::Value sliders = previous.Serialize();
  // The states are copied out before anything changes, so the transfer also works when `index` is
  // the render already current.
  std::map<std::string, bool> optionStates;
  for (const Render::Option& option : previous.GetOptions())
    optionStates[option.name] = previous.IsOptionEnabled(option.name);
  m_currentRenderID = index;
  Render& next = m_renders[index];
  next.Deserialize(sliders);
  for (const auto& [name, on] : optionStates) next.EnableOption(name, on, true);
  // Comes last so that the variant is activated with all the carried-over options in place.
  next.ActivateVariant();
}

void RenderSchemes::ApplyCurrentRender() {
  if (Render* render = GetCurrentRender()) render->Apply();
}

void RenderSchemes::IncreaseCurrentRender() {
  const int count = GetRenderCount();
  // Wraps at the end: with 4 renders, 3 goes to (3 + 1) % 4 = 0.
  if (count > 0) ActivateRender((m_currentRenderID + 1) % count, false);
}

void RenderSchemes::DecreaseCurrentRender() {
  const int count = GetRenderCount();
  // Adding the count first keeps the left side from going negative: with 4 renders, 0 goes to (0 +
  // 4 - 1) % 4 = 3.
  if (count > 0) ActivateRender((m_currentRenderID + count - 1) % count, false);
}

void RenderSchemes::AddPalette(const std::string& name, const Raster& raster) {
  const glm::ivec3 size = raster.GetSize();
  const bool rgb = raster.GetDataType() == Raster::RGB8;
  // GL reads 3 or 4 bytes a pixel from the raster; any other pixel size
  // would make it read past the buffer.
  if (!raster.Valid() || raster.GetBytesPerVoxel() != (rgb ? 3u : 4u)) {
    LOG_WARNING("Palette %s is not an 8-bit RGB or RGBA picture; not added", name.c_str());
    return;
  }
  // One framebuffer serves all added palettes and is resized for each, which is why only the
  // latest of them can stay in the map.
  if (m_paletteFramebuffer == nullptr) {
    m_paletteFramebuffer = std::make_shared<NQ::FBO>();
    m_paletteFramebuffer->Init(size.x, size.y, false, true, true, false);
  } else {
    m_paletteFramebuffer->Resize(size.x, size.y);
  }
  const NQ::TexturePtr& texture = m_paletteFramebuffer->GetColorTexture();
  texture->Bind(0);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Raster rows are padded to 4 bytes, which is what GL reads by default;
  // the upload says so explicitly in case another unpacking is set.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Redefines the framebuffer's colour texture with the picture itself, so no drawing is needed to
  // fill it.
  glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, size.x, size.y, 0, rgb ? GL_RGB : GL_RGBA,
               GL_UNSIGNED_BYTE, raster.GetData());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  texture->Unbind();
  texture->GetHeader().width = static_cast<uint32_t>(size.x);
  texture->GetHeader().height = static_cast<uint32_t>(size.y);

  m_currentPaletteID = name;
  m_currentRaster = raster;
  // The previous entry has to go before the new one is added: emplace keeps an existing key, and
  // the same name may be added twice in a row.
  m_palettes.erase(m_customPaletteID);
  m_palettes.emplace(name, texture);
  m_customPaletteID = name;
  // Lets users of GetPaletteRevision notice new pixels under an unchanged name.
  ++m_addedPalettes;
}

NQ::TexturePtr RenderSchemes::GetCurrentPalette() const {
  const auto found = m_palettes.find(m_currentPaletteID);
  return found == m_palettes.end() ? NQ::TexturePtr() : found->second;
}

int RenderSchemes::GetCurrentPaletteIDint() const {
  // Several indices can share an id when their pixels are equal; the map is ordered, so the lowest
  // one is returned.
  for (const auto& [index, id] : m_oldPalettes)
    if (id == m_currentPaletteID) return index;
  return 0;
}

void RenderSchemes::SetCurrentPalette(int index) {
  const auto found = m_oldPalettes.find(index);
  // An index counts only if its texture is also in this instance's map; otherwise the current
  // palette stays.
  if (index < 0 || found == m_oldPalettes.end() || m_palettes.count(found->second) == 0) return;
  m_currentPaletteID = found->second;
}

// Takes any id unchecked, including the transfer function's, which has no texture here. The raster
// comes from the stored PNG rasters and is an empty one for other ids.
void RenderSchemes::SetCurrentPalette(const std::string& id) {
  m_currentPaletteID = id;
  const auto found = m_paletteRasters.find(id);
  m_currentRaster = found == m_paletteRasters.end() ? Raster() : found->second;
}

void RenderSchemes::NextPalette() {
  auto found = m_palettes.find(m_currentPaletteID);
  // An id outside the map, such as that of the transfer function when no texture has that name,
  // has no neighbours, so nothing changes.
  if (found == m_palettes.end()) return;
  if (++found == m_palettes.end()) found = m_palettes.begin();
  m_currentPaletteID = found->first;
}

void RenderSchemes::PreviousePalette() {
  auto found = m_palettes.find(m_currentPaletteID);
  if (found == m_palettes.end()) return;
  // Moving to the end first lets std::prev reach the last entry: with ids a, b and c, a steps back
  // to c.
  if (found == m_palettes.begin()) found = m_palettes.end();
  m_currentPaletteID = std::prev(found)->first;
}

void RenderSchemes::ApplyCurrentPalette() {
  // The transfer function is tested before the palette map and applies itself.
  if (m_currentPaletteID == k_transferFunctionPaletteID) {
    m_transferFunction.Apply();
    return;
  }
  const NQ::TexturePtr palette = GetCurrentPalette();
  if (palette == nullptr) return;
  palette->Bind(kPaletteUnit);
  // Clamping keeps linear filtering at one end of the ramp from mixing in colours of the opposite
  // end.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);
}

// Reads the full texture as RGBA8, so built-in palettes get a raster too, unlike in
// SetCurrentPalette. For an id without a texture the id is still stored and the earlier raster
// stays.
void RenderSchemes::SelectPaletteWithPixels(const std::string& id) {
  m_currentPaletteID = id;
  const auto found = m_palettes.find(id);
  if (found != m_palettes.end()) m_currentRaster = ReadTexturePixels(found->second);
}
