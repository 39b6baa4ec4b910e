/*
 * Works out once, in the constructor, which cube face and which position on it each of a pixel's
 * 16 sample points sees, by calling Project for each point. Fill then only looks up and averages
 * face pixels, so one object serves many sets of faces of the same size. The table runs pixel by
 * pixel, row by row, and both Fill and SamplesOf rely on that order. Bad parameters leave it
 * empty, which Fill tests first.
 */
#include "offscreenrender/panoramaprojection.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// The seams lie this far (divided by the face size) below their nominal
// angles, so that a sample exactly on a seam takes the following face.
constexpr double kSeamTolerance = 0.07853981633974483;

bool FaceUsable(const Raster& face, int faceSize) {
  return face.GetDataType() == Raster::RGB8 && face.GetSize() == glm::ivec3(faceSize, faceSize, 1) &&
         face.GetData() != nullptr;
}
}  // namespace

PanoramaProjection::PanoramaProjection(int faceSize, int width, int height, double verticalExtent,
                                       double horizontalExtent)
    : m_faceSize(faceSize),
      m_width(width),
      m_height(height),
      m_verticalExtent(verticalExtent),
      m_horizontalExtent(horizontalExtent) {
  const bool usable = faceSize > 0 && width > 0 && height > 0 && verticalExtent >= 0.01 && verticalExtent <= kPi &&
                      horizontalExtent >= 0.01 && horizontalExtent <= 2.0 * kPi;
  if (!usable) return;
  // The cast comes first so that the product is computed in size_t: 16384 x 8192 pixels with 16
  // samples are 2^31, one more than a 32-bit int holds.
  m_samples.resize(static_cast<size_t>(width) * height * kSamplesPerPixel);
  Sample* out = m_samples.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The offsets run from -0.375 to 0.375 around (x, y), column first: j = 6 gives (x + 0.125,
      // y - 0.125).
      for (int j = 0; j < kSamplesPerPixel; ++j) {
        *out++ = Project(x - 0.375 + 0.25 * (j % 4), y - 0.375 + 0.25 * (j / 4));
      }
    }
  }
}

const PanoramaProjection::Sample* PanoramaProjection::SamplesOf(int x, int y) const {
  return m_samples.data() + (static_cast<size_t>(y) * m_width + x) * kSamplesPerPixel;
}

PanoramaProjection::Sample PanoramaProjection::Project(double px, double py) const {
  // The middle of the panorama is longitude 0. With a width of 400 and an extent of 2 pi, px = 300
  // gives pi / 2, the centre of the right face.
  const double longitude = (2.0 * px / m_width - 1.0) * (m_horizontalExtent / (2.0 * kPi)) * kPi;
  const double latitude = (2.0 * py / m_height - 1.0) * (m_verticalExtent / kPi) * kPi / 2.0;
  const double x = std::cos(latitude) * std::cos(longitude);
  const double y = std::sin(latitude);
  const double z = std::sin(longitude) * std::cos(latitude);
  const double t = kSeamTolerance / m_faceSize;

  Sample sample;
  double local = longitude;
  if (longitude > -3.0 * kPi / 4.0 - t && longitude <= -kPi / 4.0 - t) {
    sample.face = kLeft;
    local = longitude + kPi / 2.0;
  } else if (longitude > -kPi / 4.0 - t && longitude <= kPi / 4.0 - t) {
    sample.face = kFront;
  } else if (longitude > kPi / 4.0 - t && longitude <= 3.0 * kPi / 4.0 - t) {
    sample.face = kRight;
    local = longitude - kPi / 2.0;
  } else {
    sample.face = kBack;
    local = longitude > 0.0 ? longitude - kPi : longitude + kPi;
  }
  // A side face ends where tan(latitude) = cos(local): at 45 degrees in the middle of the face
  // (local = 0), but at about 35.3 degrees along its vertical edges.
  const double limit = std::atan2(1.0, 1.0 / std::cos(local));
  if (latitude > limit) sample.face = kUp;
  if (latitude < -limit) sample.face = kDown;

  const double h = m_faceSize / 2.0;
  switch (sample.face) {
    case kFront:
      sample.u = h + h * z / x;
      sample.v = h + h * y / x;
      break;
    case kLeft:
      sample.u = h - h * x / z;
      sample.v = h - h * y / z;
      break;
    case kRight:
      sample.u = h - h * x / z;
      sample.v = h + h * y / z;
      break;
    case kBack:
      sample.u = h + h * z / x;
      sample.v = h - h * y / x;
      break;
    case kUp:
      sample.u = h + h * z / y;
      sample.v = h - h * x / y;
      break;
    default:
      sample.u = h - h * z / y;
      sample.v = h - h * x / y;
      break;
  }
  return sample;
}

Raster PanoramaProjection::Fill(const std::array<Raster, 6>& faces) const {
  Raster panorama = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(m_width, m_height, 1));
  if (Empty() || panorama.GetData() == nullptr) return panorama;
  std::array<bool, 6> usable{};
  for (int i = 0; i < 6; ++i) usable[i] = FaceUsable(faces[i], m_faceSize);
  uint8_t* out = panorama.GetData();
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x, out += 3) {
      uint32_t sum[3] = {0, 0, 0};
      uint32_t count = 0;
      const Sample* samples = SamplesOf(x, y);
      for (int j = 0; j < kSamplesPerPixel; ++j) {
        const Sample& s = samples[j];
        // The cast truncates toward zero. Because of kSeamTolerance, u can be about -0.08 just
        // before a nominal seam, and it still reads column 0 instead of being dropped.
        const auto column = static_cast<int64_t>(s.u);
        const auto row = static_cast<int64_t>(s.v);
        if (!usable[s.face] || column < 0 || row < 0 || column >= m_faceSize || row >= m_faceSize) continue;
        const uint8_t* pixel = faces[s.face].GetData() + (row * m_faceSize + column) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
        ++count;
      }
      // A pixel without a usable sample is black. Otherwise the division rounds down: a sum of
      // 1000 over 16 samples gives 62.
      for (int c = 0; c < 3; ++c) out[c] = count == 0 ? 0 : static_cast<uint8_t>(sum[c] / count);
    }
  }
  return panorama;
}
