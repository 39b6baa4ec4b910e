/*
 * Stores names, effects, materials, geometries and the visual-scene XML in the order they are
 * added and turns them into one byte string. The Add and Set calls just store; the writing happens
 * in Bytes(), which is const and can be called again after further additions. A list is written as
 * an int32 count followed by its entries, and a string as an int32 length followed by its raw
 * characters. Nothing checks for duplicate ids or for a material that names an absent effect, so
 * such a scene is written as given.
 */
#pragma once
// Builds the bytes of a scene file (".bdae") for tests: effects,
// materials, geometries of sub-meshes and the visual-scene XML, in the
// layout NQ::Scene reads (see nqscene.h).
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqmaterials/nqimaterialfactory.h"

namespace testing_support {

struct SceneSubMesh {
  // Positions only (12-byte vertices) unless `vertexSize` says otherwise.
  std::vector<float> positions;
  // Held as 32 bits here; Bytes() may write them as 16 bits, depending on how many there are.
  std::vector<int32_t> indices;
  std::string symbol;
  // Stride in bytes. With more than positions in a vertex, `positions` carries all of its floats
  // interleaved. Must not be zero, because Bytes() divides by it.
  int32_t vertexSize = 12;
  int32_t offsets[6] = {0, -1, -1, -1, -1, -1};  // position, alpha, colour, normal, uv, uv2
};

class SceneFileBuilder {
 public:
  void AddName(const std::string& key, const std::string& value) { m_names.emplace_back(key, value); }
  void AddEffect(const std::string& id, const NQ::MeshMaterialRecord& record) { m_effects.emplace_back(id, record); }
  void AddMaterial(const std::string& id, const std::string& effect) { m_materials.emplace_back(id, effect); }
  void AddGeometry(const std::string& id, std::vector<SceneSubMesh> subMeshes) {
    m_geometries.emplace_back(id, std::move(subMeshes));
  }
  void SetVisualScene(const std::string& xml) { m_xml = xml; }

  std::string Bytes() const {
    std::string out;
    Int(out, static_cast<int32_t>(m_names.size()));
    for (const auto& [key, value] : m_names) {
      String(out, key);
      String(out, value);
    }
    Int(out, static_cast<int32_t>(m_effects.size()));
    using R = NQ::MeshMaterialRecord;
    // The channels are written in this order whatever their enum values are, so changing the enum
    // leaves the file layout alone.
    const R::Channel order[] = {R::AMBIENT,   R::DIFFUSE,  R::EMISSION,     R::INDEX_OF_REFRACTION, R::REFLECTIVE,
                                R::REFLECTIVITY, R::SHININESS, R::SPECULAR, R::TRANSPARENCY,        R::TRANSPARENT};
    for (const auto& [id, record] : m_effects) {
      String(out, id);
      for (R::Channel channel : order) {
        const R::ChannelValue& value = record.channels[channel];
        for (int i = 0; i < 4; ++i) Float(out, value.color[i]);
        Float(out, value.factor);
        String(out, value.texture);
        Int(out, value.kind);
      }
      Int(out, record.leading);
    }
    Int(out, static_cast<int32_t>(m_materials.size()));
    for (const auto& [id, effect] : m_materials) {
      String(out, id);
      String(out, effect);
    }
    Int(out, static_cast<int32_t>(m_geometries.size()));
    for (const auto& [id, subMeshes] : m_geometries) {
      String(out, id);
      Int(out, static_cast<int32_t>(subMeshes.size()));
      for (const SceneSubMesh& mesh : subMeshes) {
        for (int32_t offset : mesh.offsets) Int(out, offset);
        // Derived from the raw float data: 9 floats are 36 bytes, which at 12 bytes a vertex gives
        // 3 vertices.
        const int32_t vertexCount = static_cast<int32_t>(mesh.positions.size() * 4 / mesh.vertexSize);
        Int(out, vertexCount);
        Int(out, static_cast<int32_t>(mesh.indices.size()));
        Int(out, mesh.vertexSize);
        for (int32_t index : mesh.indices) {
          // The number of indices, not their largest value, picks the width: 3 indices take 6
          // bytes, 65536 take 4 bytes each. No width is stored, so it has to be worked out from
          // the count written above. Values in a short list must fit 16 bits, since the cast drops
          // the rest.
          if (mesh.indices.size() <= 65535) {
            const uint16_t shortIndex = static_cast<uint16_t>(index);
            out.append(reinterpret_cast<const char*>(&shortIndex), 2);
          } else {
            Int(out, index);
          }
        }
        out.append(reinterpret_cast<const char*>(mesh.positions.data()), mesh.positions.size() * 4);
        String(out, mesh.symbol);
      }
    }
    String(out, m_xml);
    return out;
  }

  static void Int(std::string& out, int32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }
  static void Float(std::string& out, float value) { out.append(reinterpret_cast<const char*>(&value), 4); }
  // The length counts bytes and no terminator is written: "ab" takes 4 + 2 bytes, an empty string
  // just the 4 bytes of its zero length.
  static void String(std::string& out, const std::string& value) {
    Int(out, static_cast<int32_t>(value.size()));
    out += value;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_names;
  std::vector<std::pair<std::string, NQ::MeshMaterialRecord>> m_effects;
  std::vector<std::pair<std::string, std::string>> m_materials;
  std::vector<std::pair<std::string, std::vector<SceneSubMesh>>> m_geometries;
  std::string m_xml;
};

// A visual scene named "main" chosen by `url`, holding `nodes` (XML text).
inline std::string VisualScene(const std::string& nodes, const std::string& url = "#main") {
  // Both arguments go in unescaped. A `url` other than "#main" refers to a scene that this text
  // does not define.
  return "<COLLADA><scene><instance_visual_scene url=\"" + url +
         "\"/></scene><library_visual_scenes><visual_scene id=\"main\">" + nodes +
         "</visual_scene></library_visual_scenes></COLLADA>";
}

}  // namespace testing_support
