#pragma once
// PanoramaProjection: where each pixel of an equirectangular panorama is
// found on the six 90-degree faces of a cube rendered around the eye.
// Every output pixel gets 16 samples (a 4 x 4 grid inside the pixel), each
// mapped to a face and a position on it; Fill averages the face pixels the
// samples land on.
//
// Faces by index: 0 down, 1 left, 2 front, 3 right, 4 back, 5 up ("left"
// and "right" relative to the horizontal view direction).
//
// Thread: any; no shared state.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/voxels/raster/raster.h"

class PanoramaProjection {
 public:
  enum Face : int8_t { kDown = 0, kLeft = 1, kFront = 2, kRight = 3, kBack = 4, kUp = 5 };

  struct Sample {
    int8_t face = kFront;
    double u = 0.0;  // column on the face, pixels
    double v = 0.0;  // row on the face, pixels
  };

  static constexpr int kSamplesPerPixel = 16;

  // A panorama of `width` x `height` pixels over `horizontalExtent` and
  // `verticalExtent` radians from faces of `faceSize` pixels. Unusable
  // parameters (a zero size, extents outside 0.01..2 pi horizontally or
  // 0.01..pi vertically) leave the table empty: Fill then gives black.
  PanoramaProjection(int faceSize, int width, int height, double verticalExtent, double horizontalExtent);

  bool Empty() const { return m_samples.empty(); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // The 16 samples of pixel (x, y); valid only when the table is not empty.
  const Sample* SamplesOf(int x, int y) const;

  // The face and position of one real-valued panorama position.
  Sample Project(double px, double py) const;

  // An RGB raster of the panorama from six RGB faces of faceSize x faceSize
  // (indexed as above; a face of another size or type contributes nothing).
  Raster Fill(const std::array<Raster, 6>& faces) const;

 private:
  int m_faceSize;
  int m_width;
  int m_height;
  double m_verticalExtent;
  double m_horizontalExtent;
  std::vector<Sample> m_samples;
};
