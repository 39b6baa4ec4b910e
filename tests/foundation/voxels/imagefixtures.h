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
// A raw little-endian NRRD volume of `x` by `y` by `z` samples of NRRD type
// `type` ("int16", "uint8", ...), `values` (x fastest) stored as integers
// of `bytes` bytes.
void WriteNRRD(const std::string& path, const std::string& type, int bytes, int x, int y, int z,
               const std::vector<int64_t>& values);
// The first `length` bytes of `bytes`, as a file cut short there.
void WritePrefix(const std::string& path, const std::vector<uint8_t>& bytes, size_t length);
// How a reader refuses a file of `length` bytes whose headers promise
// `promised`.
std::string TruncationText(size_t length, size_t promised);
// `count` bytes counting up from 0 (mod 256): samples whose place is their value.
std::vector<uint8_t> Counting(size_t count);

// A TIFF written with libtiff. Sample values come from TiffSampleValue.
struct TiffFixture {
  int width = 5;
  int height = 3;
  int pages = 1;
  int samples = 1;
  int bits = 8;
  int format = 1;  // 1 unsigned, 2 signed, 3 floating point
  bool planar = false;
  bool tiled = false;  // 16 x 16 tiles, else strips of 2 rows
  bool bigEndian = false;
  float resolution = 0.0f;  // pixels per unit in x and y; 0 writes none
  int resolutionUnit = 3;   // 2 inch, 3 centimetre
  int compression = 1;      // 1 none, 8 deflate
  int valueOffset = 0;      // added to every value, to tell files apart
};

// The value stored at (page, x, y, sample): page x 1000 + y x 100 + x x 10 +
// sample (+ the fixture's offset), then wrapped to 8 or 16 bits, spread over the
// high bytes for 32 bits, shifted to centre for signed, / 8 for floats.
double TiffSampleValue(const TiffFixture& fixture, int page, int x, int y, int sample);
void WriteTIFF(const std::string& path, const TiffFixture& fixture);

}  // namespace voxel_fixtures
