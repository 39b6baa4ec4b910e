#pragma once
// RenderSchemes: the rendering state of one voxel project. It holds the
// project's own copy of the process-wide render list (read once from
// "shaders/RenderSchemes.xml" by OpenSchemeFile) with the index of the
// current render, the colour palette the volume is coloured with, and the
// project's transfer function, which can stand in for a palette under the
// id "transfer". Its settings are exchanged as JSON and kept in the
// project's metadata database per experiment and shader preset.
//
// Value type: copies hold their own renders and palette maps; they share
// the GL programs, the palette textures and the framebuffer that palettes
// added with AddPalette live in.
//
// Thread: render thread with the GL context current (OpenSchemeFile during
// application start-up); nothing is locked.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "foundation/voxels/renderschemes/transferfunction.h"
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {
class FBO;
}
namespace ProjectIO {
class DBAccessor;
class Project;
}  // namespace ProjectIO

class RenderSchemes {
 public:
  using Render = SchemeRender;
  static constexpr const char* k_transferFunctionPaletteID = "transfer";

  // Appends the file's renders to the process-wide list, builds the
  // variants of every render in the list and loads the palette catalogue.
  // A missing file or one without a root element is logged and changes
  // nothing.
  static void OpenSchemeFile(const std::string& path);
  static std::vector<Render>& GetRenders();
  // Empties the palette texture map.
  static void Free();

  // A copy of the process-wide renders and palette maps, render 0 current.
  RenderSchemes();

  // Null, with a warning, for an index outside the list.
  Render* GetRender(int index);
  int GetRenderCount() const { return static_cast<int>(m_renders.size()); }
  // Null while there are no renders.
  Render* GetCurrentRender();
  int GetCurrentRenderID() const { return m_currentRenderID; }
  // Stores the index only; an index outside the list is warned and ignored.
  void SetCurrentRenderID(int index);
  // Render 3, which draws slices; null with a warning when there is none.
  Render* GetSliceRender();

  // Makes render `index` current (others are ignored). Unless
  // keepOwnSettings, the new render takes the old one's slider values and
  // option states wherever uniforms and option names match.
  void ActivateRender(int index, bool keepOwnSettings = false);
  void ApplyCurrentRender();
  void IncreaseCurrentRender();
  void DecreaseCurrentRender();

  // Shows `raster` (RGB8, anything else read as RGBA8) as the palette
  // `name`, replacing the palette the previous AddPalette added.
  void AddPalette(const std::string& name, const Raster& raster);
  bool HasPalette(const std::string& id) const { return m_palettes.count(id) != 0; }
  // The palette textures by name, in name order.
  const std::map<std::string, NQ::TexturePtr>& GetPaletteTextures() const { return m_palettes; }
  // Empty when the current id names no palette texture.
  NQ::TexturePtr GetCurrentPalette() const;
  std::string GetCurrentPaletteID() const { return m_currentPaletteID; }
  // The built-in index of the current palette; 0 when it is none.
  int GetCurrentPaletteIDint() const;
  void SetCurrentPalette(int index);
  void SetCurrentPalette(const std::string& id);
  // Step through the ids in ascending order, wrapping at both ends.
  void NextPalette();
  void PreviousePalette();
  // Binds the current palette (or the transfer function) at texture unit 5.
  void ApplyCurrentPalette();
  Raster GetRaster() const { return m_currentRaster; }
  // Changes whenever a palette's pixels may have changed under the same id
  // (AddPalette, an edit of the transfer function); the built-in and the
  // user's palettes are named by their pixels' hash. With the id it tells
  // what the palette unit shows.
  uint64_t GetPaletteRevision() const { return m_addedPalettes + m_transferFunction.GetRevision(); }
  TransferFunction* GetTransferFunction() { return &m_transferFunction; }

  // The settings document: "ActiveRenderer", "Renders" (per render
  // "EnabledOptions" and "Sliders") and "Palette".
  Json::Value Serialize() const;
  // Takes the document or a JSON string holding its text. Members of the
  // wrong JSON type are warned about and ignored.
  void Deserialize(const Json::Value& document);
  // Keys "<experiment>::<key><preset>" of the project's database; preset 0
  // (and below) adds no number.
  void SaveShaderSettings(ProjectIO::Project& project, int preset = 0);
  void LoadShaderSettings(ProjectIO::Project& project, int preset = 0);
  void SaveShaderSettings(ProjectIO::DBAccessor& database, int preset = 0);
  void LoadShaderSettings(ProjectIO::DBAccessor& database, int preset = 0);

 private:
  // Makes `id` current and reads its pixels back when it names a texture.
  void SelectPaletteWithPixels(const std::string& id);
  void ApplyLegacyPalette(int index);
  void LoadRenderKeys(ProjectIO::DBAccessor& database, const std::string& prefix, Render& render);

  int m_currentRenderID = 0;
  std::string m_currentPaletteID;
  Raster m_currentRaster;
  std::string m_customPaletteID;
  uint64_t m_addedPalettes = 0;  // AddPalette calls
  std::vector<Render> m_renders;
  std::map<std::string, NQ::TexturePtr> m_palettes;
  std::map<std::string, Raster> m_paletteRasters;
  std::map<int, std::string> m_oldPalettes;
  TransferFunction m_transferFunction;
  // Made on the first AddPalette.
  std::shared_ptr<NQ::FBO> m_paletteFramebuffer;
};
