/*
 * Loads the material files an OBJ names, each through the folder check and the joining of
 * continued lines. A word that cannot be opened is looked up among the OBJ's own mtllib lines,
 * which are read once and kept, and the full rest of the matching line is tried as a single name.
 */
#include "foundation/meshset/objmaterialreader.h"

#include <istream>
#include <sstream>

#include "foundation/meshset/objcontinuedlines.h"

namespace {

constexpr const char* kBlanks = " \t\r";

// The rest of `line` after "mtllib", without the blanks around it; false
// for any other line.
bool MaterialLibraryRest(const std::string& line, std::string& rest) {
  const size_t start = line.find_first_not_of(kBlanks);
  if (start == std::string::npos || line.compare(start, 6, "mtllib") != 0) return false;
  const size_t name = line.find_first_not_of(kBlanks, start + 6);
  // Demands a blank after the keyword, so "mtllibx" does not match, and a name after that blank.
  if (name == start + 6 || name == std::string::npos) return false;
  rest = line.substr(name, line.find_last_not_of(kBlanks) + 1 - name);
  return true;
}

// Compares whole words, so "model" is not found in "my model.mtl".
bool HoldsWord(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  for (std::string each; words >> each;) {
    if (each == word) return true;
  }
  return false;
}

}  // namespace

bool ObjMaterialReader::operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                                   std::map<std::string, int>* materialIndices, std::string* warning,
                                   std::string* error) {
  // The parser hands on an empty word after a blank that ends the line:
  // no name, and nothing outside the folder.
  if (name.empty()) return false;
  boost::filesystem::path file;
  std::string reason;
  if (!m_folder.Resolve(name, file, reason)) {
    // Keeps the first refusal; later ones do not replace it.
    if (m_refusal.empty()) m_refusal = "mtllib " + reason;
    return false;
  }
  if (ReadFile(file, materials, materialIndices, warning, error)) return true;
  const std::string whole = WholeNameHolding(name);
  // A refusal of the whole name is not recorded in m_refusal; it ends in the warning below.
  if (!whole.empty() && m_folder.Resolve(whole, file, reason) &&
      ReadFile(file, materials, materialIndices, warning, error)) {
    return true;
  }
  *warning += "Material file [ " + name + " ] not found in " + m_folder.Path().string() + "\n";
  return false;
}

bool ObjMaterialReader::ReadFile(const boost::filesystem::path& file, std::vector<tinyobj::material_t>* materials,
                                 std::map<std::string, int>* materialIndices, std::string* warning,
                                 std::string* error) {
  // MTL lines go on after a backslash as OBJ lines do.
  ObjContinuedLines joined(file.string());
  // False means only that the file did not open. Trouble found while parsing goes into warning and
  // error, and the result is still true.
  if (!joined.IsOpen()) return false;
  std::istream in(&joined);
  tinyobj::LoadMtl(materialIndices, materials, &in, warning, error);
  return true;
}

std::string ObjMaterialReader::WholeNameHolding(const std::string& word) {
  if (!m_libraryLinesRead) {
    // Set before reading, so an OBJ that yields no lines is not read again for each missing word.
    m_libraryLinesRead = true;
    ObjContinuedLines joined(m_objPath);
    std::istream in(&joined);
    std::string rest;
    for (std::string line; std::getline(in, line);) {
      // A rest without inner blanks is the word already tried, so it is not kept.
      if (MaterialLibraryRest(line, rest) && rest.find_first_of(" \t") != std::string::npos) {
        m_libraryLines.push_back(rest);
      }
    }
  }
  // The first line in file order that holds the word wins.
  for (const std::string& rest : m_libraryLines) {
    if (HoldsWord(rest, word)) return rest;
  }
  return "";
}
