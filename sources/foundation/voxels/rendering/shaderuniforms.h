#pragma once
// Uniform uploads by name on a program that is current: a name the program
// lacks (location -1, also every name of a program that failed to build) is
// skipped, so passes can hand every program the same full set of inputs.
//
// Thread: render thread, with the program made current by the caller.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace NQ {
class Shader;
}

namespace ShaderUniforms {

void Set(const NQ::Shader& program, const char* name, int value);
void SetUnsigned(const NQ::Shader& program, const char* name, uint32_t value);
void Set(const NQ::Shader& program, const char* name, float value);
void Set(const NQ::Shader& program, const char* name, const glm::vec2& value);
void Set(const NQ::Shader& program, const char* name, const glm::vec3& value);
void Set(const NQ::Shader& program, const char* name, const glm::vec4& value);
void Set(const NQ::Shader& program, const char* name, const glm::mat4& value);
// `count` vec4 values from `values` into the array whose first element is
// `name` (GL's "name[0]"), at most as many as the program declares.
void SetArray(const NQ::Shader& program, const char* name, const glm::vec4* values, int count);
// The same for int values (sampler arrays among them) and matrices.
void SetArray(const NQ::Shader& program, const char* name, const int* values, int count);
void SetArray(const NQ::Shader& program, const char* name, const glm::mat4* values, int count);

}  // namespace ShaderUniforms
