#pragma once
// The records the immediate-mode geometry is queued as and streamed to GL
// from. Their layouts are what the geometry programs read, so the sizes are
// fixed.
//
// GeometryVertex (20 bytes): position as three floats (`a_pos`), size as
// one float (`a_weight`; its meaning is the program's: radius of spheres
// and cylinders, width of glow lines, world scale of billboards), colour as
// four unsigned bytes r, g, b, a (`a_color`, not normalised: 0 to 255).
//
// GeometryBox (68 bytes): the box's transform as four columns of four
// floats (`a_tangent`, `a_binormal`, `a_normal`, `a_pos`), then its colour
// as four unsigned bytes (`a_color`, not normalised). The box is the cube
// from -0.5 to 0.5 on each axis, placed by the transform.
#include <array>
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace NQ {
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ

using GeometryColor = std::array<uint8_t, 4>;

// The low eight bits of each component.
inline GeometryColor ToGeometryColor(const glm::ivec4& color) {
  return {static_cast<uint8_t>(color.r), static_cast<uint8_t>(color.g), static_cast<uint8_t>(color.b),
          static_cast<uint8_t>(color.a)};
}

struct GeometryVertex {
  glm::vec3 position{0.0f};
  float size = 0.0f;
  GeometryColor color{0, 0, 0, 0};
};
static_assert(sizeof(GeometryVertex) == 20, "the programs read 20-byte vertices");

struct GeometryBox {
  glm::mat4 transform{1.0f};
  GeometryColor color{0, 0, 0, 0};
};
static_assert(sizeof(GeometryBox) == 68, "the box program reads 68-byte records");

// One billboard or plane corner: the pixel size and offset current when it
// was ended (x, y, x, y), its texture and its vertex.
struct TexturedPrimitive {
  glm::ivec4 pixels{0};
  NQ::TexturePtr texture;
  uint32_t vertex = 0;
};

// One corner of a plane drawn with its texture's alpha; `ignoreDepth` (0 or
// 1) lets the plane show through what is in front of it.
struct AlphaPlaneVertex {
  uint32_t ignoreDepth = 0;
  glm::ivec4 pixels{0};
  NQ::TexturePtr texture;
  uint32_t vertex = 0;
};
