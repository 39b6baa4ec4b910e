#include "foundation/meshset/objreader.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <istream>
#include <sstream>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objcontinuedlines.h"
#include "foundation/meshset/modelfolder.h"
#include "foundation/meshset/objmaterialreader.h"
#include "foundation/meshset/polygontriangulator.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/dbaccessor.h"

namespace {

// Characters after z beyond which a "v" line is taken to carry a colour.
constexpr size_t kObjColourTailLength = 5;

struct ObjShapeVertices {
  std::vector<glm::vec3> positions;
  std::vector<float> uvs;
  std::vector<int> positionIndices;  // into the file's "v" lines
  std::vector<uint32_t> indices;     // shape-local
};

// Bytes of the file the colour scan reads at a time: a file whose first
// "v" line has no colour is left after its first megabyte.
constexpr size_t kObjScanChunkBytes = size_t(1) << 20;

// Calls `visit` with each line of the file (without its "\n"), in order,
// until it returns false; continued lines are joined as the parser reads
// them.
template <typename Visit>
void VisitObjLines(const std::string& path, Visit visit) {
  ObjContinuedLines joined(path);
  std::istream file(&joined);
  std::vector<char> chunk(kObjScanChunkBytes);
  std::string text;  // the last chunk's unfinished line, then the next chunk
  for (size_t count = 1; count > 0;) {
    file.read(chunk.data(), std::streamsize(chunk.size()));
    count = size_t(file.gcount());
    text.append(chunk.data(), count);
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
      if (!visit(std::string_view(text).substr(start, end - start))) return;
    }
    text.erase(0, start);
  }
  if (!text.empty()) visit(std::string_view(text));
}

// A colour number as a byte: integers as written, reals x 255, truncated
// toward zero; values out of range (another writer's HDR or signed
// colours) saturate, and what is no number is 0.
uint8_t ColourByte(double value, bool asByte) {
  const double scaled = asByte ? value : value * 255.0;
  if (!(scaled > 0.0)) return 0;
  return static_cast<uint8_t>(std::min(scaled, 255.0));
}

// The colour of every "v" line, in file order; empty unless every line has
// one.
std::vector<uint8_t> ScanObjVertexColours(const std::string& path) {
  std::vector<uint8_t> colours;
  std::string line;  // a "v" line, ended for strtod
  VisitObjLines(path, [&](std::string_view view) {
    if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
    const size_t first = view.find_first_not_of(" \t");
    if (first == std::string_view::npos || (view.compare(first, 2, "v ") != 0 && view.compare(first, 2, "v\t") != 0)) {
      return true;
    }
    line.assign(view);
    const char* at = line.c_str() + first + 1;
    char* next = nullptr;
    for (int axis = 0; axis < 3; ++axis, at = next) std::strtod(at, &next);
    const std::string tail(at);
    if (tail.size() <= kObjColourTailLength) {
      colours.clear();
      return false;
    }
    const bool bytes = tail.find('.') == std::string::npos;
    at = tail.c_str();
    for (int channel = 0; channel < 3; ++channel, at = next) {
      colours.push_back(ColourByte(std::strtod(at, &next), bytes));
    }
    return true;
  });
  return colours;
}

// Whether `token` is a number the parser reads whole: a sign, digits with
// at most one point among them (one digit at least) and an exponent of at
// most nine digits. The parser reads anything else ("nan", "1,5") as 0, or
// only as far as it is a number.
bool IsObjNumber(std::string_view token) {
  constexpr size_t kMaxExponentDigits = 9;
  size_t at = token.empty() || (token[0] != '+' && token[0] != '-') ? 0 : 1;
  auto skipDigits = [&token, &at] {
    const size_t start = at;
    while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at;
    return at - start;
  };
  size_t digits = skipDigits();
  if (at < token.size() && token[at] == '.') {
    ++at;
    digits += skipDigits();
  }
  if (digits == 0) return false;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    const size_t exponent = skipDigits();
    if (exponent == 0 || exponent > kMaxExponentDigits) return false;
  }
  return at == token.size();
}

// Whether `token` is an index the parser reads as written: a sign and
// digits, within an int (the parser wraps larger ones onto other vertices).
bool IsObjIndex(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const size_t first = std::min(token.find_first_not_of('0'), token.size());
  const std::string_view digits = token.substr(first);
  const std::string_view largest = "2147483647";
  return digits.size() < largest.size() || (digits.size() == largest.size() && digits <= largest);
}

// Whether `token` is a face corner: one to three indices split by "/"
// (vertex, texture coordinate, normal), the middle one left out only
// before a third ("1//3").
bool IsObjCorner(std::string_view token) {
  const size_t firstSlash = token.find('/');
  const size_t secondSlash = firstSlash == std::string_view::npos ? firstSlash : token.find('/', firstSlash + 1);
  if (secondSlash != std::string_view::npos && token.find('/', secondSlash + 1) != std::string_view::npos) return false;
  if (!IsObjIndex(token.substr(0, firstSlash))) return false;
  if (firstSlash == std::string_view::npos) return true;
  const std::string_view middle = token.substr(firstSlash + 1, secondSlash - firstSlash - 1);
  if (secondSlash == std::string_view::npos) return IsObjIndex(middle);
  return (middle.empty() || IsObjIndex(middle)) && IsObjIndex(token.substr(secondSlash + 1));
}

// Calls `visit` with each blank- or tab-separated word of `line` after its
// first, until it answers false; answers whether every call answered true.
template <typename Visit>
bool VisitObjLineWords(std::string_view line, Visit visit) {
  for (size_t at = line.find_first_not_of(" \t", line.find_first_of(" \t")); at != std::string_view::npos;) {
    const size_t end = line.find_first_of(" \t", at);
    if (!visit(line.substr(at, end == std::string_view::npos ? end : end - at))) return false;
    at = end == std::string_view::npos ? end : line.find_first_not_of(" \t", end);
  }
  return true;
}

// Why the file's `n`-th "v" line would be misread; "" when it would not.
// Checked without building a string, which only a refusal needs: the scan
// runs over every line of files of millions of vertices.
std::string ObjVertexFault(std::string_view line, size_t n) {
  int words = 0;
  std::string_view bad;
  VisitObjLineWords(line, [&](std::string_view word) {
    if (bad.empty() && !IsObjNumber(word)) bad = word;
    return ++words < 3;
  });
  if (words == 3 && bad.empty()) return {};
  const std::string where = "\"v\" line " + std::to_string(n);
  if (words < 3) return where + " has fewer than three coordinates";
  return where + " has the coordinate \"" + std::string(bad) + "\", which is not a number";
}

// Why the file's `n`-th "f" line would be misread; "" when it would not.
std::string ObjFaceFault(std::string_view line, size_t n) {
  std::string_view bad;
  if (VisitObjLineWords(line, [&bad](std::string_view word) {
        if (!IsObjCorner(word)) bad = word;
        return bad.empty();
      })) {
    return {};
  }
  return "\"f\" line " + std::to_string(n) + " has the corner \"" + std::string(bad) +
         "\", which is not made of vertex indices";
}

// The first "v" or "f" line whose numbers the parser would misread, as
// the refusal; "" when there is none. Lines are split as the parser splits
// them: at LF, CR or both, each ending at a NUL.
std::string ObjNumberFault(const std::string& path) {
  std::string fault;
  size_t vertices = 0;
  size_t faces = 0;
  auto check = [&](std::string_view line) {
    line = line.substr(0, line.find('\0'));
    const size_t first = line.find_first_not_of(" \t");
    const bool statement = first != std::string_view::npos && line.size() >= first + 2 &&
                           (line[first + 1] == ' ' || line[first + 1] == '\t');
    if (statement && line[first] == 'v') fault = ObjVertexFault(line.substr(first), ++vertices);
    if (statement && line[first] == 'f') fault = ObjFaceFault(line.substr(first), ++faces);
    return fault.empty();
  };
  VisitObjLines(path, [&check](std::string_view text) {
    for (size_t start = 0;;) {
      const size_t end = text.find('\r', start);
      if (!check(text.substr(start, end == std::string_view::npos ? end : end - start))) return false;
      if (end == std::string_view::npos) return true;
      start = end + 1;
    }
  });
  return fault;
}

// Whether the file starts with a UTF-16 byte order mark: the parser would
// read its two-byte units as lines of no statement it knows.
bool StartsAsUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char mark[2] = {};
  in.read(mark, 2);
  return in.gcount() == 2 && ((mark[0] == '\xFF' && mark[1] == '\xFE') || (mark[0] == '\xFE' && mark[1] == '\xFF'));
}

// The parser's refusal in one line: its error, which names the cause and
// line, before its warnings (a missing material, say), each message of
// either ending in a newline of its own.
std::string ObjParserRefusal(const std::string& error, const std::string& warning) {
  std::string joined;
  for (const std::string* said : {&error, &warning}) {
    std::istringstream lines(*said);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      joined += (joined.empty() ? "" : "; ") + line;
    }
  }
  return joined;
}

// The faces of fewer than three corners the parser left out, as its
// warnings count them (one each).
size_t ObjShortFaceCount(const std::string& warning) {
  const std::string_view said = "Degenerated face found";
  size_t count = 0;
  for (size_t at = warning.find(said); at != std::string::npos; at = warning.find(said, at + said.size())) ++count;
  return count;
}

bool SameObjCorner(const tinyobj::index_t& a, const tinyobj::index_t& b) {
  return a.vertex_index == b.vertex_index && a.texcoord_index == b.texcoord_index && a.normal_index == b.normal_index;
}

// The shape's vertices, one per distinct (position, texture coordinate,
// normal) triple in order of first use. They are found through chains by
// position: `first[p]` is the first vertex made from "v" line p (-1 for
// none) and each vertex links to the next with that position. `first` has
// one entry per "v" line, all -1, and is left so for the next shape; every
// corner's indices are within the file's lists (CheckObjCorners).
ObjShapeVertices BuildObjShapeVertices(const tinyobj::attrib_t& attrib, const tinyobj::shape_t& shape,
                                       std::vector<int32_t>& first) {
  ObjShapeVertices out;
  std::vector<tinyobj::index_t> corners;
  std::vector<int32_t> next;
  std::vector<size_t> chains;
  const bool hasUvs = !attrib.texcoords.empty();
  // Most files have about one vertex per "v" line: reserved, the arrays
  // are not copied as they grow.
  const size_t expected = std::min(shape.mesh.indices.size(), first.size());
  corners.reserve(expected);
  next.reserve(expected);
  out.positions.reserve(expected);
  out.positionIndices.reserve(expected);
  if (hasUvs) out.uvs.reserve(2 * expected);
  out.indices.reserve(shape.mesh.indices.size());
  for (const tinyobj::index_t& corner : shape.mesh.indices) {
    const size_t chain = size_t(corner.vertex_index);
    int32_t last = -1;
    int32_t found = first[chain];
    while (found >= 0 && !SameObjCorner(corners[size_t(found)], corner)) {
      last = found;
      found = next[size_t(found)];
    }
    if (found < 0) {
      found = static_cast<int32_t>(corners.size());
      (last < 0 ? first[chain] : next[size_t(last)]) = found;
      if (last < 0) chains.push_back(chain);
      corners.push_back(corner);
      next.push_back(-1);
      // CheckObjCorners has kept every index within its list.
      const size_t v = size_t(corner.vertex_index);
      out.positions.emplace_back(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
      out.positionIndices.push_back(int(v));
      if (hasUvs) {
        const bool has = corner.texcoord_index >= 0;
        out.uvs.push_back(has ? attrib.texcoords[2 * size_t(corner.texcoord_index)] : 0.0f);
        out.uvs.push_back(has ? attrib.texcoords[2 * size_t(corner.texcoord_index) + 1] : 0.0f);
      }
    }
    out.indices.push_back(uint32_t(found));
  }
  for (size_t chain : chains) first[chain] = -1;
  return out;
}

// Whether every corner of every face names a "v", "vt" and "vn" line the
// file has (texture coordinates and normals may be absent); the first fault
// goes to `error`.
bool CheckObjCorners(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                     std::string& error) {
  const size_t positions = attrib.vertices.size() / 3;
  const size_t uvs = attrib.texcoords.size() / 2;
  const size_t normals = attrib.normals.size() / 3;
  auto within = [](int index, size_t count, bool optional) {
    return (optional && index == -1) || (index >= 0 && size_t(index) < count);
  };
  for (const tinyobj::shape_t& shape : shapes) {
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
      if (within(corner.vertex_index, positions, false) && within(corner.texcoord_index, uvs, true) &&
          within(corner.normal_index, normals, true)) {
        continue;
      }
      error = "a face names vertex " + std::to_string(corner.vertex_index + 1) + " (texture coordinate " +
              std::to_string(corner.texcoord_index + 1) + ", normal " + std::to_string(corner.normal_index + 1) +
              ") of a file with " + std::to_string(positions) + " vertices, " + std::to_string(uvs) +
              " texture coordinates and " + std::to_string(normals) + " normals";
      return false;
    }
  }
  return true;
}

// Whether the shape's face corner counts add up to its corners: they fall
// short when a face has 256 corners or more, the parser keeping each count
// in a byte (the count modulo 256).
bool ObjCountsCoverCorners(const tinyobj::shape_t& shape) {
  size_t corners = 0;
  for (const unsigned char count : shape.mesh.num_face_vertices) corners += count;
  return corners == shape.mesh.indices.size();
}

// The corner count of every face the file's "f" lines make, in file order,
// split as the parser splits them: lines end at LF, CR or both, corners are
// runs between blanks, tabs and CRs, and a face of fewer than three corners
// is left out.
std::vector<size_t> ScanObjFaceCorners(const std::string& path) {
  std::vector<size_t> faces;
  auto count = [&faces](std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line.size() < first + 2 || line[first] != 'f' ||
        (line[first + 1] != ' ' && line[first + 1] != '\t')) {
      return;
    }
    size_t corners = 0;
    for (size_t at = line.find_first_not_of(" \t", first + 2); at != std::string_view::npos;
         at = line.find_first_not_of(" \t", line.find_first_of(" \t", at))) {
      ++corners;
    }
    if (corners >= 3) faces.push_back(corners);
  };
  VisitObjLines(path, [&count](std::string_view text) {
    for (size_t start = 0;;) {
      const size_t end = text.find('\r', start);
      count(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) return true;
      start = end + 1;
    }
  });
  return faces;
}

// The corner count of each face of each shape. The parser's own counts are
// taken while they add up to the shape's corners; otherwise every count
// comes from the file's "f" lines, each agreeing with the parser's modulo
// 256 and adding up shape by shape. False, with the cause in `error`, when
// they do not agree: the faces' corners cannot be told apart.
bool ObjFaceCorners(const std::string& path, const std::vector<tinyobj::shape_t>& shapes,
                    std::vector<std::vector<size_t>>& sizes, std::string& error) {
  sizes.clear();
  if (std::all_of(shapes.begin(), shapes.end(), ObjCountsCoverCorners)) {
    for (const tinyobj::shape_t& shape : shapes) {
      sizes.emplace_back(shape.mesh.num_face_vertices.begin(), shape.mesh.num_face_vertices.end());
    }
    return true;
  }
  const std::vector<size_t> faces = ScanObjFaceCorners(path);
  size_t next = 0;
  for (const tinyobj::shape_t& shape : shapes) {
    std::vector<size_t>& shapeSizes = sizes.emplace_back();
    size_t corners = 0;
    for (const unsigned char kept : shape.mesh.num_face_vertices) {
      if (next == faces.size() || faces[next] % 256 != kept) break;
      corners += faces[next];
      shapeSizes.push_back(faces[next++]);
    }
    if (shapeSizes.size() != shape.mesh.num_face_vertices.size() || corners != shape.mesh.indices.size()) {
      error = "the corners of its faces cannot be counted (a face has 256 corners or more)";
      return false;
    }
  }
  return true;
}

// The shape's faces as triangles: each polygon of `sizes[f]` corners cut so
// that the triangles cover its area (PolygonTriangulator), one material per
// triangle.
void TriangulateObjShape(const tinyobj::attrib_t& attrib, tinyobj::shape_t& shape, const std::vector<size_t>& sizes) {
  std::vector<tinyobj::index_t> triangles;
  std::vector<int> materials;
  triangles.reserve(shape.mesh.indices.size());
  std::vector<glm::dvec3> corners;
  size_t offset = 0;
  for (size_t f = 0; f < sizes.size(); ++f) {
    const size_t count = sizes[f];
    if (count > shape.mesh.indices.size() - offset) break;
    corners.clear();
    for (size_t k = 0; k < count; ++k) {
      const size_t v = size_t(shape.mesh.indices[offset + k].vertex_index);
      corners.emplace_back(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
    }
    const int material = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
    for (const uint32_t corner : PolygonTriangulator::Triangulate(corners)) {
      triangles.push_back(shape.mesh.indices[offset + corner]);
    }
    materials.resize(triangles.size() / 3, material);
    offset += count;
  }
  shape.mesh.indices.swap(triangles);
  shape.mesh.material_ids.swap(materials);
}

// The names the diffuse texture may give its image file, in turn: the whole
// name (the reader strips the options it knows and keeps blanks, which
// image names hold: "left eye.png"), then its last word (an option the
// reader does not know stays before the name). A "\" (written by Windows
// tools) separates folders.
std::vector<std::string> ObjTextureFileNames(std::string name) {
  name.erase(name.find_last_not_of(" \t\r") + 1);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::vector<std::string> names;
  if (name.empty()) return names;
  names.push_back(name);
  const size_t blank = name.find_last_of(' ');
  if (blank != std::string::npos) names.push_back(name.substr(blank + 1));
  return names;
}

// The image file a material names, in the OBJ's folder; "" (logged) when
// it lies outside, "" when it is missing.
std::string ObjTextureImage(const SurfaceMesh& mesh, const ModelFolder& folder, const std::string& name) {
  boost::filesystem::path image;
  std::string reason;
  if (!folder.Resolve(name, image, reason)) {
    Log(1, "%s: the texture image is left out: %s", mesh.GetName().c_str(), reason.c_str());
    return {};
  }
  const bool found = NQ::FileSystem::IsFile(image.string(), NQ::Location::WorkingDir) ||
                     NQ::FileSystem::IsDirectory(image.string(), NQ::Location::WorkingDir);
  if (found) Log(0, "Image file %s found", name.c_str());
  return found ? image.string() : std::string();
}

void StoreObjMaterials(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder,
                       const ModelFolder& folder, const std::vector<tinyobj::material_t>& materials) {
  std::vector<std::string> images;
  for (const tinyobj::material_t& material : materials) {
    const std::vector<std::string> names = ObjTextureFileNames(material.diffuse_texname);
    if (!names.empty()) {
      std::string image;
      for (auto name = names.begin(); name != names.end() && image.empty(); ++name) {
        image = ObjTextureImage(mesh, folder, *name);
      }
      images.push_back(image);
      continue;
    }
    images.emplace_back();
    const glm::vec3 kd(material.diffuse[0], material.diffuse[1], material.diffuse[2]);
    if (kd.x + kd.y + kd.z > 0.0f) db.PutExperimentValue("meshColors::" + mesh.GetName(), kd * 255.0f);
  }
  MaterialTextureImages(mesh, db, meshFolder).Load(images);
}

}  // namespace

ObjReader::ObjReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool ObjReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  const std::string file = NQ::FileSystem::GetNativePathString(path);
  // The MTL files and images are looked up in the OBJ file's own folder,
  // the working folder for a bare file name.
  const ModelFolder folder(file);
  ObjMaterialReader materialFiles(folder, file);
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning;
  std::string error;
  ObjContinuedLines joined(file);
  std::istream in(&joined);
  // The parser's own triangulation reads vertices without checking their
  // indices and cuts concave quads across their outside; faces come as
  // written and are checked and cut here.
  if (!joined.IsOpen()) return Refuse("Error reading OBJ file: " + m_mesh.GetName() + " ; Cannot open file [" + file + "]");
  if (StartsAsUtf16(file)) return Refuse("the file is UTF-16 text; OBJ files are read as ASCII or UTF-8");
  // The numbers are checked beside the parse, on a thread of their own.
  std::future<std::string> numberFault = std::async(std::launch::async, ObjNumberFault, file);
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, &materialFiles, false, false)) {
    return Refuse("Error reading OBJ file: " + m_mesh.GetName() + " ; " + ObjParserRefusal(error, warning));
  }
  if (!materialFiles.Refusal().empty()) {
    return Refuse("Error reading OBJ file: " + m_mesh.GetName() + " ; " + materialFiles.Refusal());
  }
  if (const std::string fault = numberFault.get(); !fault.empty()) return Refuse(fault);
  if (const size_t count = ObjShortFaceCount(warning); count > 0) {
    Log(1, "%s: %zu faces of fewer than three corners left out", m_mesh.GetName().c_str(), count);
  }
  if (!CheckObjCorners(attrib, shapes, error)) return Refuse(error);
  std::vector<std::vector<size_t>> faceSizes;
  if (!ObjFaceCorners(file, shapes, faceSizes, error)) return Refuse(error);
  size_t linesAndPoints = 0;
  for (size_t s = 0; s < shapes.size(); ++s) {
    tinyobj::shape_t& shape = shapes[s];
    TriangulateObjShape(attrib, shape, faceSizes[s]);
    linesAndPoints += shape.lines.num_line_vertices.size() + shape.points.indices.size();
  }
  if (linesAndPoints > 0) {
    Log(1, "%s: %zu lines and points left out (they are no surface)", m_mesh.GetName().c_str(), linesAndPoints);
  }
  std::vector<ObjShapeVertices> parts;
  size_t vertexCount = 0;
  std::vector<int32_t> firstByPosition(attrib.vertices.size() / 3, -1);
  for (const tinyobj::shape_t& shape : shapes) {
    parts.push_back(BuildObjShapeVertices(attrib, shape, firstByPosition));
    vertexCount += parts.back().positions.size();
  }
  if (vertexCount == 0) return Refuse("no faces");
  const bool hasUvs = !attrib.texcoords.empty();
  if (hasUvs) Log(0, "Texture mapping found.");
  Log(0, "Has %d materials.", int(materials.size()));
  const bool layered = materials.size() > 1 && materials.size() <= size_t(kMaxTextureLayers);
  if (materials.size() > size_t(kMaxTextureLayers)) {
    Log(1, "%s has %d materials, more than the %d texture layers a mesh keeps: it is stored without them",
        m_mesh.GetName().c_str(), int(materials.size()), kMaxTextureLayers);
  }
  const std::vector<uint8_t> fileColours = ScanObjVertexColours(file);
  const bool hasColours = !fileColours.empty() && fileColours.size() == attrib.vertices.size();
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> colours;
  std::vector<float> uvs;
  positions.reserve(vertexCount);
  colours.reserve(hasColours ? 3 * vertexCount : 0);
  uvs.reserve(hasUvs ? 2 * vertexCount : 0);
  std::vector<uint8_t> layers(layered ? vertexCount : 0, 0);
  size_t base = 0;
  for (size_t s = 0; s < parts.size(); ++s) {
    const ObjShapeVertices& part = parts[s];
    const std::vector<int>& materialIds = shapes[s].mesh.material_ids;
    for (size_t k = 0; k < part.indices.size(); ++k) {
      const uint32_t index = uint32_t(base + part.indices[k]);
      indices.push_back(index);
      if (!layered) continue;
      const int material = k / 3 < materialIds.size() ? materialIds[k / 3] : -1;
      layers[index] = material < 0 ? 0 : uint8_t(material);
    }
    positions.insert(positions.end(), part.positions.begin(), part.positions.end());
    for (const int v : part.positionIndices) {
      if (hasColours) colours.insert(colours.end(), &fileColours[3 * size_t(v)], &fileColours[3 * size_t(v)] + 3);
    }
    uvs.insert(uvs.end(), part.uvs.begin(), part.uvs.end());
    base += part.positions.size();
  }
  parts.clear();
  if (!StoreGeometry(positions, indices, colours, uvs, layers)) return false;
  if (!materials.empty() && materials.size() <= size_t(kMaxTextureLayers)) {
    StoreObjMaterials(m_mesh, m_db, m_meshFolder, folder, materials);
  }
  return true;
}
