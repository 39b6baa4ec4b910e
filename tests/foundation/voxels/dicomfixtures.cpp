/*
 * Builds DICOM files in memory as byte strings, from the smallest piece up: words in a chosen byte
 * order, then data elements, then the meta group and whole images. Element applies the header
 * layout, padding and length of the encoding, while its callers hand it values that are already
 * encoded, binary ones through US or Sample. No state is kept between calls, so the pieces can
 * also be joined by hand into unusual files. Save and Load move the finished strings to and from
 * disk.
 */
#include "foundation/voxels/dicomfixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace dicom_fixtures {

namespace {

bool BigEndian(Syntax syntax) {
  return syntax == Syntax::kExplicitBig || syntax == Syntax::kRawExplicitBig;
}
bool Implicit(Syntax syntax) {
  return syntax == Syntax::kImplicitLittle || syntax == Syntax::kRawImplicit;
}

// Built low byte first and reversed for big endian, so the machine's own order does not matter:
// 0x7FE0 gives E0 7F, or 7F E0 when big.
std::string Word16(uint16_t value, bool big) {
  std::string bytes{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  if (big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::string Word32(uint32_t value, bool big) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  if (big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The raw syntaxes get an empty text; Meta returns before it would ask for theirs.
const char* UidOf(Syntax syntax) {
  switch (syntax) {
    case Syntax::kExplicitLittle:
      return "1.2.840.10008.1.2.1";
    case Syntax::kImplicitLittle:
      return "1.2.840.10008.1.2";
    case Syntax::kExplicitBig:
      return "1.2.840.10008.1.2.2";
    case Syntax::kJPEGBaseline:
      return "1.2.840.10008.1.2.4.50";
    case Syntax::kJPEG2000:
      return "1.2.840.10008.1.2.4.90";
    default:
      return "";
  }
}

// Keeps the low bits, so a negative sample comes out in two's complement: -1 in 16 bits is FF FF.
// A depth other than 8 or 16 is written as 32 bits.
std::string Sample(int32_t value, int bitsAllocated, bool big) {
  if (bitsAllocated == 8) return std::string(1, static_cast<char>(value));
  if (bitsAllocated == 16) return Word16(static_cast<uint16_t>(value), big);
  return Word32(static_cast<uint32_t>(value), big);
}

// Preamble, "DICM", the group length and the meta `group`.
std::string MetaOf(const std::string& group) {
  return std::string(128, '\0') + "DICM" +
         Element(Syntax::kExplicitLittle, 0x0002, 0x0000, "UL", Word32(static_cast<uint32_t>(group.size()), false)) +
         group;
}

}  // namespace

std::string Element(Syntax syntax, uint16_t group, uint16_t element, const std::string& vr,
                    std::string value, bool undefinedLength) {
  // The meta group is explicit little endian whatever the data set uses: a reader has to decode it
  // before it knows the syntax of the rest.
  const bool meta = group == 0x0002;
  const bool big = BigEndian(syntax) && !meta;
  const bool binary =
      vr == "OB" || vr == "OW" || vr == "UN" || vr == "US" || vr == "UL" || vr == "SQ";
  // Padding comes before the length is taken, so the length counts the pad byte.
  if (value.size() % 2 != 0) value.push_back(binary || vr == "UI" ? '\0' : ' ');
  const uint32_t length = undefinedLength ? 0xFFFFFFFFu : static_cast<uint32_t>(value.size());
  std::string bytes = Word16(group, big) + Word16(element, big);
  if (Implicit(syntax) && !meta) return bytes + Word32(length, big) + value;
  static const std::set<std::string> kLong = {"OB", "OW", "OF", "SQ", "UN", "UT"};
  bytes += vr;
  // Two reserved bytes precede the 32-bit length. Types outside kLong have 16 bits for theirs, so
  // their values must stay under 65536 bytes.
  if (kLong.count(vr)) return bytes + std::string(2, '\0') + Word32(length, big) + value;
  return bytes + Word16(static_cast<uint16_t>(length), big) + value;
}

std::string US(Syntax syntax, uint16_t value) { return Word16(value, BigEndian(syntax)); }

std::string Item(Syntax syntax, uint32_t length) {
  const bool big = BigEndian(syntax);
  return Word16(0xFFFE, big) + Word16(0xE000, big) + Word32(length, big);
}

std::string ItemDelimiter(Syntax syntax) {
  const bool big = BigEndian(syntax);
  return Word16(0xFFFE, big) + Word16(0xE00D, big) + Word32(0, big);
}

std::string SequenceDelimiter(Syntax syntax) {
  const bool big = BigEndian(syntax);
  return Word16(0xFFFE, big) + Word16(0xE0DD, big) + Word32(0, big);
}

std::string Meta(Syntax syntax, const std::string& uid) {
  if (syntax == Syntax::kRawImplicit || syntax == Syntax::kRawExplicitLittle ||
      syntax == Syntax::kRawExplicitBig) {
    return "";
  }
  // The version's length is passed because its first byte is 0, where a plain literal would end.
  // For explicit little endian the group takes 14 + 28 = 42 bytes (the 19-character UID is padded
  // to 20), and MetaOf writes 42 as the group length.
  return MetaOf(Element(syntax, 0x0002, 0x0001, "OB", std::string("\0\1", 2)) +
                Element(syntax, 0x0002, 0x0010, "UI", uid.empty() ? UidOf(syntax) : uid));
}

std::string MetaWithoutSyntax() {
  return MetaOf(Element(Syntax::kExplicitLittle, 0x0002, 0x0001, "OB", std::string("\0\1", 2)) +
                Element(Syntax::kExplicitLittle, 0x0002, 0x0012, "UI", "1.2.3"));
}

// Elements go out in ascending tag order, as a data set requires: a new one belongs at its place
// by tag, and image.extra keeps the order only with tags between (0028,1053) and (7FE0,0010).
std::string WriteImage(Syntax syntax, const Image& image) {
  const bool big = BigEndian(syntax);
  std::string data = Meta(syntax);
  data += Element(syntax, 0x0008, 0x0060, "CS", "CT");
  if (!image.spacingBetweenSlices.empty()) {
    data += Element(syntax, 0x0018, 0x0088, "DS", image.spacingBetweenSlices);
  }
  if (image.instance != 0)
    data += Element(syntax, 0x0020, 0x0013, "IS", std::to_string(image.instance));
  data += Element(syntax, 0x0020, 0x0032, "DS", "10\\20\\" + Number(image.z));
  data += Element(syntax, 0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
  data += Element(syntax, 0x0028, 0x0002, "US",
                  US(syntax, static_cast<uint16_t>(image.samplesPerPixel)));
  if (image.samplesPerPixel == 3) {
    data += Element(syntax, 0x0028, 0x0006, "US", US(syntax, static_cast<uint16_t>(image.planar)));
  }
  if (image.frames != 1)
    data += Element(syntax, 0x0028, 0x0008, "IS", std::to_string(image.frames));
  data += Element(syntax, 0x0028, 0x0010, "US", US(syntax, static_cast<uint16_t>(image.rows)));
  data += Element(syntax, 0x0028, 0x0011, "US", US(syntax, static_cast<uint16_t>(image.columns)));
  data += Element(syntax, 0x0028, 0x0030, "DS", image.pixelSpacing);
  data +=
      Element(syntax, 0x0028, 0x0100, "US", US(syntax, static_cast<uint16_t>(image.bitsAllocated)));
  data +=
      Element(syntax, 0x0028, 0x0101, "US", US(syntax, static_cast<uint16_t>(image.bitsStored)));
  data += Element(syntax, 0x0028, 0x0103, "US", US(syntax, image.isSigned ? 1 : 0));
  const std::pair<uint16_t, const std::string*> texts[] = {{0x1050, &image.windowCenter},
                                                           {0x1051, &image.windowWidth},
                                                           {0x1052, &image.rescaleIntercept},
                                                           {0x1053, &image.rescaleSlope}};
  for (const auto& [element, text] : texts) {
    if (!text->empty()) data += Element(syntax, 0x0028, element, "DS", *text);
  }
  data += image.extra;
  if (syntax == Syntax::kJPEGBaseline || syntax == Syntax::kJPEG2000 || !image.frameBytes.empty()) {
    // The first item is the offset table, left empty here; the frames start at the second item.
    std::string items = Item(syntax, 0);
    for (std::string frame : image.frameBytes) {
      // An item's length must be even and includes the pad byte. The loop variable is a copy, so
      // the image keeps its own bytes.
      if (frame.size() % 2 != 0) frame.push_back('\0');
      items += Item(syntax, static_cast<uint32_t>(frame.size())) + frame;
    }
    // Element gives just the header here; with no length in it, the sequence delimiter is what
    // ends the pixel data.
    return data + Element(syntax, 0x7FE0, 0x0010, "OB", "", true) + items +
           SequenceDelimiter(syntax);
  }
  // Starting with size_t keeps the product out of int arithmetic. The default image has 4 x 3 x 1
  // x 1 = 12 samples, 24 bytes at 16 bits.
  const size_t count = size_t(image.columns) * image.rows * image.frames * image.samplesPerPixel;
  std::string pixels;
  for (size_t i = 0; i < count; ++i) {
    // A list that is too short is filled up with zeros, and samples past the count are not
    // written.
    pixels += Sample(i < image.samples.size() ? image.samples[i] : 0, image.bitsAllocated, big);
  }
  return data + Element(syntax, 0x7FE0, 0x0010, image.bitsAllocated == 8 ? "OB" : "OW", pixels);
}

void Save(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened also leaves the stream failed, so this check covers the
  // opening too.
  if (!file) throw std::runtime_error("can not write " + path);
}

std::string Load(const std::string& path) {
  // A file that cannot be opened reads as an empty string, without an error.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace dicom_fixtures
