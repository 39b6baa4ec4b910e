#pragma once
// Small image files for the reader tests, written in the test with the
// codecs' own writers (or by hand for bitmaps) into a temporary folder that
// goes with the fixture.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voxel_fixtures {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& Root() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// A PNG of the given colour type and bit depth; `rows` are the packed rows
// exactly as stored (16-bit samples most significant byte first). Palette
// entries are RGB triples.
void WritePNG(const std::string& path, int width, int height, int colorType, int bitDepth,
              const std::vector<std::vector<uint8_t>>& rows,
              const std::vector<uint8_t>& paletteRgb = {});
// A baseline JPEG of 1 or 3 components at quality 100.
void WriteJPEG(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace voxel_fixtures
