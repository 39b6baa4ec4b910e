#pragma once
// NQ::Parameter: one typed uniform value slot of a material. It names the
// uniform's location and type in the material's program and the cell
// offset of its value in a flat buffer of 4-byte cells; it holds no value
// itself. Buffers belong to material instances (one value set per drawn
// object) and to the material library (the global values shared by every
// material); the slot word's bit 31 says which one Upload reads.
//
// Writes never leave the parameter's own cells: a setter or ParseValue
// whose value type does not match the parameter's type is reported and
// writes nothing.
//
// Thread: render thread (Upload needs the parameter's program current);
// the setters touch only the buffer they are given.
#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqshader/nqshader.h"

namespace pugi {
class xml_node;
}

namespace NQ {

class Parameter {
 public:
  static constexpr uint32_t kGlobalBit = 0x80000000u;

  Parameter() = default;
  // Location, type and size from `info`; the value at `offset` cells of the
  // instance buffer, or of the global buffer when `global`.
  Parameter(const UniformInfo& info, uint32_t offset, bool global);

  // 4-byte cells taken by one value of the GL type; 0 for types the engine
  // does not store (cube samplers, booleans, ...). Arrays count one element.
  static uint32_t CellCount(uint32_t type);

  uint32_t GetType() const { return m_type; }
  int32_t GetLocation() const { return m_location; }
  int32_t GetSize() const { return m_size; }
  uint32_t GetOffset() const { return m_slot & ~kGlobalBit; }
  bool IsGlobal() const { return (m_slot & kGlobalBit) != 0; }
  uint32_t GetSlot() const { return m_slot; }
  void SetSlot(uint32_t slot) { m_slot = slot; }
  uint32_t GetCellCount() const { return CellCount(m_type); }

  // Each writes at the offset of `cells`, whatever the global flag says:
  // the caller picks the buffer. SetInt also sets samplers (texture unit).
  void SetInt(uint32_t* cells, int32_t value) const;
  void SetFloat(uint32_t* cells, float value) const;
  void SetVec2(uint32_t* cells, const glm::vec2& value) const;
  void SetVec3(uint32_t* cells, const glm::vec3& value) const;
  void SetVec4(uint32_t* cells, const glm::vec4& value) const;
  void SetMat3(uint32_t* cells, const glm::mat3& value) const;
  void SetMat4(uint32_t* cells, const glm::mat4& value) const;

  // Sends the value (from `global` when the global bit is set, else from
  // `instance`) to the current program with one glUniform call of count 1.
  // Types without cells upload nothing.
  void Upload(const uint32_t* instance, const uint32_t* global) const;

  // Writes the element's "value" into `cells` as its "type" attribute says
  // ("int", "sampler2D", "sampler3D", "samplerCube", "float", "vec2" to
  // "vec4", "mat3", "mat4"). A type outside that list writes nothing; one
  // that does not fit this parameter's type is reported and writes nothing.
  void ParseValue(const pugi::xml_node& element, uint32_t* cells) const;

 private:
  void Store(uint32_t* cells, const float* values, uint32_t count) const;

  int32_t m_location = -1;
  uint32_t m_type = 0;
  int32_t m_size = 0;
  uint32_t m_slot = 0;
};

}  // namespace NQ
