#pragma once
// ObjMaterialReader: the parser's reader of the MTL files an OBJ file names
// (`mtllib`), opening only files of the OBJ's own folder (ModelFolder). A
// name that lies outside is not opened: the first such name and why is kept
// as Refusal(), and the OBJ reader refuses the file with it. A name inside
// that is missing stays the parser's warning (the mesh is stored without
// those materials), as before.
//
// The parser takes the blanks of an `mtllib` line as separating several
// files, while other programs write one name with blanks in it ("mtllib my
// model.mtl"). When a word of such a line names no file, the line's whole
// rest is tried as one name first.
//
// Threads: the OBJ reader's; one object per read.
#include <tiny_obj_loader.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/meshset/modelfolder.h"

class ObjMaterialReader : public tinyobj::MaterialReader {
 public:
  // `objPath` is the OBJ file whose `mtllib` lines are read again when a
  // word of one names no file.
  ObjMaterialReader(const ModelFolder& folder, std::string objPath)
      : m_folder(folder), m_objPath(std::move(objPath)) {}

  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* materialIndices, std::string* warning, std::string* error) override;

  // Why a named MTL file was not opened; "" when none was refused.
  const std::string& Refusal() const { return m_refusal; }

 private:
  // The whole rest of an `mtllib` line that holds `word` among its blank-
  // separated words and names a file of the folder; empty when none does.
  std::string WholeNameHolding(const std::string& word);
  bool ReadFile(const boost::filesystem::path& file, std::vector<tinyobj::material_t>* materials,
                std::map<std::string, int>* materialIndices, std::string* warning, std::string* error);

  const ModelFolder& m_folder;
  std::string m_objPath;
  std::vector<std::string> m_libraryLines;  // the `mtllib` lines' rests, read at the first missing word
  bool m_libraryLinesRead = false;
  std::string m_refusal;
};
