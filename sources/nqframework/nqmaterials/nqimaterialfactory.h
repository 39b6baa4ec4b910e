#pragma once
// NQ::IMaterialFactory: gives each mesh of a scene file a material
// instance chosen from its material record, and MeshMaterialRecord, the
// record scene files carry: ten channels (emission, ambient, diffuse,
// specular, shininess, reflective, reflectivity, transparent, transparency,
// index of refraction), each a kind, a colour, a factor and a texture file.
//
// Owners delete the concrete factory, never through this interface.
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec4.hpp>

namespace NQ {

class MaterialInstance;
class SceneCache;

struct MeshMaterialRecord {
  // Indices into `channels`.
  enum Channel {
    EMISSION, AMBIENT, DIFFUSE, SPECULAR, SHININESS, REFLECTIVE, REFLECTIVITY, TRANSPARENT, TRANSPARENCY,
    INDEX_OF_REFRACTION, CHANNEL_COUNT
  };
  // A channel's kind: what applies of it (0: nothing given).
  static constexpr int32_t kColor = 1;
  static constexpr int32_t kTexture = 2;

  struct ChannelValue {
    int32_t kind = 0;
    glm::vec4 color{0.0f};
    float factor = 0.0f;
    std::string texture;
  };

  // Read from the file after the channels; carried along, unused.
  int32_t leading = 0;
  ChannelValue channels[CHANNEL_COUNT];
  // The node's load flag when the material is asked for; 0 in a file.
  int32_t loadFlag = 0;
};

class IMaterialFactory {
 public:
  // Null when the kind the record selects is not defined (logged); `symbol`
  // names the mesh's material and is not used to choose.
  virtual std::shared_ptr<MaterialInstance> CreateMaterialInstance(const MeshMaterialRecord& record,
                                                                   const std::string& symbol) = 0;
  // The scene files loaded with this factory, kept as long as it lives (its
  // instances and their GL context with it); null when it keeps none.
  virtual SceneCache* GetSceneCache() = 0;

 protected:
  ~IMaterialFactory() = default;
};

}  // namespace NQ
