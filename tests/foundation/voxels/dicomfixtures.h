#pragma once
// A small DICOM writer for the reader tests: data elements in every
// encoding the reader walks, and whole image files built from them.
#include <cstdint>
#include <string>
#include <vector>

namespace dicom_fixtures {

enum class Syntax {
  kExplicitLittle,     // 1.2.840.10008.1.2.1
  kImplicitLittle,     // 1.2.840.10008.1.2
  kExplicitBig,        // 1.2.840.10008.1.2.2
  kRawImplicit,        // implicit little endian, no preamble and no meta group
  kRawExplicitLittle,  // explicit little endian, no preamble and no meta group
  kRawExplicitBig,     // explicit big endian, no preamble and no meta group
  kJPEGBaseline,       // 1.2.840.10008.1.2.4.50, encapsulated
  kJPEG2000,           // 1.2.840.10008.1.2.4.90, encapsulated
};

// One element in the data set encoding of `syntax`. Odd values are padded
// (text with a blank, binary with 0); types with 32-bit lengths (OB, OW,
// SQ, UN, UT) get them. `undefinedLength` writes FFFFFFFF as the length.
std::string Element(Syntax syntax, uint16_t group, uint16_t element, const std::string& vr,
                    std::string value, bool undefinedLength = false);
// An unsigned 16-bit value in the byte order of `syntax`.
std::string US(Syntax syntax, uint16_t value);
// Item and delimiter headers: (FFFE,E000) with a length (FFFFFFFF for
// undefined), (FFFE,E00D) and (FFFE,E0DD).
std::string Item(Syntax syntax, uint32_t length);
std::string ItemDelimiter(Syntax syntax);
std::string SequenceDelimiter(Syntax syntax);
// Preamble, "DICM" and the meta group naming `syntax` (nothing for the raw
// one). `uid` overrides the transfer syntax text.
std::string Meta(Syntax syntax, const std::string& uid = "");
// Preamble, "DICM" and a meta group that names no transfer syntax.
std::string MetaWithoutSyntax();

struct Image {
  int columns = 4;
  int rows = 3;
  int frames = 1;  // 1 writes no Number of Frames
  int samplesPerPixel = 1;
  int planar = 0;
  int bitsAllocated = 16;
  int bitsStored = 16;
  bool isSigned = false;
  float z = 0.0f;
  int instance = 0;  // 0 writes no Instance Number
  std::string pixelSpacing = "0.5\\0.25";
  std::string windowCenter, windowWidth, rescaleIntercept, rescaleSlope, spacingBetweenSlices;
  // Stored sample values, channels interleaved, frame after frame; sized
  // by Image's own fields when empty (every sample 0).
  std::vector<int32_t> samples;
  // Elements placed just before the pixel data.
  std::string extra;
  // Compressed frames, one item each: written encapsulated in every
  // syntax, as they are (with no frame) in the compressed ones.
  std::vector<std::string> frameBytes;
};

// The whole file.
std::string WriteImage(Syntax syntax, const Image& image);
void Save(const std::string& path, const std::string& bytes);
std::string Load(const std::string& path);

}  // namespace dicom_fixtures
