#pragma once
// MaterialFactory: the engine's NQ::IMaterialFactory. Reads the material
// kinds ("GlassDisplay", "LitColor", "UnlitTexture", "LitTextureLightmap",
// "LitTexture") from "Materials.xml" once, at construction, and gives each
// scene-file mesh an instance of the kind its record selects, with the
// record's textures (".pvr" versions of the named files) attached. The
// instance keeps the kind's default parameter values.
//
// Ownership: Core makes the one factory after the shader root is set and
// keeps it for its lifetime; instances are shared with their proxies. The
// controller models and other scene files loaded through its scene cache
// are read and uploaded once for its lifetime.
// Thread: render thread only, with the GL context current (constructing
// compiles the kinds' programs; creating instances loads textures).
#include <map>
#include <memory>
#include <string>

#include "nqframework/nqmaterials/nqimaterialfactory.h"
#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqscene/nqscenecache.h"

class MaterialFactory : public NQ::IMaterialFactory {
 public:
  MaterialFactory();
  virtual ~MaterialFactory() = default;

  // Reads "Materials.xml" from the resources into the kinds; a missing file
  // is reported and leaves no kinds.
  void LoadMaterialList();

  std::shared_ptr<NQ::MaterialInstance> CreateMaterialInstance(const NQ::MeshMaterialRecord& record,
                                                               const std::string& symbol) override;
  NQ::SceneCache* GetSceneCache() override { return &m_sceneCache; }

  // The kind a record selects (first rule that matches): transparency of
  // kind colour above 0.8 is "GlassDisplay"; a diffuse that is not a
  // texture "LitColor"; a textured ambient "UnlitTexture"; a textured
  // emission "LitTextureLightmap" (the emission is the light map);
  // otherwise "LitTexture".
  static const char* SelectKind(const NQ::MeshMaterialRecord& record);
  // The texture a channel names: its last three characters become "pvr"
  // (a.tga -> a.pvr); a shorter name gets "pvr" appended (ab -> abpvr).
  static std::string TextureName(const std::string& file);

  const std::map<std::string, NQ::MaterialPtr>& GetMaterials() const { return m_materials; }

 private:
  std::map<std::string, NQ::MaterialPtr> m_materials;
  // After the kinds, so its trees go before the instances' kinds.
  NQ::SceneCache m_sceneCache{this};
};
