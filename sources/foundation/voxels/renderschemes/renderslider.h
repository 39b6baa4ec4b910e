#pragma once
// RenderSlider<T>: one typed slider of a render scheme. Its value feeds the
// shader uniform `uniform` and is saved under that name; `name` is how the
// user interface and the channel controls find it. The float, vec2, vec3
// and vec4 kinds share this one template.
//
// Value type; any thread may read a copy. The render that owns it sets
// `status` on the render thread when its program changes.
#include <string>

#include <glm/common.hpp>
#include <glm/exponential.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

template <typename T>
struct RenderSlider {
  std::string name;
  std::string uniform;
  T value{};
  T min{};
  T max{};
  // The stored value is an exponent (brightness -19 is exp(-19): black).
  bool logScale = false;
  // User-interface hints, passed on unchanged.
  bool isDouble = false;
  // With logScale: the shader gets exp(value) normalised to [exp(min), exp(max)].
  bool unit = false;
  bool multiChannel = false;
  // True while the active program has a uniform of this name and type.
  bool status = false;

  // What the shader receives, component by component, in single precision.
  T GetValue() const {
    if (!logScale) return value;
    if (!unit) return glm::exp(value);
    const T low = glm::exp(min);
    const T high = glm::exp(max);
    return glm::min((glm::exp(value) - low) / (high - low), high);
  }

  // The stored value whose GetValue is `effective`, component by component:
  // what a caller that knows the value the shader should receive stores.
  // On a log scale an effective value the slider cannot reach (0 or less
  // without `unit`, below 0 with it) stores the minimum, never the
  // logarithm's -inf or NaN.
  T StoredValueOf(const T& effective) const {
    if (!logScale) return effective;
    const T low = glm::exp(min);
    if (!unit) return glm::log(glm::max(effective, low));
    const T high = glm::exp(max);
    return glm::log(low + (high - low) * glm::max(effective, T(0.0f)));
  }
};

using FloatSlider = RenderSlider<float>;
using Vec2Slider = RenderSlider<glm::vec2>;
using Vec3Slider = RenderSlider<glm::vec3>;
using Vec4Slider = RenderSlider<glm::vec4>;
