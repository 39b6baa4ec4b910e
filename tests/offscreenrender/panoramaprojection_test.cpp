// The panorama's projection table: which cube face each sample reads, where
// the seams lie, and how the faces' pixels are averaged.
#include <gtest/gtest.h>

#include <cmath>

#include "offscreenrender/panoramaprojection.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A panorama position of the 360 x 180 degree table at `longitude` on the
// equator.
double ColumnAt(const PanoramaProjection& table, double longitude) {
  // Longitude -pi maps to column 0, zero to the middle and pi to the full width. In a table 400
  // wide, pi / 2 gives 400 * 1.5 / 2 = 300.
  return table.GetWidth() * (longitude / kPi + 1.0) / 2.0;
}

// A square face of one colour, so a pixel's value tells which face it came from, wherever on the
// face the sample landed.
Raster Face(int size, uint8_t r, uint8_t g, uint8_t b) {
  Raster face = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, size, 1));
  for (int i = 0; i < size * size; ++i) {
    face.GetData()[i * 3] = r;
    face.GetData()[i * 3 + 1] = g;
    face.GetData()[i * 3 + 2] = b;
  }
  return face;
}

// Each case spoils one argument: a zero size, or an angle below or above its range. The upper
// limits are close: 3.2 is just over pi, and 6.3 just over 2 * pi, about 6.283.
TEST(PanoramaProjection, RejectsUnusableParameters) {
  struct Case {
    int f, w, h;
    double b, c;
  };
  const Case cases[] = {{0, 8, 4, kPi, 2 * kPi},     {4, 0, 4, kPi, 2 * kPi},  {4, 8, 0, kPi, 2 * kPi},
                        {4, 8, 4, 0.001, 2 * kPi},   {4, 8, 4, 3.2, 2 * kPi},  {4, 8, 4, kPi, 0.001},
                        {4, 8, 4, kPi, 6.3}};
  for (const Case& c : cases) {
    const PanoramaProjection table(c.f, c.w, c.h, c.b, c.c);
    EXPECT_TRUE(table.Empty()) << c.f << " " << c.w << " " << c.h << " " << c.b << " " << c.c;
    // An empty table gives a black image of the asked size.
    const Raster image = table.Fill({});
    // With a zero width or height there is no pixel to look at, so only the other cases check the
    // image.
    if (c.w > 0 && c.h > 0) {
      ASSERT_EQ(image.GetSize(), glm::ivec3(c.w, c.h, 1));
      EXPECT_EQ(image.GetData()[0], 0);
    }
  }
  EXPECT_FALSE(PanoramaProjection(4, 16, 8, kPi, 2 * kPi).Empty());
}

TEST(PanoramaProjection, FacesFollowTheLongitudeAndLatitude) {
  const PanoramaProjection table(100, 400, 200, kPi, 2 * kPi);
  // Half the face size. The middle of the panorama looks along the front face's axis and so has to
  // hit the centre of that face.
  const double h = 50.0;
  const PanoramaProjection::Sample front = table.Project(200.0, 100.0);
  EXPECT_EQ(front.face, PanoramaProjection::kFront);
  EXPECT_DOUBLE_EQ(front.u, h);
  EXPECT_DOUBLE_EQ(front.v, h);
  EXPECT_EQ(table.Project(ColumnAt(table, -kPi / 2), 100.0).face, PanoramaProjection::kLeft);
  EXPECT_EQ(table.Project(ColumnAt(table, kPi / 2), 100.0).face, PanoramaProjection::kRight);
  // The back face is split between the two ends of the row, so it is probed 0.01 radians inside
  // each end.
  EXPECT_EQ(table.Project(ColumnAt(table, kPi - 0.01), 100.0).face, PanoramaProjection::kBack);
  EXPECT_EQ(table.Project(ColumnAt(table, -kPi + 0.01), 100.0).face, PanoramaProjection::kBack);
  // The last rows look straight up, the first straight down.
  EXPECT_EQ(table.Project(200.0, 199.0).face, PanoramaProjection::kUp);
  EXPECT_EQ(table.Project(200.0, 1.0).face, PanoramaProjection::kDown);
}

TEST(PanoramaProjection, SeamsLieTheToleranceBelowTheirAngles) {
  // Face size 1 makes the tolerance t = 0.0785 wide enough to step into.
  const PanoramaProjection table(1, 8, 4, kPi, 2 * kPi);
  // Equal to pi / 40. The seam between front and right thus lies at 0.7854 - 0.0785 = 0.7069. The
  // probes half a tolerance and one and a half tolerances below pi / 4, at 0.7461 and 0.6676, fall
  // on either side of it.
  const double t = 0.07853981633974483;
  // Column 5 of 8 is exactly pi/4.
  EXPECT_EQ(table.Project(5.0, 2.0).face, PanoramaProjection::kRight);
  EXPECT_EQ(table.Project(ColumnAt(table, kPi / 4 - t / 2), 2.0).face, PanoramaProjection::kRight);
  EXPECT_EQ(table.Project(ColumnAt(table, kPi / 4 - t * 1.5), 2.0).face, PanoramaProjection::kFront);
}

TEST(PanoramaProjection, EachPixelHasSixteenSamplesOnAFourByFourGrid) {
  const PanoramaProjection table(10, 40, 20, kPi, 2 * kPi);
  const PanoramaProjection::Sample* samples = table.SamplesOf(20, 10);
  for (int j = 0; j < PanoramaProjection::kSamplesPerPixel; ++j) {
    // Samples run row by row at -0.375, -0.125, 0.125 and 0.375 around the pixel's position.
    // Sample 6 is in column 2 of row 1, so for this pixel it lies at 20.125, 9.875.
    const PanoramaProjection::Sample expected = table.Project(20 - 0.375 + 0.25 * (j % 4), 10 - 0.375 + 0.25 * (j / 4));
    EXPECT_EQ(samples[j].face, expected.face);
    EXPECT_DOUBLE_EQ(samples[j].u, expected.u);
    EXPECT_DOUBLE_EQ(samples[j].v, expected.v);
  }
}

TEST(PanoramaProjection, FillAveragesTheSamplesThatLandOnAFace) {
  const int f = 8;
  const PanoramaProjection table(f, 4 * f, 2 * f, kPi, 2 * kPi);
  std::array<Raster, 6> faces;
  // Red is 40 times the face's index and so identifies the face; green and blue are the same on
  // all six.
  for (int i = 0; i < 6; ++i) faces[i] = Face(f, static_cast<uint8_t>(40 * i), 7, 200);
  const Raster panorama = table.Fill(faces);
  ASSERT_EQ(panorama.GetDataType(), Raster::RGB8);
  ASSERT_EQ(panorama.GetSize(), glm::ivec3(4 * f, 2 * f, 1));
  // Row f, column 2 * f of an image 4 * f wide, three bytes a pixel: for f = 8 that is byte (256 +
  // 16) * 3 = 816.
  const uint8_t* centre = panorama.GetData() + (f * 4 * f + 2 * f) * 3;
  EXPECT_EQ(centre[0], 40 * PanoramaProjection::kFront);
  EXPECT_EQ(centre[1], 7);
  EXPECT_EQ(centre[2], 200);
  // A pixel straddling the front and right faces averages both.
  const int seamColumn = 5 * f / 2;
  const uint8_t* seam = panorama.GetData() + (f * 4 * f + seamColumn) * 3;
  int fromFront = 0;
  const PanoramaProjection::Sample* samples = table.SamplesOf(seamColumn, f);
  for (int j = 0; j < 16; ++j) fromFront += samples[j].face == PanoramaProjection::kFront;
  // Without samples from both faces the average below would prove nothing about mixing.
  ASSERT_GT(fromFront, 0);
  ASSERT_LT(fromFront, 16);
  // The 80 and 120 are the reds of the front and right faces, 40 * 2 and 40 * 3. The division
  // drops the fraction: 7 front samples would give 1640 / 16 = 102.
  EXPECT_EQ(seam[0], (fromFront * 80 + (16 - fromFront) * 120) / 16);
}

TEST(PanoramaProjection, FacesOfTheWrongSizeOrTypeContributeNothing) {
  const int f = 8;
  const PanoramaProjection table(f, 4 * f, 2 * f, kPi, 2 * kPi);
  std::array<Raster, 6> faces;
  for (int i = 0; i < 6; ++i) faces[i] = Face(f, 90, 90, 90);
  // Only the front face is one pixel too large. The centre pixel takes its samples from that face
  // alone, so it must stay black and show neither the 255 nor the 90 of the other faces.
  faces[PanoramaProjection::kFront] = Face(f + 1, 255, 255, 255);
  const Raster panorama = table.Fill(faces);
  const uint8_t* centre = panorama.GetData() + (f * 4 * f + 2 * f) * 3;
  EXPECT_EQ(centre[0], 0);
}

}  // namespace
