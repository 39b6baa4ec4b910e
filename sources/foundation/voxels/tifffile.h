#pragma once
// TIFFFile: one open TIFF file as the TIFF reader uses it: its pages, the
// layout of the current page, its resolution and the decoding of a whole
// page into interleaved samples. libtiff's messages go to the engine log.
// One object per thread; it owns its libtiff handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

typedef struct tiff TIFF;

class TIFFFile {
 public:
  struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    int samples = 0;
    int bitsPerSample = 0;
    int sampleFormat = 0;  // 1 unsigned, 2 signed, 3 floating point
    bool planar = false;   // samples stored plane by plane

    bool operator==(const Layout&) const = default;
    // 8, 16 or 32 bits (16 and 32 also as floats), 1 to 4 samples.
    bool Supported() const;
    uint64_t SampleBytes() const { return bitsPerSample / 8; }
  };

  // What the file says of the size of a pixel.
  struct Resolution {
    glm::vec3 dimensions{1.0f};  // in metres when `metres`, else unitless
    bool metres = false;
    bool stated = false;         // false: the file says nothing
  };

  explicit TIFFFile(const std::string& path);
  ~TIFFFile();
  TIFFFile(const TIFFFile&) = delete;
  TIFFFile& operator=(const TIFFFile&) = delete;

  bool Valid() const { return m_tiff != nullptr; }
  const std::string& Path() const { return m_path; }
  // Directory offsets of every page, walking the chain from the first page;
  // leaves the file on its first page.
  std::vector<uint64_t> PageOffsets();
  // Makes the page at a directory offset (from PageOffsets) current.
  bool GoToPage(uint64_t offset);
  // Also asks the JPEG codec for RGB output where the page stores YCbCr.
  Layout CurrentLayout();
  Resolution CurrentResolution() const;
  // Decodes the current page, whose layout is `layout`, into width x height
  // pixels of interleaved samples (no row padding). False, with the reason
  // logged, when the page or one strip or tile claims more bytes than the
  // file could hold or memory allows (imagebounds.h; nothing is allocated
  // then), or when a strip or tile cannot be decoded.
  bool DecodePage(const Layout& layout, std::vector<uint8_t>& pixels);
  // The current page's decoded bytes, and `blockBytes` of one strip or
  // tile, against the file's size, its codec's largest ratio and the memory
  // budget (imagebounds.h). False, with the refusal logged, when either
  // cannot be.
  bool SizesPlausible(const Layout& layout, uint64_t blockBytes = 0) const;

 private:

  std::string m_path;
  TIFF* m_tiff = nullptr;
};
