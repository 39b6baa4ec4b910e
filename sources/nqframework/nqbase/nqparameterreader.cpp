/*
 * Converts between text and typed values in both directions. Scalars are read from the whole
 * stored text, while vectors, quaternions and matrices go through ReadNumbers, which shares one
 * blank-skipping walker with SplitValues and CountValues. The writers build compound values from
 * FloatToString pieces in the same component order that the readers index, so the order on the two
 * sides must change together.
 */
#include "nqframework/nqbase/nqparameterreader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "nqframework/nqbase/nqassert.h"

namespace NQ {

void ParameterReader::ParseBool(bool& value) const {
  // The comparison is exact and case-sensitive: "true" or " True" with a leading blank fails the
  // check and compares as false below.
  VQASSERT(false || strcmp(m_string.c_str(), "True") == 0 || strcmp(m_string.c_str(), "False") == 0 || strcmp(m_string.c_str(), "0") == 0 || strcmp(m_string.c_str(), "1") == 0,
           "Wrong string value for Bool variable. Got %s, expected \"True\" or \"False\"",
           m_string.c_str());
  value = m_string == "True" || m_string == "1";
}

// atoi stops at the first character that is not a digit, so "3.7" gives 3 and a text without a
// leading number gives 0.
void ParameterReader::ParseInt(int& value) const { value = atoi(m_string.c_str()); }

void ParameterReader::ParseFloat(float& value) const {
  value = static_cast<float>(atof(m_string.c_str()));
}

void ParameterReader::ParseVec2(glm::vec2& value) const {
  const std::vector<float> n = ReadNumbers(2);
  value = glm::vec2(n[0], n[1]);
}

void ParameterReader::ParseVec3(glm::vec3& value) const {
  const std::vector<float> n = ReadNumbers(3);
  value = glm::vec3(n[0], n[1], n[2]);
}

void ParameterReader::ParseVec4(glm::vec4& value) const {
  const std::vector<float> n = ReadNumbers(4);
  value = glm::vec4(n[0], n[1], n[2], n[3]);
}

void ParameterReader::ParseQuat(glm::quat& value) const {
  const std::vector<float> n = ReadNumbers(4);
  value = glm::quat(n[0], n[1], n[2], n[3]);  // w, x, y, z
}

void ParameterReader::ParseMat3(glm::mat3& value) const {
  const std::vector<float> n = ReadNumbers(9);
  // Item column * 3 + row fills the matrix, so the second item lands in column 0, row 1, not in
  // the next column.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) value[column][row] = n[column * 3 + row];
}

void ParameterReader::ParseMat4(glm::mat4& value) const {
  const std::vector<float> n = ReadNumbers(16);
  // With four rows to a column, a translation held in column 3 comes from n[12] to n[14].
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) value[column][row] = n[column * 4 + row];
}

void ParameterReader::ParseString(std::string& value) const { value = m_string; }

namespace {

bool IsParameterBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Calls take(begin, end) for each run of non-blank characters, in order,
// until it answers false. No stream: tool definitions and scenes read
// thousands of values at each start.
template <class Take>
void ForEachParameterItem(const std::string& text, Take take) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    while (at != end && IsParameterBlank(*at)) ++at;
    const char* const begin = at;
    while (at != end && !IsParameterBlank(*at)) ++at;
    // Trailing blanks end the scan with an empty run, which is dropped here; "1 2 " therefore
    // yields two items and a blank text none.
    if (at != begin && !take(begin, at)) return;
  }
}

}  // namespace

std::vector<std::string> ParameterReader::SplitValues() const {
  std::vector<std::string> items;
  ForEachParameterItem(m_string, [&items](const char* begin, const char* end) {
    items.emplace_back(begin, end);
    return true;
  });
  return items;
}

int ParameterReader::CountValues() const {
  int count = 0;
  ForEachParameterItem(m_string, [&count](const char*, const char*) {
    ++count;
    return true;
  });
  return count;
}

// strtod from an item's first character reads what atof of the item alone
// reads: it skips no blank once a number has begun, so it stops inside the
// item.
std::vector<float> ParameterReader::ReadNumbers(size_t count) const {
  // Sized and zeroed up front, so callers may index every component whatever the text holds: with
  // count 3, "1 2" gives 1, 2, 0.
  std::vector<float> numbers(count, 0.0f);
  size_t index = 0;
  ForEachParameterItem(m_string, [&](const char* begin, const char*) {
    // Tested before the write, so a surplus item ends the walk instead of running past the vector.
    if (index == count) return false;
    numbers[index++] = static_cast<float>(std::strtod(begin, nullptr));
    return true;
  });
  return numbers;
}

}  // namespace NQ

namespace {

std::string JoinFloats(std::initializer_list<float> values) {
  std::string text;
  for (float value : values) {
    // FloatToString never returns an empty string, so an empty text means only that no value has
    // been written yet.
    if (!text.empty()) text += ' ';
    text += FloatToString(value);
  }
  return text;
}

template <int N>
std::string MatrixToString(const glm::mat<N, N, float, glm::defaultp>& value) {
  std::string text;
  for (int column = 0; column < N; ++column)
    for (int row = 0; row < N; ++row) {
      if (!text.empty()) text += ' ';
      text += FloatToString(value[column][row]);
    }
  return text;
}

}  // namespace

std::string BoolToString(bool value) { return value ? "True" : "False"; }

std::string IntToString(int value) { return std::to_string(value); }

std::string FloatToString(float value) {
  const double widened = value;
  // The first call only measures, because the length varies widely: 0.5 needs 8 characters, while
  // the largest floats need 39 digits before the point.
  const int length = snprintf(nullptr, 0, "%f", widened);
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the string's own terminator position, where snprintf puts its closing zero.
  snprintf(text.data(), text.size() + 1, "%f", widened);
  return text;
}

std::string Vec2ToString(const glm::vec2& value) { return JoinFloats({value.x, value.y}); }

std::string Vec3ToString(const glm::vec3& value) {
  return JoinFloats({value.x, value.y, value.z});
}

std::string Vec4ToString(const glm::vec4& value) {
  return JoinFloats({value.x, value.y, value.z, value.w});
}

std::string QuatToString(const glm::quat& value) {
  // Scalar part first, matching the index order in ParseQuat; the identity is written as 1, 0, 0,
  // 0 with six decimals each.
  return JoinFloats({value.w, value.x, value.y, value.z});
}

std::string Mat3ToString(const glm::mat3& value) { return MatrixToString<3>(value); }

std::string Mat4ToString(const glm::mat4& value) { return MatrixToString<4>(value); }
