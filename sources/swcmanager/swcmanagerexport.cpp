// The skeleton's text exports: per-component SWC and CSV files, the
// positions and adjacency tables and the NEURON hoc file.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "foundation/countingpointmanager/countingexchange.h"
#include "neuronhoc/hocexporter.h"
#include "neuronhoc/swctypenames.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectcreation.h"
#include "swcmanager/swcmanager.h"

namespace {

// Five digits of component number, more once they are not enough.
constexpr int kSWCFileNumberDigits = 5;

// Puts `text` in place as the file `path`; false (logged with the reason)
// when it cannot be written whole.
bool SWCExportWrite(const boost::filesystem::path& path, const std::string& text) {
  if (CountingExchange::WriteTextFile(path.string(), text)) return true;
  LOG_ERROR("Error cannot write file: %s: %s", path.string().c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}

// Where an export goes: `path`, or for a folder (one that exists, or a path
// ending in "/") the file `name` in it.
boost::filesystem::path SWCExportTarget(const boost::filesystem::path& path, const std::string& name) {
  const std::string text = path.string();
  const bool folder =
      (!text.empty() && text.back() == '/') || NQ::FileSystem::IsDirectory(path, NQ::Location::WorkingDir);
  // With the project "cell", the path "out/" gives "out/cell.swc" even when no such folder exists
  // yet, because the ending slash is enough. "out" without the slash is taken as the file itself
  // unless it is already a folder.
  return folder ? path / name : path;
}

// The name of a project's export files in a folder.
std::string SWCExportName(const std::string& project) { return project.empty() ? "skeleton" : project; }

// The path without `extension` (".swc", ".csv", any case) when it ends in it.
std::string SWCExportStem(const boost::filesystem::path& path, const std::string& extension) {
  const std::string text = path.string();
  if (text.size() < extension.size()) return text;
  const std::string end = text.substr(text.size() - extension.size());
  // Only the path's side is lowered, so `extension` has to be passed in lower case. The length
  // check above keeps substr from starting before the text.
  const bool same = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    // std::tolower is undefined for a negative char, which a byte of a non-ASCII path can be,
    // hence the cast.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return same ? text.substr(0, text.size() - extension.size()) : text;
}

// A vertex id plus one, as the tables number them, for every 64-bit id.
std::string SWCOneBasedId(int64_t id) {
  // The sum is done unsigned because the largest int64_t plus one would overflow:
  // 9223372036854775807 becomes 9223372036854775808. Negative ids cannot overflow upwards, so -2
  // simply becomes -1.
  return id >= 0 ? std::to_string(static_cast<uint64_t>(id) + 1u) : std::to_string(id + 1);
}

// `k` counts from 0 and the number goes before the ending: "cell.SWC" with k = 3 becomes
// "cell00003.swc". A k of 123456 keeps its six digits, as the width is a minimum.
std::string SWCComponentFileName(const boost::filesystem::path& path, size_t k) {
  char number[32];
  std::snprintf(number, sizeof(number), "%0*zu", kSWCFileNumberDigits, k);
  return SWCExportStem(path, ".swc") + number + ".swc";
}

// The first file keeps the path exactly as given, whatever its ending. From k = 1 on, "cell.csv"
// becomes "cell (1).csv".
std::string CSVComponentFileName(const boost::filesystem::path& path, size_t k) {
  return k == 0 ? path.string() : SWCExportStem(path, ".csv") + " (" + std::to_string(k) + ").csv";
}

std::string SWCExportHeader(const std::vector<std::string>& meta, const std::string& project) {
  std::string text;
  for (const std::string& line : meta) text += "#" + line + "\n";
  text += "#|\n#|  Exported from Velquor:\n#|\n#|    Project = " + project +
          "\n#|    Export Timestamp = " + ProjectIO::CurrentTimestamp() + "\n#|\n#|  Type mapping:\n#| \n";
  for (const SWCTypeName& name : ReadSWCTypeNames()) text += "#|    " + name.code + " = " + name.name + "\n";
  return text + "#|\n\n";
}

// One sample row: number, type, x, y, z, radius, parent number.
std::string SWCExportRow(const char* separator, size_t number, const SWCP::Vertex& vertex, int64_t parent) {
  char row[256];
  std::snprintf(row, sizeof(row), "%zu%s%d%s%.15g%s%.15g%s%.15g%s%.7g%s%lld\n", number, separator, vertex.type,
                separator, vertex.x, separator, vertex.y, separator, vertex.z, separator,
                static_cast<double>(vertex.radius), separator, static_cast<long long>(parent));
  return row;
}

// Row numbers start at 1 and restart with each call, so `parents` must hold row numbers of this
// same list, in the same order and at least as many as `vertices`.
std::string SWCExportRows(const char* separator, const std::vector<SWCP::Vertex>& vertices,
                          const std::vector<int64_t>& parents, const ProjectIO::CoordinateFrame& frame) {
  std::string text;
  for (size_t i = 0; i < vertices.size(); ++i)
    text += SWCExportRow(separator, i + 1, SWCManager::InFrame(vertices[i], frame, true), parents[i]);
  return text;
}

// Writes texts[k] to fileName(k); false, logged, at the first file that
// cannot be written whole (the files before it stay).
template <typename FileName>
bool SWCWriteComponentFiles(const std::vector<std::string>& texts, FileName fileName) {
  // An empty list writes no file and counts as success.
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!SWCExportWrite(fileName(k), texts[k])) return false;
  }
  return true;
}

}  // namespace

// Works on its own copy, so the caller's vertex keeps its frame. The directions differ in unit as
// well: exports go into the frame with PhysicalUnits, while imports come out with Voxels, the form
// StoreVoxelVertex is given. One call is therefore not the plain undo of the other. Positions pass
// through single precision both ways.
SWCP::Vertex SWCManager::InFrame(SWCP::Vertex vertex, const ProjectIO::CoordinateFrame& frame, bool intoFrame) {
  const glm::vec3 position(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
  const glm::vec3 converted =
      intoFrame
          ? frame.ToCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits)
          : frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
  vertex.x = converted.x;
  vertex.y = converted.y;
  vertex.z = converted.z;
  vertex.radius = intoFrame ? frame.ToCustomFrame(vertex.radius, ProjectIO::CoordinateFrame::PhysicalUnits)
                            : frame.FromCustomFrame(vertex.radius, ProjectIO::CoordinateFrame::Voxels);
  vertex.visited = false;
  return vertex;
}

SWCManager::NumberedComponent SWCManager::NumberComponent(const std::vector<int64_t>& members) const {
  NumberedComponent component;
  // The component's first member becomes the root. Without members, or when that id has no vertex,
  // the result is empty, which callers must allow for.
  const SWCP::Vertex* root = members.empty() ? nullptr : FindVertex(members.front());
  if (root == nullptr) return component;
  VisitedSet visited{{root->id, true}};
  // A vertex has one parent number, so a component with a loop is written as a tree: a ring of
  // three vertices yields two links, and the edge that closes it does not appear. The -1 marks the
  // root as having no parent.
  std::map<int64_t, int64_t> parents{{root->id, -1}};
  component.vertices.push_back(*root);
  // The root must already be in `visited`, `parents` and the vertex list here; being first in the
  // list is what makes it row 1.
  DfsCollect(*root, visited, root->id, component.vertices, 1, parents);
  for (const SWCP::Vertex& vertex : component.vertices) component.parentNumbers.push_back(parents[vertex.id]);
  return component;
}

std::vector<SWCManager::NumberedComponent> SWCManager::NumberedComponents() const {
  std::vector<NumberedComponent> components;
  // MoveComponent leaves an emptied list under the old number, which is skipped. File numbers
  // follow the position in the result, not the component number. InsertPoint enters a new vertex
  // in no list, so it is missing here until something such as InsertEdge does.
  for (const auto& [component, members] : m_componentMembers)
    if (!members.empty()) components.push_back(NumberComponent(members));
  return components;
}

bool SWCManager::DumpSWC(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                         const std::string& project) const {
  std::vector<std::string> texts;
  for (const NumberedComponent& component : NumberedComponents())
    texts.push_back(SWCExportHeader(m_graph.meta, project) +
                    SWCExportRows(" ", component.vertices, component.parentNumbers, frame));
  const boost::filesystem::path target = SWCExportTarget(path, SWCExportName(project) + ".swc");
  // Even a lone component gets a number, so "cell.swc" itself is not written; the first file is
  // "cell00000.swc".
  return SWCWriteComponentFiles(texts, [&target](size_t k) { return SWCComponentFileName(target, k); });
}

bool SWCManager::DumpCSV(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) const {
  std::vector<std::string> texts;
  for (const NumberedComponent& component : NumberedComponents())
    texts.push_back("id,type,x,y,z,radius,parent_id\n" +
                    SWCExportRows(",", component.vertices, component.parentNumbers, frame));
  const boost::filesystem::path target = SWCExportTarget(path, SWCExportName("") + ".csv");
  return SWCWriteComponentFiles(texts, [&target](size_t k) { return CSVComponentFileName(target, k); });
}

// IDs are the stored ids plus one, matching DumpAdjListCSV but not the row numbers of DumpSWC and
// DumpCSV. `path` must name a file, as no folder handling is applied.
bool SWCManager::DumpPositionsCSV(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) const {
  std::string text = "ID, X, Y, Z, Radius, Type\n";
  for (const SWCP::Vertex& stored : m_graph.vertices) {
    const SWCP::Vertex vertex = InFrame(stored, frame, true);
    // The values are floats by now, so "%.4f" needs at most 45 characters (sign, 39 digits, point,
    // 4 decimals). Four of them with the type and separators come to about 200.
    char row[256];
    std::snprintf(row, sizeof(row), ", %.4f, %.4f, %.4f, %.4f, %d\n", vertex.x, vertex.y, vertex.z,
                  static_cast<double>(vertex.radius), vertex.type);
    text += SWCOneBasedId(vertex.id) + row;
  }
  return SWCExportWrite(path, text);
}

bool SWCManager::DumpAdjListCSV(const boost::filesystem::path& path) const {
  std::string text = "Node ID, Adjacent Node IDs\n";
  // InsertEdge enters an edge at both ends, so one between 0 and 4 shows up twice: as 5 in the row
  // of 1 and as 1 in the row of 5.
  for (const auto& [id, neighbours] : m_adjacency) {
    text += SWCOneBasedId(id);
    for (int64_t neighbour : neighbours) text += ", " + SWCOneBasedId(neighbour);
    text += "\n";
  }
  return SWCExportWrite(path, text);
}

bool SWCManager::DumpHOC(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                         const std::string& projectName) const {
  // Maps a vertex id to its row in DumpSWC's file for its component. Numbers restart per
  // component: sizes 3 and 2 give 1, 2, 3, 1, 2, so they are not unique across the skeleton.
  std::map<int64_t, int64_t> swcNumbers;
  std::vector<int64_t> roots;
  for (const NumberedComponent& numbered : NumberedComponents()) {
    for (size_t i = 0; i < numbered.vertices.size(); ++i)
      swcNumbers[numbered.vertices[i].id] = static_cast<int64_t>(i + 1);
    if (!numbered.vertices.empty()) roots.push_back(numbered.vertices.front().id);
  }
  // The conversion overwrites every vertex, so it is done on a copy and m_graph stays in the
  // skeleton's own frame.
  SWCP::Graph graph = m_graph;
  for (SWCP::Vertex& vertex : graph.vertices) vertex = InFrame(vertex, frame, true);
  // All components go into one file. An empty project name turns into "skeleton" for the file name
  // only; Write still receives it empty.
  return HocExporter(graph, roots).Write(SWCExportTarget(path, SWCExportName(projectName) + ".hoc"), projectName,
                                         swcNumbers);
}
