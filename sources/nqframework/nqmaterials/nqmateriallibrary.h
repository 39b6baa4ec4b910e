#pragma once
// NQ::MaterialLibrary: the process-wide maker of materials and owner of the
// global parameters, whose one value is shared by every material that
// declares them (sun and sky lighting). Materials come from code
// (CreateMaterial) or from a "material" element of the material list
// (ParseMaterial). The library keeps no record of the materials it makes
// and never forgets a global.
//
// Setting a global: GetGlobalParameter, then a typed setter of
// NQ::Parameter on GetGlobalValues. A global's value starts at 0.
//
// Thread: GetInstance from any thread; everything else on the render
// thread.
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqmaterials/nqmaterial.h"

namespace NQ {

class MaterialLibrary {
 public:
  static MaterialLibrary& GetInstance();

  // A new, independent material for the shader.
  MaterialPtr CreateMaterial(const std::string& name, Shader* shader);
  // A "material" element: "name", a "shader" child with "fs" and "vs"
  // (names below the shader root) and "parameter" children.
  MaterialPtr ParseMaterial(const pugi::xml_node& element);

  // Makes `parameter` global under `name`. A new name gets cells after all
  // earlier globals. A name already registered makes the parameter share
  // that global's value; it keeps its own location, which belongs to its
  // own program. A parameter whose type differs from the registered one is
  // reported and stays local.
  void AddGlobal(const std::string& name, Parameter& parameter);
  Parameter* GetGlobalParameter(const std::string& name);
  // The first cell of the global values; valid until the next AddGlobal.
  uint32_t* GetGlobalValues() { return m_globalValues.data(); }

 private:
  MaterialLibrary() : m_globalValues(1, 0u) {}

  std::vector<Parameter> m_globals;
  std::map<std::string, size_t> m_globalIndex;
  std::vector<uint32_t> m_globalValues;
  uint32_t m_globalCells = 0;
};

}  // namespace NQ
