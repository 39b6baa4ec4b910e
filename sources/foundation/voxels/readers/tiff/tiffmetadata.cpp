/*
 * Parse picks one of three sources: an ImageJ header, OME-XML or unitless resolution tags. The
 * ImageJ and OME parsers fill the axis sizes and their order, and a plain file keeps its pages as
 * planes. CheckAgainst then compares the sizes with the pages and samples present and, if they
 * fit, has SetStrides work out the strides that PageOf multiplies by. A problem with the axes goes
 * into m_error and makes the metadata invalid, while an unusable display range only goes into
 * m_ignored.
 */
#include "foundation/voxels/readers/tiff/tiffmetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "foundation/voxels/readers/shared/imagebounds.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/readers/tiff/imagejranges.h"

namespace {

constexpr int kMaxChannels = 4;

// The value of "key=value" on its own line of an ImageJ description.
std::string ImageJValue(const std::string& description, const std::string& key) {
  // A newline is put before both the key and the text, so a key matches only at the start of a
  // line: "min" is not found inside "xmin=3", yet a key on the very first line still is.
  const std::string prefix = "\n" + key + "=";
  const std::string text = "\n" + description;
  const size_t start = text.find(prefix);
  if (start == std::string::npos) return "";
  const size_t valueStart = start + prefix.size();
  const size_t end = text.find_first_of("\r\n", valueStart);
  return text.substr(valueStart, end == std::string::npos ? std::string::npos : end - valueStart);
}

int PositiveOr(const std::string& text, int fallback) {
  // atoi gives 0 for empty or non-numeric text, so a missing key, a zero and a negative number all
  // take the fallback.
  const int value = std::atoi(text.c_str());
  return value > 0 ? value : fallback;
}

// The local part of an element name ("ome:Pixels" gives "Pixels").
const char* LocalName(const pugi::xml_node& node) {
  const char* colon = std::strrchr(node.name(), ':');
  return colon ? colon + 1 : node.name();
}

pugi::xml_node FirstPixels(const pugi::xml_node& root) {
  // Searches the whole tree in document order, so the first image counts when there are several.
  return root.find_node([](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && std::strcmp(LocalName(node), "Pixels") == 0;
  });
}

// An OME physical size in metres; 0 when missing or of an unknown unit.
double OMEMetres(const pugi::xml_node& pixels, const char* axis) {
  const std::string size = std::string("PhysicalSize") + axis;
  const pugi::xml_attribute value = pixels.attribute(size.c_str());
  // The negated comparison also turns away NaN, which "<= 0.0" would let through.
  if (!value || !(value.as_double() > 0.0)) return 0.0;
  const pugi::xml_attribute unit = pixels.attribute((size + "Unit").c_str());
  return value.as_double() * VoxelUnit::MetresPer(unit ? unit.value() : "\xC2\xB5m");
}

// "XY" and then each of Z, C and T once, as OME orders the pages' axes.
bool IsDimensionOrder(const std::string& order) {
  const std::string pageAxes = "ZCT";
  // The length test must come first: this form of is_permutation reads as many characters from
  // pageAxes as the order has after "XY". "XYCZT" passes; "XYCCT" fails because C comes twice.
  return order.size() == 5 && order.compare(0, 2, "XY") == 0 &&
         std::is_permutation(order.begin() + 2, order.end(), pageAxes.begin());
}

// Equal bounds are refused as well as reversed ones, so an accepted range has a width above zero.
bool IsRisingRange(double lower, double upper) {
  return std::isfinite(lower) && std::isfinite(upper) && lower < upper;
}

}  // namespace

TIFFMetadata TIFFMetadata::Parse(const Tags& tags, int pages, int samples) {
  TIFFMetadata metadata;
  // The default for a plain file: 20 pages are 20 planes of one channel and one frame. The ImageJ
  // and OME parsers replace it.
  metadata.m_sizes[kPlane] = pages;
  const std::string& description = tags.description;
  // rfind from position 0 can match only at the start of the text, so "ImageJ=" further on does
  // not count.
  if (description.rfind("ImageJ=", 0) == 0) {
    metadata.ParseImageJ(tags);
  } else if (description.find("<OME") != std::string::npos ||
             description.find(":OME ") != std::string::npos) {
    metadata.ParseOME(tags);
  } else if (tags.resolutionUnit == 1 && tags.xResolution > 0.0f && tags.yResolution > 0.0f) {
    // The tags hold pixels per unit, so the size is their inverse: resolutions of 4 and 2 give
    // 0.25 and 0.5.
    metadata.m_voxelSize = glm::vec3(1.0f / tags.xResolution, 1.0f / tags.yResolution, 1.0f);
  }
  metadata.CheckAgainst(pages, samples);
  return metadata;
}

void TIFFMetadata::ParseImageJ(const Tags& tags) {
  m_kind = Kind::ImageJ;
  const std::string& text = tags.description;
  m_sizes[kChannel] = PositiveOr(ImageJValue(text, "channels"), 1);
  m_sizes[kFrame] = PositiveOr(ImageJValue(text, "frames"), 1);
  // A plain stack may give only "images=".
  const int64_t others = int64_t{m_sizes[kChannel]} * m_sizes[kFrame];
  const int64_t images = PositiveOr(ImageJValue(text, "images"), 1);
  // Without "slices=", the planes are what is left of the images: images=60, channels=2 and
  // frames=5 give 60 / 10 = 6. The floor of 1 covers a missing "images=", where the division gives
  // 0. The product of the other axes is 64-bit because two int sizes can pass 32 bits.
  m_sizes[kPlane] = PositiveOr(ImageJValue(text, "slices"), static_cast<int>(std::max<int64_t>(1, images / others)));
  SetOrder({kChannel, kPlane, kFrame});
  ParseImageJDisplayRanges(tags);
  const double metres = VoxelUnit::MetresPer(ImageJValue(text, "unit"));
  // Without a known unit and both resolutions the voxel size stays 1 and the unit empty; the axes
  // and display ranges set above are kept.
  if (metres == 0.0 || !(tags.xResolution > 0.0f) || !(tags.yResolution > 0.0f)) return;
  const double spacing = std::atof(ImageJValue(text, "spacing").c_str());
  // Metres per unit over pixels per unit is metres per pixel: micrometres at 5 pixels per unit
  // give 2e-7. A spacing that is missing or not positive is passed on as 0, unknown.
  SetMetres(metres / tags.xResolution, metres / tags.yResolution,
            spacing > 0.0 ? metres * spacing : 0.0);
}

void TIFFMetadata::ParseImageJDisplayRanges(const Tags& tags) {
  if (!ParseImageJChannelRanges(tags)) ParseImageJDisplayRange(tags.description);
}

bool TIFFMetadata::ParseImageJChannelRanges(const Tags& tags) {
  std::vector<double> values;
  std::string problem;
  if (!ImageJRanges::Read(tags.imageJMetadata, tags.imageJByteCounts, tags.bigEndian, values, problem)) {
    Ignore(problem);
    return false;
  }
  // No ranges in the tag is an ordinary case, so nothing is noted as ignored.
  if (values.empty()) return false;
  std::vector<glm::dvec2> ranges;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    if (!IsRisingRange(values[i], values[i + 1])) break;
    ranges.emplace_back(values[i], values[i + 1]);
  }
  // Catches both an early break and an odd count: five values make at most two pairs, and 4 is not
  // 5.
  if (ranges.size() * 2 != values.size()) {
    Ignore("ImageJ's channel display ranges are not rising pairs of finite numbers");
    return false;
  }
  m_displayRanges = std::move(ranges);
  return true;
}

void TIFFMetadata::ParseImageJDisplayRange(const std::string& text) {
  const std::string minText = ImageJValue(text, "min");
  const std::string maxText = ImageJValue(text, "max");
  // Neither key present is ordinary; only one of them is reported below as unusable.
  if (minText.empty() && maxText.empty()) return;
  char* minEnd = nullptr;
  char* maxEnd = nullptr;
  const double minimum = std::strtod(minText.c_str(), &minEnd);
  const double maximum = std::strtod(maxText.c_str(), &maxEnd);
  // strtod must have stopped at the end of the text, so "12abc" is refused. Empty text needs its
  // own test, as there the end pointer is at the terminator too.
  const bool whole = !minText.empty() && !maxText.empty() && *minEnd == '\0' && *maxEnd == '\0';
  if (!whole || !IsRisingRange(minimum, maximum)) {
    Ignore("ImageJ's display range min=" + minText + ", max=" + maxText + " is not a rising pair of finite numbers");
    return;
  }
  m_displayRanges = {glm::dvec2(minimum, maximum)};
}

void TIFFMetadata::Ignore(const std::string& what) { m_ignored += (m_ignored.empty() ? "" : "; ") + what; }

void TIFFMetadata::ParseOME(const Tags& tags) {
  m_kind = Kind::OME;
  pugi::xml_document document;
  // XML that does not parse and XML without a Pixels element both end as a null node and share one
  // error.
  const pugi::xml_node pixels =
      document.load_string(tags.description.c_str()) ? FirstPixels(document) : pugi::xml_node();
  if (!pixels) {
    m_error = "its OME-XML metadata cannot be read";
    return;
  }
  // A missing size counts as 1, and zero or negative sizes are raised to 1, so later divisions and
  // strides never meet a 0.
  m_sizes[kChannel] = std::max(1, pixels.attribute("SizeC").as_int(1));
  m_sizes[kPlane] = std::max(1, pixels.attribute("SizeZ").as_int(1));
  m_sizes[kFrame] = std::max(1, pixels.attribute("SizeT").as_int(1));
  const std::string order = pixels.attribute("DimensionOrder").as_string("XYZCT");
  if (!IsDimensionOrder(order)) {
    m_error = "its OME-XML DimensionOrder \"" + order + "\" is not XY followed by Z, C and T in some order";
    return;
  }
  Axis axes[3];
  for (int i = 0; i < 3; ++i) {
    // The order has been checked, so a letter that is neither C nor Z is T.
    axes[i] = order[2 + i] == 'C' ? kChannel : order[2 + i] == 'Z' ? kPlane : kFrame;
  }
  SetOrder(axes);
  const double x = OMEMetres(pixels, "X"), y = OMEMetres(pixels, "Y");
  if (x > 0.0 && y > 0.0) SetMetres(x, y, OMEMetres(pixels, "Z"));
}

void TIFFMetadata::SetOrder(const Axis (&order)[3]) { std::copy(order, order + 3, m_order); }

void TIFFMetadata::SetMetres(double x, double y, double z) {
  const VoxelUnit unit = VoxelUnit::FromMetres(x, y, 1.0f);
  m_voxelSize = unit.dimensions;
  // A known z is scaled by the factor that came with the unit, so it is in the same unit as x and
  // y.
  if (z > 0.0) m_voxelSize.z = static_cast<float>(z * unit.factor);
  m_unit = unit.unit;
}

void TIFFMetadata::CheckAgainst(int pages, int samples) {
  // An error from parsing is kept, and the sizes behind it are not judged.
  if (!m_error.empty()) return;
  const int channels = m_sizes[kChannel];
  if (samples > 1 && channels > 1) {
    // OME counts the samples of an RGB pixel as its channels.
    if (channels != samples) {
      m_error = "it stores " + std::to_string(channels) + " channels of " +
                std::to_string(samples) + " samples each, which is not read";
      return;
    }
    // An RGB file with SizeC=3 and SizeZ=10 thus needs 10 pages, not 30. This must come before the
    // channel limit and the page count below.
    m_sizes[kChannel] = 1;
  }
  if (m_sizes[kChannel] > kMaxChannels) {
    m_error = "it has " + std::to_string(m_sizes[kChannel]) + " channels; at most " +
              std::to_string(kMaxChannels) + " are read";
    return;
  }
  // Saturated: a header may claim sizes whose product passes 64 bits.
  const uint64_t needed = ImageBounds::SaturatingProduct(
      ImageBounds::SaturatingProduct(m_sizes[kChannel], m_sizes[kPlane]), m_sizes[kFrame]);
  const bool behindOneHeader = needed > 1 && pages == 1 && m_kind == Kind::ImageJ;
  // The count must fit an int, as both m_imagesBehindOneHeader and the strides are ints.
  if (behindOneHeader && needed > uint64_t(std::numeric_limits<int>::max())) {
    m_error = "its ImageJ metadata describes " + std::to_string(needed) + " images, more than are read";
  } else if (behindOneHeader) {
    // How ImageJ saves a stack of more than 4 GiB: the images one after
    // another behind the first page's header (the reader checks the bytes).
    m_imagesBehindOneHeader = static_cast<int>(needed);
    SetStrides();
  } else if (needed > uint64_t(pages)) {
    m_error = "its metadata describes " + std::to_string(needed) + " pages, but it holds " +
              std::to_string(pages) + " (the file may be truncated)";
  } else {
    SetStrides();  // every product of sizes is now at most `pages`
  }
}

// Each stride is the product of the sizes of the faster axes. ImageJ's order with 2 channels, 5
// planes and 3 frames gives strides 1, 2 and 10.
void TIFFMetadata::SetStrides() {
  int stride = 1;
  for (const Axis axis : m_order) {
    m_strides[axis] = stride;
    stride *= m_sizes[axis];
  }
}

// Indices count from 0 and are not checked here. With strides 1, 2 and 10, channel 1 of plane 3 in
// frame 2 is page 1 + 6 + 20 = 27.
int TIFFMetadata::PageOf(int channel, int plane, int frame) const {
  return m_strides[kChannel] * channel + m_strides[kPlane] * plane + m_strides[kFrame] * frame;
}
