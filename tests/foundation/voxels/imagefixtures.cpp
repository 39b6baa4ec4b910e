/*
 * Writes small PNG, JPEG, TIFF and NRRD files whose contents a test can predict, plus the
 * temporary folder to keep them in. PNG, JPEG and TIFF go through their own libraries, while
 * WriteNRRD and WritePrefix assemble the bytes themselves and hand them to WriteBytes. For TIFF,
 * WriteTIFF walks pages, planes and blocks, MakeBlock fills each block, and StoreSample encodes
 * what TiffSampleValue computes. A test can call TiffSampleValue for the same coordinates to get
 * the value it should read back. Failure to create the folder or to open an image file for a codec
 * is thrown as std::runtime_error.
 */
#include "foundation/voxels/imagefixtures.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <stdexcept>

#include <jpeglib.h>
#include <tiffio.h>

#include <cstring>

namespace voxel_fixtures {

TempFolder::TempFolder() {
  // mkdtemp needs the six trailing X characters and overwrites them in place with the unique
  // suffix, so the pattern has to be a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "voxeltestXXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}

void WritePNG(const std::string& path, int width, int height, int colorType, int bitDepth,
              const std::vector<std::vector<uint8_t>>& rows, const std::vector<uint8_t>& paletteRgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("can not write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // The bound on i + 2 takes whole triples: 7 bytes give two entries and the last byte is ignored.
  for (size_t i = 0; i + 2 < paletteRgb.size(); i += 3) {
    palette.push_back({paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
  }
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // pixels.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // `rows` must hold `height` rows, each as long as the width, colour type and bit depth imply,
  // since libpng reads that many bytes from the pointer.
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WriteJPEG(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("can not write " + path);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_compress, which may already report
  // errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  // jpeg_set_defaults derives the file's colour space from this one, so it is set first.
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline itself. `pixels` is tightly packed, so row 2 of a
  // 5 pixel wide RGB image starts at byte 30.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + info.next_scanline * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = uint8_t(i);
  return data;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteNRRD(const std::string& path, const std::string& type, int bytes, int x, int y, int z,
               const std::vector<int64_t>& values) {
  // The empty line at the end separates the header from the raw samples.
  const std::string header = "NRRD0004\ntype: " + type + "\ndimension: 3\nsizes: " + std::to_string(x) + " " +
                             std::to_string(y) + " " + std::to_string(z) + "\nendian: little\nencoding: raw\n\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  for (int64_t value : values) {
    // Low byte first on any host. The shift works on the unsigned two's complement pattern, so -2
    // in 2 bytes is stored as FE FF.
    for (int b = 0; b < bytes; ++b) file.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b)));
  }
  WriteBytes(path, file);
}

// `length` must not exceed the size of `bytes`.
void WritePrefix(const std::string& path, const std::vector<uint8_t>& bytes, size_t length) {
  WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
}

std::string TruncationText(size_t length, size_t promised) {
  return "the file is truncated: it ends at byte " + std::to_string(length) +
         "; the header promises " + std::to_string(promised);
}

double TiffSampleValue(const TiffFixture& fixture, int page, int x, int y, int sample) {
  // Page 1, y 2, x 3, sample 1 with no offset gives 1231, which the 8-bit unsigned case wraps to
  // 207.
  const int64_t v = page * 1000 + y * 100 + x * 10 + sample + fixture.valueOffset;
  // Eighths are exact in binary, so 1231 becomes 153.875 and survives storage as a float
  // unchanged.
  if (fixture.format == 3) return double(v) / 8.0;
  // The range is -128 to 127, scaled to -12800 to 12700 for wider samples so that they need more
  // than one byte.
  if (fixture.format == 2) return double(v % 256 - 128) * (fixture.bits == 8 ? 1 : 100);
  switch (fixture.bits) {
    case 8: return double(v % 256);
    case 16: return double(v % 65536);
    // Multiplying by 65537 repeats a value below 65536 in both halves: 1234 (0x04D2) becomes
    // 0x04D204D2.
    default: return double(uint32_t(v) * 65537u);
  }
}

namespace {

// One sample in the file's sample type, in host order (libtiff swaps).
void StoreSample(const TiffFixture& fixture, double value, uint8_t* out) {
  const int bytes = fixture.bits / 8;
  if (fixture.format == 3 && bytes == 4) {
    const float f = float(value);
    std::memcpy(out, &f, 4);
  } else if (bytes == 1) {
    // Going through int64_t keeps negative values well defined: -128 becomes the byte 0x80,
    // whereas converting a negative double straight to an unsigned type is undefined.
    const uint8_t b = uint8_t(int64_t(value));
    std::memcpy(out, &b, 1);
  } else if (bytes == 2) {
    const uint16_t s = uint16_t(int64_t(value));
    std::memcpy(out, &s, 2);
  } else {
    const uint32_t w = uint32_t(int64_t(value));
    std::memcpy(out, &w, 4);
  }
}

// Block (x0, y0) of `width` x `height` pixels holding `samples` samples
// starting at `firstSample`, as stored in a strip or tile.
std::vector<uint8_t> MakeBlock(const TiffFixture& fixture, int page, int x0, int y0, int width, int height,
                               int firstSample, int samples) {
  const int bytes = fixture.bits / 8;
  // Zero filled, because pixels past the image's edge are skipped below and keep this padding. A 5
  // x 3 image in a 16 x 16 tile fills 15 of its 256 pixels.
  std::vector<uint8_t> block(size_t(width) * height * samples * bytes, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s) {
        if (x0 + x >= fixture.width || y0 + y >= fixture.height) continue;
        StoreSample(fixture, TiffSampleValue(fixture, page, x0 + x, y0 + y, firstSample + s),
                    &block[((size_t(y) * width + x) * samples + s) * bytes]);
      }
  return block;
}

}  // namespace

void WriteTIFF(const std::string& path, const TiffFixture& fixture) {
  // In libtiff's mode string "b" and "l" choose big or little endian byte order; "b" does not mean
  // binary here.
  TIFF* tiff = TIFFOpen(path.c_str(), fixture.bigEndian ? "wb" : "wl");
  if (!tiff) throw std::runtime_error("can not write " + path);
  // Planar files store each sample in blocks of its own, so there is one pass per sample with one
  // sample per block; otherwise one pass writes all samples interleaved.
  const int planes = fixture.planar ? fixture.samples : 1;
  const int blockSamples = fixture.planar ? 1 : fixture.samples;
  for (int page = 0; page < fixture.pages; ++page) {
    // Tags belong to a single directory, so they are set again for every page.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, fixture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, fixture.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fixture.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fixture.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, fixture.format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, fixture.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // Grey accounts for one sample and RGB for three, so with 2 or 4 samples the last one has to
    // be declared as extra.
    if (fixture.samples == 2 || fixture.samples == 4) {
      const uint16_t extra[] = {EXTRASAMPLE_UNSPECIFIED};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, fixture.compression);
    if (fixture.resolution > 0) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, fixture.resolution);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, fixture.resolution);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, fixture.resolutionUnit);
    }
    if (fixture.tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    }
    for (int plane = 0; plane < planes; ++plane) {
      const int step = fixture.tiled ? 16 : 2;
      for (int y = 0; y < fixture.height; y += step) {
        // Strips span the full width, so this loop then runs once per strip.
        for (int x = 0; x < fixture.width; x += fixture.tiled ? 16 : fixture.width) {
          const int width = fixture.tiled ? 16 : fixture.width;
          // Tiles are always written whole, but the last strip holds just the rows left: with
          // height 3 the strips have 2 rows and 1 row.
          const int height = fixture.tiled ? 16 : std::min(2, fixture.height - y);
          // A fresh block for each write, since libtiff may swap the bytes of the buffer in place
          // when the file's byte order differs from the host's.
          std::vector<uint8_t> block = MakeBlock(fixture, page, x, y, width, height, plane, blockSamples);
          const tmsize_t written =
              fixture.tiled ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane), block.data(),
                                                tmsize_t(block.size()))
                         : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), block.data(),
                                                 tmsize_t(block.size()));
          if (written < 0) throw std::runtime_error("can not encode " + path);
        }
      }
    }
    // Finishes this page's directory; the tags set next start a new one.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

}  // namespace voxel_fixtures
