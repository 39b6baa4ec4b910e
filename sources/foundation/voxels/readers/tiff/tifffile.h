#pragma once
// TIFFFile: one open TIFF file as the TIFF reader uses it: its pages, the
// layout and tags of the current page and the decoding of a whole
// page into interleaved samples. libtiff's messages go to the engine log.
// One object per thread; it owns its libtiff handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/tiff/tiffmetadata.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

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
    uint32_t depth = 1;    // planes in one page (ImageDepth, of volumetric tiles)

    bool operator==(const Layout&) const = default;
    // 8, 16 or 32 bits (16 and 32 also as floats), 1 to 4 samples, one
    // plane a page.
    bool Supported() const;
    uint64_t SampleBytes() const { return bitsPerSample / 8; }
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
  // Makes page `page`, whose directory lies at `offset` (from PageOffsets),
  // current. A later page than the current one is reached by reading the
  // directories in between, so a handle that goes through the pages in
  // order reads each directory once; other moves jump to the offset, which
  // libtiff pays for with a walk of the directory chain.
  bool GoToPage(int page, uint64_t offset);
  // Also asks the JPEG codec for RGB output where the page stores YCbCr.
  Layout CurrentLayout();
  // The current page's compression scheme (TIFF tag 259), and "" when this
  // build's libtiff decodes it or why it cannot otherwise. A scheme that
  // cannot be decoded is refused before any buffer is sized for the page.
  std::string CodecRefusal() const;
  // The description, resolution and ImageJ metadata tags of the current
  // page.
  TIFFMetadata::Tags CurrentTags() const;
  // After PageOffsets: false when a page's directory could not be read, so
  // that the chain ended early (a truncated or damaged file).
  bool ChainComplete() const { return m_chainComplete; }
  // After PageOffsets: why the file is refused as shorter than its pages
  // promise (a directory the chain points to, a strip or tile past its
  // end), with both byte counts; "" when every page's bytes are there.
  std::string TruncationRefusal() const;
  // Decodes the current page, whose layout is `layout`, into width x height
  // pixels of interleaved samples (no row padding). False, with the reason
  // logged, when the page or one strip or tile claims more bytes than the
  // file could hold or memory allows (imagebounds.h; nothing is allocated
  // then), or when a strip or tile cannot be decoded.
  bool DecodePage(const Layout& layout, std::vector<uint8_t>& pixels);
  // True when the current page keeps its samples interleaved in strips,
  // the pages DecodeRows reads.
  bool HasInterleavedStrips(const Layout& layout);
  // Hands each row of the current page (interleaved samples, unpadded) to
  // `row` straight from its decoded strip; the strip buffer is kept for the
  // next page. Only for pages with HasInterleavedStrips. False, with the
  // reason logged, when a strip cannot be decoded (the rows before it were
  // handed over).
  using RowSink = std::function<void(uint32_t y, const uint8_t* row)>;
  bool DecodeRows(const Layout& layout, const RowSink& row);
  // The current page's decoded bytes, and `blockBytes` of one strip or
  // tile, against the bytes its strips or tiles hold in the file, its
  // codec's largest ratio and the memory
  // budget (imagebounds.h). False, with the refusal logged, when either
  // cannot be.
  bool SizesPlausible(const Layout& layout, uint64_t blockBytes = 0) const;
  // The same check, not logged: why the sizes are refused ("a page of W x H
  // pixels is refused: ..."), or "" when they are plausible.
  std::string SizeRefusal(const Layout& layout, uint64_t blockBytes = 0) const;

  // Images stored one after another behind the current page's header, as
  // ImageJ saves stacks of more than 4 GiB: "" when `images` images of the
  // page's layout fit from the page's first byte, which is then in
  // `firstByte`; otherwise why they cannot be read (a compressed, tiled or
  // planar page, strips that do not follow each other, a file that ends
  // before the last image: "the file is truncated: ...").
  std::string ImagesBehindHeaderRefusal(const Layout& layout, int images, uint64_t& firstByte) const;
  // Image `image` of those, at `firstByte`, as DecodePage gives a page:
  // interleaved samples in the machine's byte order. False, with the reason
  // logged, when the bytes cannot be read.
  bool ReadImageBehindHeader(const Layout& layout, uint64_t firstByte, int image, std::vector<uint8_t>& pixels) const;

 private:
  static constexpr uint32_t kImageJByteCountsTag = 50838;
  static constexpr uint32_t kImageJMetadataTag = 50839;

  void ReadImageJTags(TIFFMetadata::Tags& tags) const;
  // What the file itself says of one directory, read past libtiff, which
  // forgets a next offset it cannot reach and skips values it cannot read.
  struct RawDirectory {
    uint64_t end = 0;   // the end of its entries and of the values they point to
    uint64_t next = 0;  // the next directory's offset; 0 for the last
  };
  RawDirectory ReadRawDirectory(const NQ::FileHandle& file, uint64_t offset) const;
  // The end of the furthest strip or tile of the current page.
  uint64_t CurrentBlocksEnd() const;
  // The byte counts of the current page's strips or tiles, summed.
  uint64_t CurrentBlocksBytes() const;

  std::string m_path;
  TIFF* m_tiff = nullptr;
  std::vector<uint8_t> m_strip;  // DecodeRows' buffer
  int m_page = -1;               // the current page's number; -1 unknown
  bool m_chainComplete = true;
  uint64_t m_promisedEnd = 0;  // the furthest byte the walked pages reach
};
