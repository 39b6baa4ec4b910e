/*
 * Looks up each uniform by name on every call and uploads the value only if the program has it.
 * The glUniform calls write to the current program, not to the one passed in, so the two must be
 * the same. The array versions also use the declared size from the lookup to limit how many
 * elements are sent.
 */
#include "foundation/voxels/rendering/shaderuniforms.h"

#include <epoxy/gl.h>

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "nqframework/nqshader/nqshader.h"

namespace ShaderUniforms {
namespace {

GLint Location(const NQ::Shader& program, const char* name) { return program.GetUniformLocation(name).location; }

}  // namespace

void Set(const NQ::Shader& program, const char* name, int value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform1i(location, value);
}

// GL reports an invalid operation when a signed upload meets an unsigned uniform, so unsigned
// values have their own call.
void SetUnsigned(const NQ::Shader& program, const char* name, uint32_t value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform1ui(location, value);
}

void Set(const NQ::Shader& program, const char* name, float value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform1f(location, value);
}

void Set(const NQ::Shader& program, const char* name, const glm::vec2& value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform2fv(location, 1, glm::value_ptr(value));
}

void Set(const NQ::Shader& program, const char* name, const glm::vec3& value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform3fv(location, 1, glm::value_ptr(value));
}

void Set(const NQ::Shader& program, const char* name, const glm::vec4& value) {
  const GLint location = Location(program, name);
  if (location != -1) glUniform4fv(location, 1, glm::value_ptr(value));
}

void Set(const NQ::Shader& program, const char* name, const glm::mat4& value) {
  const GLint location = Location(program, name);
  // No transpose is needed: glm stores matrices column by column, as GL expects.
  if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void SetArray(const NQ::Shader& program, const char* name, const glm::vec4* values, int count) {
  const NQ::UniformInfo info = program.GetUniformLocation(name);
  if (info.location == -1) return;
  // With count 8 and a declared size of 4, four elements are sent. The inner maximum treats a
  // reported size below 1 as one element.
  glUniform4fv(info.location, std::min(count, std::max(info.size, 1)), glm::value_ptr(values[0]));
}

void SetArray(const NQ::Shader& program, const char* name, const int* values, int count) {
  const NQ::UniformInfo info = program.GetUniformLocation(name);
  if (info.location == -1) return;
  // For sampler arrays the values are texture unit numbers, which GL accepts only through the
  // signed integer calls.
  glUniform1iv(info.location, std::min(count, std::max(info.size, 1)), values);
}

void SetArray(const NQ::Shader& program, const char* name, const glm::mat4* values, int count) {
  const NQ::UniformInfo info = program.GetUniformLocation(name);
  if (info.location == -1) return;
  glUniformMatrix4fv(info.location, std::min(count, std::max(info.size, 1)), GL_FALSE, glm::value_ptr(values[0]));
}

}  // namespace ShaderUniforms
