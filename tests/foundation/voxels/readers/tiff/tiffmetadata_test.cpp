#include "foundation/voxels/readers/tiff/tiffmetadata.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TIFFMetadata::Tags Described(const std::string& description) {
  TIFFMetadata::Tags tags;
  tags.description = description;
  return tags;
}

std::string OME(const std::string& pixelAttributes) {
  return "<?xml version=\"1.0\"?><ome:OME xmlns:ome=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
         "<ome:Image ID=\"Image:0\"><ome:Pixels " + pixelAttributes +
         "/></ome:Image></ome:OME>";
}

TEST(TIFFMetadataTest, PagesFollowTheStatedAxisOrder) {
  // ImageJ: channel fastest, then z, then time.
  const TIFFMetadata imagej =
      TIFFMetadata::Parse(Described("ImageJ=1.53t\nimages=24\nchannels=2\nslices=3\nframes=4\n"), 24, 1);
  ASSERT_TRUE(imagej.Valid()) << imagej.GetError();
  EXPECT_EQ(imagej.GetKind(), TIFFMetadata::Kind::ImageJ);
  EXPECT_EQ(imagej.PageOf(1, 2, 3), 1 + 2 * 2 + 3 * 6);
  // A plain ImageJ stack may state only its image count.
  EXPECT_EQ(TIFFMetadata::Parse(Described("ImageJ=1.53t\nimages=7\n"), 7, 1).GetPlanes(), 7);
  // OME: after XY the fastest axis first; element names may carry a prefix.
  const TIFFMetadata ome = TIFFMetadata::Parse(
      Described(OME("DimensionOrder=\"XYTZC\" SizeC=\"3\" SizeZ=\"2\" SizeT=\"4\"")), 24, 1);
  ASSERT_TRUE(ome.Valid()) << ome.GetError();
  EXPECT_EQ(ome.GetPageChannels(), 3);
  EXPECT_EQ(ome.PageOf(2, 1, 3), 3 + 1 * 4 + 2 * 8);
  // Samples of an RGB pixel are OME's channels, not pages.
  const TIFFMetadata rgb = TIFFMetadata::Parse(Described(OME("SizeC=\"3\" SizeZ=\"5\"")), 5, 3);
  ASSERT_TRUE(rgb.Valid()) << rgb.GetError();
  EXPECT_EQ(rgb.GetPageChannels(), 1);
  EXPECT_EQ(rgb.PageOf(0, 4, 0), 4);
}

// How ImageJ saves a stack of more than 4 GiB: one page header and the
// images it describes behind it, numbered as the pages of any stack.
TEST(TIFFMetadataTest, ImageJImagesBehindOnePageHeaderAreCountedAsPages) {
  const TIFFMetadata stack = TIFFMetadata::Parse(Described("ImageJ=1.53t\nimages=30\nchannels=2\nslices=15\n"), 1, 1);
  ASSERT_TRUE(stack.Valid()) << stack.GetError();
  EXPECT_EQ(stack.GetImagesBehindOneHeader(), 30);
  EXPECT_EQ(stack.GetPlanes(), 15);
  EXPECT_EQ(stack.PageOf(1, 3, 0), 7);
  EXPECT_EQ(TIFFMetadata::Parse(Described("ImageJ=1.53t\nimages=30\nslices=30\n"), 30, 1).GetImagesBehindOneHeader(),
            0);
}

TEST(TIFFMetadataTest, MetadataThatDoesNotFitTheFileIsRefused) {
  struct Case {
    std::string description;
    int pages, samples;
    const char* said;
  };
  const Case cases[] = {
      {"ImageJ=1.53t\nchannels=2\nslices=10\n", 12, 1, "describes 20 pages, but it holds 12"},
      {"ImageJ=1.53t\nimages=2\nchannels=2\nslices=1073741824\n", 1, 1, "2147483648 images, more than are read"},
      {OME("SizeZ=\"30\""), 1, 1, "describes 30 pages, but it holds 1"},
      {OME("SizeC=\"5\" SizeZ=\"2\""), 10, 1, "5 channels; at most 4"},
      {OME("SizeC=\"2\""), 1, 3, "2 channels of 3 samples"},
      {"<OME><Image><Pixels", 1, 1, "OME-XML metadata cannot be read"},
      // An order naming an axis twice (or too few) would read one page for several.
      {OME("DimensionOrder=\"XYZZT\" SizeC=\"2\""), 2, 1, "DimensionOrder \"XYZZT\" is not"},
      {OME("DimensionOrder=\"XYCZ\" SizeC=\"2\""), 2, 1, "DimensionOrder \"XYCZ\" is not"},
      {OME("DimensionOrder=\"ZYXCT\" SizeZ=\"2\""), 2, 1, "DimensionOrder \"ZYXCT\" is not"},
      // Counts whose products pass 32 or 64 bits.
      {"ImageJ=1.53t\nimages=2\nchannels=65536\nframes=65536\n", 2, 1, "65536 channels; at most 4"},
      {"ImageJ=1.53t\nimages=2\nchannels=4\nslices=2147483647\nframes=2147483647\n", 2, 1,
       "describes 18446744056529682436 pages, but it holds 2"},
      {OME("SizeC=\"4\" SizeZ=\"2147483647\" SizeT=\"2147483647\""), 2, 1,
       "describes 18446744056529682436 pages, but it holds 2"},
  };
  for (const Case& c : cases) {
    const TIFFMetadata metadata = TIFFMetadata::Parse(Described(c.description), c.pages, c.samples);
    EXPECT_FALSE(metadata.Valid()) << c.description;
    EXPECT_NE(metadata.GetError().find(c.said), std::string::npos) << metadata.GetError();
  }
}

TEST(TIFFMetadataTest, ResolutionTagsAloneAreAPrintResolution) {
  TIFFMetadata::Tags photo;
  photo.xResolution = photo.yResolution = 72.0f;
  for (const int unit : {2, 3}) {
    photo.resolutionUnit = unit;
    const TIFFMetadata metadata = TIFFMetadata::Parse(photo, 1, 3);
    EXPECT_EQ(metadata.GetVoxelSize(), glm::vec3(1.0f));
    EXPECT_EQ(metadata.GetUnit(), "");
  }
  // ImageJ's unit turns the same tags into a size: 4 pixels per micron.
  TIFFMetadata::Tags imagej = Described("ImageJ=1.53t\nunit=micron\nspacing=3\n");
  imagej.xResolution = imagej.yResolution = 4.0f;
  imagej.resolutionUnit = 1;
  const TIFFMetadata sized = TIFFMetadata::Parse(imagej, 1, 1);
  EXPECT_NEAR(sized.GetVoxelSize().x, 250.0f, 1e-3);
  EXPECT_NEAR(sized.GetVoxelSize().z, 3000.0f, 1e-3);
  EXPECT_EQ(sized.GetUnit(), "nm");
}

}  // namespace

namespace {

// ImageJ's binary metadata tag holding `parts`, each a (type, doubles) part,
// in either byte order, and its byte counts.
struct ImageJTag {
  std::vector<std::pair<std::string, std::vector<double>>> parts;
  bool bigEndian = true;
};

void AppendWord(std::vector<uint8_t>& bytes, uint64_t value, int size, bool bigEndian) {
  for (int b = 0; b < size; ++b) bytes.push_back(uint8_t(value >> (8 * (bigEndian ? size - 1 - b : b))));
}

TIFFMetadata::Tags WithImageJTag(const std::string& description, const ImageJTag& tag) {
  TIFFMetadata::Tags tags = Described(description);
  tags.bigEndian = tag.bigEndian;
  std::vector<uint8_t>& data = tags.imageJMetadata;
  AppendWord(data, 0x494a494a, 4, tag.bigEndian);
  for (const auto& [type, values] : tag.parts) {
    AppendWord(data, uint64_t(uint8_t(type[0])) << 24 | uint64_t(uint8_t(type[1])) << 16 |
                         uint64_t(uint8_t(type[2])) << 8 | uint8_t(type[3]),
               4, tag.bigEndian);
    AppendWord(data, 1, 4, tag.bigEndian);
  }
  tags.imageJByteCounts.push_back(static_cast<uint32_t>(data.size()));
  for (const auto& part : tag.parts) {
    for (double value : part.second) {
      uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      AppendWord(data, bits, 8, tag.bigEndian);
    }
    tags.imageJByteCounts.push_back(static_cast<uint32_t>(part.second.size() * 8));
  }
  return tags;
}

}  // namespace

// ImageJ keeps each channel's range in its metadata tag and the range its
// display showed in the description. Only whole, finite, rising pairs
// count; the tag's ranges win, and what is there but not whole is said
// and left out (the description's range then stands).
TEST(TIFFMetadataTest, DisplayRangesAreTheTagsChannelRangesElseTheDescriptions) {
  const double nan = std::nan("");
  const std::string described = "ImageJ=1.53t\nchannels=2\nmin=5\nmax=50\n";
  using Ranges = std::vector<glm::dvec2>;
  const struct {
    const char* name;
    TIFFMetadata::Tags tags;
    Ranges ranges;
    bool ignored;
  } cases[] = {
      {"description", Described("ImageJ=1.11a\nimages=4\nmin=1000.0\nmax=30000.0"), {{1000.0, 30000.0}}, false},
      {"description with CR", Described("ImageJ=1.53t\nmin=-2.5\r\nmax=7\r\n"), {{-2.5, 7.0}}, false},
      {"min alone", Described("ImageJ=1.53t\nmin=10\n"), {}, true},
      {"empty range", Described("ImageJ=1.53t\nmin=10\nmax=10\n"), {}, true},
      {"falling", Described("ImageJ=1.53t\nmin=30\nmax=10\n"), {}, true},
      {"not a number", Described("ImageJ=1.53t\nmin=1x\nmax=10\n"), {}, true},
      {"NaN", Described("ImageJ=1.53t\nmin=nan\nmax=10\n"), {}, true},
      {"infinite", Described("ImageJ=1.53t\nmin=0\nmax=inf\n"), {}, true},
      {"other keys", Described("ImageJ=1.53t\nxmin=0\nxmax=9\n"), {}, false},
      {"no ImageJ", Described("min=0\nmax=9\n"), {}, false},
      {"channel ranges", WithImageJTag(described, {{{"rang", {10, 200, 300, 4000}}}}), {{10, 200}, {300, 4000}}, false},
      {"little-endian", WithImageJTag(described, {{{"rang", {1, 2, 3, 4}}}, false}), {{1, 2}, {3, 4}}, false},
      {"among other parts", WithImageJTag(described, {{{"info", {0.0}}, {"rang", {1, 2, 3, 4}}}}), {{1, 2}, {3, 4}},
       false},
      {"without ranges", WithImageJTag(described, {{{"info", {0.0}}}}), {{5, 50}}, false},
      {"odd count", WithImageJTag(described, {{{"rang", {1, 2, 3}}}}), {{5, 50}}, true},
      {"NaN range", WithImageJTag(described, {{{"rang", {1, 2, nan, 4}}}}), {{5, 50}}, true},
      {"falling range", WithImageJTag(described, {{{"rang", {1, 2, 9, 4}}}}), {{5, 50}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIFFMetadata metadata = TIFFMetadata::Parse(c.tags, 4, 1);
    EXPECT_EQ(metadata.GetDisplayRanges(), c.ranges);
    EXPECT_EQ(!metadata.GetIgnored().empty(), c.ignored) << metadata.GetIgnored();
  }
}

// A tag whose header or byte counts do not fit its bytes is left out with
// the reason, never read past its end.
TEST(TIFFMetadataTest, ADamagedImageJTagIsLeftOutNamingTheDamage) {
  const std::string described = "ImageJ=1.53t\nmin=5\nmax=50\n";
  const TIFFMetadata::Tags whole = WithImageJTag(described, {{{"rang", {1, 2}}}});
  const auto damaged = [&](auto change) {
    TIFFMetadata::Tags tags = whole;
    change(tags);
    return tags;
  };
  const struct {
    const char* name;
    TIFFMetadata::Tags tags;
  } cases[] = {
      {"no byte counts", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts.clear(); })},
      {"header past the end", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts[0] = 4000; })},
      {"header not whole entries", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts[0] = 7; })},
      {"wrong magic", damaged([](TIFFMetadata::Tags& t) { t.imageJMetadata[0] = 'X'; })},
      {"part past the end", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts[1] = 0xFFFFFFF8u; })},
      {"more parts than counted", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts.pop_back(); })},
      {"part not whole doubles", damaged([](TIFFMetadata::Tags& t) { t.imageJByteCounts[1] = 12; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIFFMetadata metadata = TIFFMetadata::Parse(c.tags, 4, 1);
    EXPECT_EQ(metadata.GetDisplayRanges(), std::vector<glm::dvec2>{glm::dvec2(5, 50)});
    EXPECT_NE(metadata.GetIgnored().find("ImageJ's metadata tag is damaged"), std::string::npos)
        << metadata.GetIgnored();
  }
}
