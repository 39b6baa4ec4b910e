#pragma once
// ObjMaterialReader: the parser's reader of the MTL files an OBJ file names
// (`mtllib`), opening only files of the OBJ's own folder (ModelFolder). A
// name that lies outside is not opened: the first such name and why is kept
// as Refusal(), and the OBJ reader refuses the file with it. A name inside
// that is missing stays the parser's warning (the mesh is stored without
// those materials), as before.
//
// Threads: the OBJ reader's; one object per read.
#include <tiny_obj_loader.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/meshset/modelfolder.h"

class ObjMaterialReader : public tinyobj::MaterialReader {
 public:
  explicit ObjMaterialReader(const ModelFolder& folder) : m_folder(folder) {}

  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* materialIndices, std::string* warning, std::string* error) override;

  // Why a named MTL file was not opened; "" when none was refused.
  const std::string& Refusal() const { return m_refusal; }

 private:
  const ModelFolder& m_folder;
  std::string m_refusal;
};
