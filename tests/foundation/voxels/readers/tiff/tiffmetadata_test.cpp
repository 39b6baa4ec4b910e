#include "foundation/voxels/readers/tiff/tiffmetadata.h"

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

TEST(TIFFMetadataTest, MetadataThatDoesNotFitTheFileIsRefused) {
  struct Case {
    std::string description;
    int pages, samples;
    const char* said;
  };
  const Case cases[] = {
      {"ImageJ=1.53t\nchannels=2\nslices=10\n", 12, 1, "describes 20 pages, but it holds 12"},
      {OME("SizeC=\"5\" SizeZ=\"2\""), 10, 1, "5 channels; at most 4"},
      {OME("SizeC=\"2\""), 1, 3, "2 channels of 3 samples"},
      {"<OME><Image><Pixels", 1, 1, "OME-XML metadata cannot be read"},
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

// ImageJ saves the range its display showed; only a whole, finite, rising
// pair counts, and only in an ImageJ description.
TEST(TIFFMetadataTest, TheDisplayRangeIsAWholeRisingPairOfAnImageJDescription) {
  const struct {
    const char* description;
    bool has;
    double min, max;
  } cases[] = {
      {"ImageJ=1.11a\nimages=4\nmin=1000.0\nmax=30000.0", true, 1000.0, 30000.0},
      {"ImageJ=1.53t\nmin=-2.5\r\nmax=7\r\n", true, -2.5, 7.0},
      {"ImageJ=1.53t\nmin=10\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nmin=10\nmax=10\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nmin=30\nmax=10\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nmin=1x\nmax=10\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nmin=nan\nmax=10\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nmin=0\nmax=inf\n", false, 0.0, 0.0},
      {"ImageJ=1.53t\nxmin=0\nxmax=9\n", false, 0.0, 0.0},
      {"min=0\nmax=9\n", false, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const TIFFMetadata metadata = TIFFMetadata::Parse(Described(c.description), 4, 1);
    EXPECT_EQ(metadata.HasDisplayRange(), c.has) << c.description;
    if (!c.has) continue;
    EXPECT_EQ(metadata.GetDisplayMin(), c.min) << c.description;
    EXPECT_EQ(metadata.GetDisplayMax(), c.max) << c.description;
  }
}
