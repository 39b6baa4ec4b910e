// The GLM vector types as the hosts see them: plain records of their
// components. Declared here in their simplest form because the generator
// cannot read GLM's templates; the wrappers compile against the real types.
%{
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
%}

namespace glm {
struct vec3 {
  vec3(float x, float y, float z);
  float x, y, z;
};
struct vec4 {
  vec4(float x, float y, float z, float w);
  float x, y, z, w;
};
struct ivec2 {
  ivec2(int x, int y);
  int x, y;
};
struct ivec3 {
  ivec3(int x, int y, int z);
  int x, y, z;
};
struct ivec4 {
  ivec4(int x, int y, int z, int w);
  int x, y, z, w;
};
}
