#pragma once
// The process-wide palette catalogue: the sixteen built-in colour maps
// ("ColorMap_1.pvr" to "ColorMap_16.pvr" under the texture root) and the
// user's own PNG files in the "VelquorColorMaps" folder of the pictures
// location. A palette's id is the lower-case hexadecimal SHA-256 of its
// pixel bytes, so identical pictures share one id; an insertion never
// replaces an id already present.
//
// The maps live until the process ends; FreePalettes empties the texture
// map only. Hosts list palettes through these references.
//
// Thread: render thread with the GL context current; nothing is locked.
#include <map>
#include <string>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqtexture/nqtexture.h"

// Palette id -> texture.
std::map<std::string, NQ::TexturePtr>& GetPalettes();
// Built-in palette index (0 to 15) -> palette id.
std::map<int, std::string>& GetOldPalettes();
// Palette id -> its pixels resampled to 1 x 255, for PNG palettes only.
std::map<std::string, Raster>& GetPaletteRaster();

// Adds the built-in colour maps (a missing one is logged and left out),
// then every readable PNG of the user's colour-map folder, creating the
// folder when it is missing. Palette textures made in an earlier GL context
// are dropped first, so the maps get ones of the current context.
void LoadPaletteCatalogue();
// GetPalettes, loaded again first (LoadPaletteCatalogue) when it is empty
// (FreePalettes released it when an engine stopped) or any of its textures
// was made in an earlier GL context: the render list is read once per
// process, and what draws after an engine has gone (a second engine, an
// off-screen render) runs in a later context. With no context current the
// map is returned as it is.
std::map<std::string, NQ::TexturePtr>& GetPalettesOfCurrentContext();
// Empties GetPalettes, releasing its textures.
void FreePalettes();

// The texture's level 0 as 8-bit RGBA of the size GL holds for it. A
// texture of an earlier GL context is not read: the result is an invalid
// Raster and the refusal is logged.
Raster ReadTexturePixels(const NQ::TexturePtr& texture);
