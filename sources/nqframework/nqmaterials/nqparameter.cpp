/*
 * Describes one uniform and moves its value between XML text, typed setters, a buffer of 4-byte
 * cells and OpenGL. A parameter stores no value itself: callers pass the buffer, and the slot
 * gives the offset in it plus a flag choosing instance or global cells. CellCount sets the room
 * that the setters, ParseValue and Upload must keep to, so a new type has to be added to all of
 * them consistently.
 */
#include "nqframework/nqmaterials/nqparameter.h"

#include <epoxy/gl.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqbase/nqparameterreader.h"

namespace NQ {

namespace {

bool IsIntType(uint32_t type) {
  return type == Shader::NQ_INT || type == Shader::NQ_SAMPLER_2D || type == Shader::NQ_SAMPLER_3D;
}

// The parameter type a "type" text of the material XML writes; 0 for texts
// outside the list. Every sampler text writes one integer (a texture unit).
uint32_t TypeOfText(const std::string& text) {
  // Sampler texts become NQ_INT here, and ParseValue then accepts them for any uniform that
  // IsIntType covers.
  if (text == "int" || text == "sampler2D" || text == "sampler3D" || text == "samplerCube") return Shader::NQ_INT;
  if (text == "float") return Shader::NQ_FLOAT;
  if (text == "vec2") return Shader::NQ_FLOAT_VEC2;
  if (text == "vec3") return Shader::NQ_FLOAT_VEC3;
  if (text == "vec4") return Shader::NQ_FLOAT_VEC4;
  if (text == "mat3") return Shader::NQ_FLOAT_MAT3;
  if (text == "mat4") return Shader::NQ_FLOAT_MAT4;
  return 0;
}

// Parses one value of type T and copies its bytes (whole cells) to the
// parameter's offset.
template <typename T>
void ParseInto(uint32_t* cells, uint32_t offset, const ParameterReader& reader,
               void (ParameterReader::*parse)(T&) const) {
  // The value must fill whole cells, since offsets cannot address part of one.
  static_assert(sizeof(T) % sizeof(uint32_t) == 0);
  // Starts from zero, so the cells never receive an indeterminate value if the parser leaves it
  // untouched.
  T value = T(0);
  (reader.*parse)(value);
  // Copies the bits without conversion: the float 1.0 is stored as 0x3F800000, not as the integer
  // 1.
  std::memcpy(cells + offset, &value, sizeof(T));
}

}  // namespace

// The flag and the offset share one integer. Masking the offset keeps a stray high value from
// turning a local parameter into a global one.
Parameter::Parameter(const UniformInfo& info, uint32_t offset, bool global)
    : m_location(info.location),
      m_type(info.type),
      m_size(info.size),
      m_slot((global ? kGlobalBit : 0u) | (offset & ~kGlobalBit)) {}

// Depends on the type alone, so an array uniform gets room for one element whatever its size.
uint32_t Parameter::CellCount(uint32_t type) {
  switch (type) {
    case Shader::NQ_INT:
    case Shader::NQ_FLOAT:
    case Shader::NQ_SAMPLER_2D:
    case Shader::NQ_SAMPLER_3D: return 1;
    case Shader::NQ_FLOAT_VEC2:
    case GL_INT_VEC2: return 2;
    case Shader::NQ_FLOAT_VEC3:
    case GL_INT_VEC3: return 3;
    case Shader::NQ_FLOAT_VEC4:
    case GL_INT_VEC4: return 4;
    // Matrices are packed tightly, nine floats for a mat3 with no padding per column, as glm
    // stores them by default and glUniformMatrix3fv reads them.
    case Shader::NQ_FLOAT_MAT3: return 9;
    case Shader::NQ_FLOAT_MAT4: return 16;
    // An unlisted type takes no cells, so the next parameter gets the same offset. The two do not
    // clash, because the setters, ParseValue and Upload all pass over such a type.
    default: return 0;
  }
}

// Does no checking of its own; callers first make sure that the type has `count` cells.
void Parameter::Store(uint32_t* cells, const float* values, uint32_t count) const {
  std::memcpy(cells + GetOffset(), values, count * sizeof(float));
}

void Parameter::SetInt(uint32_t* cells, int32_t value) const {
  VQASSERT(GetType() == Shader::NQ_INT || GetType() == Shader::NQ_SAMPLER_2D || GetType() == Shader::NQ_SAMPLER_3D,
           "SetInt on a parameter of type %u", GetType());
  // Tested again after the assertion, so a mismatch writes nothing even where the assertion lets
  // execution go on. The other setters do the same: a mat4 written to a float's single cell would
  // overwrite the 15 cells after it.
  if (IsIntType(GetType())) std::memcpy(cells + GetOffset(), &value, sizeof(value));
}

void Parameter::SetFloat(uint32_t* cells, float value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT, "SetFloat on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT) Store(cells, &value, 1);
}

void Parameter::SetVec2(uint32_t* cells, const glm::vec2& value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT_VEC2, "SetVec2 on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT_VEC2) Store(cells, glm::value_ptr(value), 2);
}

void Parameter::SetVec3(uint32_t* cells, const glm::vec3& value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT_VEC3, "SetVec3 on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT_VEC3) Store(cells, glm::value_ptr(value), 3);
}

void Parameter::SetVec4(uint32_t* cells, const glm::vec4& value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT_VEC4, "SetVec4 on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT_VEC4) Store(cells, glm::value_ptr(value), 4);
}

void Parameter::SetMat3(uint32_t* cells, const glm::mat3& value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT_MAT3, "SetMat3 on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT_MAT3) Store(cells, glm::value_ptr(value), 9);
}

void Parameter::SetMat4(uint32_t* cells, const glm::mat4& value) const {
  VQASSERT(GetType() == Shader::NQ_FLOAT_MAT4, "SetMat4 on a parameter of type %u", GetType());
  if (GetType() == Shader::NQ_FLOAT_MAT4) Store(cells, glm::value_ptr(value), 16);
}

void Parameter::Upload(const uint32_t* instance, const uint32_t* global) const {
  // Both buffers use the same kind of offset; the slot's flag alone decides which one is read.
  const uint32_t* cells = (IsGlobal() ? global : instance) + GetOffset();
  const auto* floats = reinterpret_cast<const GLfloat*>(cells);
  switch (m_type) {
    // Samplers go through the integer call because OpenGL takes a texture unit as an integer and
    // rejects float calls for them.
    case Shader::NQ_INT:
    case Shader::NQ_SAMPLER_2D:
    case Shader::NQ_SAMPLER_3D: glUniform1iv(m_location, 1, reinterpret_cast<const GLint*>(cells)); break;
    case Shader::NQ_FLOAT: glUniform1fv(m_location, 1, floats); break;
    case Shader::NQ_FLOAT_VEC2: glUniform2fv(m_location, 1, floats); break;
    case Shader::NQ_FLOAT_VEC3: glUniform3fv(m_location, 1, floats); break;
    case Shader::NQ_FLOAT_VEC4: glUniform4fv(m_location, 1, floats); break;
    // GL_FALSE means no transposition: glm's matrices are already column-major, as OpenGL expects.
    case Shader::NQ_FLOAT_MAT3: glUniformMatrix3fv(m_location, 1, GL_FALSE, floats); break;
    case Shader::NQ_FLOAT_MAT4: glUniformMatrix4fv(m_location, 1, GL_FALSE, floats); break;
    default: break;
  }
}

void Parameter::ParseValue(const pugi::xml_node& element, uint32_t* cells) const {
  const std::string typeText = element.attribute("type").as_string("");
  const uint32_t textType = TypeOfText(typeText);
  if (textType == 0) return;
  // Integer texts match by group, the rest exactly: "sampler2D" fits a 3D sampler uniform, since
  // both hold one unit number, while "vec3" on a vec4 uniform is refused and leaves its cells as
  // they were.
  const bool fits = textType == Shader::NQ_INT ? IsIntType(m_type) : textType == m_type;
  if (!fits) {
    LOG_WARNING("Material parameter \"%s\" of type \"%s\" does not fit its uniform of type %u; value ignored",
                element.attribute("name").as_string(""), typeText.c_str(), m_type);
    return;
  }
  const ParameterReader reader(element.attribute("value").as_string(""));
  // Switching on the text's type is enough here, because the check above has shown that the
  // uniform's cell count is the same.
  switch (textType) {
    case Shader::NQ_INT: ParseInto<int>(cells, GetOffset(), reader, &ParameterReader::ParseInt); break;
    case Shader::NQ_FLOAT: ParseInto<float>(cells, GetOffset(), reader, &ParameterReader::ParseFloat); break;
    case Shader::NQ_FLOAT_VEC2: ParseInto<glm::vec2>(cells, GetOffset(), reader, &ParameterReader::ParseVec2); break;
    case Shader::NQ_FLOAT_VEC3: ParseInto<glm::vec3>(cells, GetOffset(), reader, &ParameterReader::ParseVec3); break;
    case Shader::NQ_FLOAT_VEC4: ParseInto<glm::vec4>(cells, GetOffset(), reader, &ParameterReader::ParseVec4); break;
    case Shader::NQ_FLOAT_MAT3: ParseInto<glm::mat3>(cells, GetOffset(), reader, &ParameterReader::ParseMat3); break;
    case Shader::NQ_FLOAT_MAT4: ParseInto<glm::mat4>(cells, GetOffset(), reader, &ParameterReader::ParseMat4); break;
    default: break;
  }
}

}  // namespace NQ
