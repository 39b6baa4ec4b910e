// GLM vectors and matrices as the hosts see them: small value classes with
// their components (IVec2, IVec3, IVec4, Vec3, Vec4, Quat, Mat4). Declared here in place of
// GLM's templates, which the generator does not follow; the generated code
// still uses the real GLM types.
%{
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
%}

%rename(IVec2) glm::ivec2;
%rename(IVec3) glm::ivec3;
%rename(IVec4) glm::ivec4;
%rename(Vec3) glm::vec3;
%rename(Vec4) glm::vec4;
%rename(Quat) glm::quat;
%rename(Mat4) glm::mat4;

namespace glm {
struct ivec2 {
  ivec2();
  ivec2(int x, int y);
  int x, y;
};
struct ivec3 {
  ivec3();
  ivec3(int x, int y, int z);
  int x, y, z;
};
struct ivec4 {
  ivec4();
  ivec4(int x, int y, int z, int w);
  int x, y, z, w;
};
struct vec3 {
  vec3();
  vec3(float x, float y, float z);
  float x, y, z;
};
struct vec4 {
  vec4();
  vec4(float x, float y, float z, float w);
  float x, y, z, w;
};
// A rotation; the constructor takes w first, as GLM's does.
struct quat {
  quat();
  quat(float w, float x, float y, float z);
  float x, y, z, w;
};
struct mat4 {
  mat4();
};
}  // namespace glm

%extend glm::mat4 {
  // Element of `column` and `row` (0 to 3 each); 0 outside.
  float Get(int column, int row) const {
    if (column < 0 || column > 3 || row < 0 || row > 3) return 0.0f;
    return (*$self)[column][row];
  }
  // Sets the element of `column` and `row`; nothing outside 0 to 3.
  void Set(int column, int row, float value) {
    if (column < 0 || column > 3 || row < 0 || row > 3) return;
    (*$self)[column][row] = value;
  }
}
