#pragma once
// Text forms of the engine's typed values, shared by the settings files,
// material definitions, render schemes and tool definitions.
//
// NQ::ParameterReader interprets one value text; the free functions below
// write a value back in the form the reader accepts, so a value written by
// the engine reads back the same (up to the six decimals of its floats).
//
//   bool   "True"/"False" written; "True", "1", "False", "0" accepted
//   int    decimal, read with atoi
//   float  "%f", read with atof
//   vec2..vec4  components x y (z (w)) joined by one space
//   quat   w x y z (w first)
//   mat3, mat4  column by column, first column first
//   string the text itself
//
// Reading splits the text at any run of white space. Components that the
// text does not supply read as 0; nothing beyond the items given is read.
// No state is shared: any thread may use its own reader.
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace NQ {

class ParameterReader {
 public:
  explicit ParameterReader(std::string text) : m_string(std::move(text)) {}

  // A text other than "True", "False", "1" or "0" raises the assertion
  // report "Wrong string value for Bool variable..." and reads as false.
  void ParseBool(bool& value) const;
  void ParseInt(int& value) const;
  void ParseFloat(float& value) const;
  void ParseVec2(glm::vec2& value) const;
  void ParseVec3(glm::vec3& value) const;
  void ParseVec4(glm::vec4& value) const;
  void ParseQuat(glm::quat& value) const;
  void ParseMat3(glm::mat3& value) const;
  void ParseMat4(glm::mat4& value) const;
  void ParseString(std::string& value) const;

  // The white-space separated items of the text.
  std::vector<std::string> SplitValues() const;
  // How many items the text holds; render schemes tell scalars from vectors
  // by it.
  int CountValues() const;

 private:
  // The first `count` items read with atof; missing items are 0.
  std::vector<float> ReadNumbers(size_t count) const;

  std::string m_string;
};

}  // namespace NQ

std::string BoolToString(bool value);
std::string IntToString(int value);
std::string FloatToString(float value);
std::string Vec2ToString(const glm::vec2& value);
std::string Vec3ToString(const glm::vec3& value);
std::string Vec4ToString(const glm::vec4& value);
std::string QuatToString(const glm::quat& value);
std::string Mat3ToString(const glm::mat3& value);
std::string Mat4ToString(const glm::mat4& value);
