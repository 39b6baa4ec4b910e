#include "foundation/meshset/objmaterialreader.h"

#include <istream>

#include "foundation/meshset/objcontinuedlines.h"

bool ObjMaterialReader::operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                                   std::map<std::string, int>* materialIndices, std::string* warning,
                                   std::string* error) {
  boost::filesystem::path file;
  std::string reason;
  if (!m_folder.Resolve(name, file, reason)) {
    if (m_refusal.empty()) m_refusal = "mtllib " + reason;
    return false;
  }
  // MTL lines go on after a backslash as OBJ lines do.
  ObjContinuedLines joined(file.string());
  if (!joined.IsOpen()) {
    *warning += "Material file [ " + name + " ] not found in " + m_folder.Path().string() + "\n";
    return false;
  }
  std::istream in(&joined);
  tinyobj::LoadMtl(materialIndices, materials, &in, warning, error);
  return true;
}
