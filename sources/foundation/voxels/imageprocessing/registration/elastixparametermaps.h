#pragma once
// ElastixParameterMaps: the registration program's three default stages,
// translation, affine and B-spline, as the text of its parameter files.
// All three use smoothing pyramids over 4 resolutions, a linear
// interpolator, adaptive stochastic gradient descent with automatic
// parameter estimation, 2,048 random-coordinate samples, a final 3rd-order
// B-spline resampling and MetaImage (.mha) results. Translation and affine measure
// Mattes mutual information over 256 iterations; the B-spline stage adds a
// bending-energy penalty of equal weight, its grid spacing falling from
// 1.41^3 to 1 over the resolutions to a final spacing of 10.
#include <string>
#include <vector>

class ElastixParameterMaps {
 public:
  struct Stage {
    std::string fileName;
    std::string text;
  };
  // In the order the program runs them.
  static std::vector<Stage> DefaultStages();
};
