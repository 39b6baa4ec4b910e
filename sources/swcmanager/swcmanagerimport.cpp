// The skeleton imports: SWC, Vaa3D and hoc files and ready graphs into the
// project's records; Mouselight neurons and voltage traces into memory.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "misc/filehelpers/stringutils.h"
#include "neuronhoc/hocimporter.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "swcmanager/mouselightreader.h"
#include "swcmanager/swcimportreader.h"
#include "swcmanager/swcmanager.h"

namespace {

// A double that narrows to a finite float (the stored positions are
// converted in single precision).
bool IsFiniteFloat(double value) {
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// The edges of a graph to store beside the skeleton, checked first: a
// graph without vertices, with a vertex id twice (one record would replace
// the other), with the vertex -1 (the tools' mark for no vertex, so it
// could never be picked), with a vertex whose position or radius is no
// finite float (stored, it is drawn nowhere and exported as text no import
// reads; the host's SWC parser reads "nan") or with an edge from a vertex
// to itself is refused (false, logged); an edge naming a vertex that
// neither the graph nor the stored skeleton (`stored`) holds is left out
// with a warning.
template <typename Stored>
bool GraphEdgesToStore(const SWCP::Graph& graph, const Stored& stored, std::vector<SWCP::Edge>& edges) {
  if (graph.vertices.empty()) {
    LOG_ERROR("The skeleton graph holds no vertices; the stored skeleton is left as it was");
    return false;
  }
  std::set<int64_t> ids;
  for (const SWCP::Vertex& vertex : graph.vertices) {
    if (vertex.id == -1) {
      LOG_ERROR("The skeleton graph holds the vertex -1, which the tools take for no vertex; the stored skeleton is "
                "left as it was");
      return false;
    }
    if (!IsFiniteFloat(vertex.x) || !IsFiniteFloat(vertex.y) || !IsFiniteFloat(vertex.z) ||
        !std::isfinite(vertex.radius)) {
      LOG_ERROR("The skeleton graph's vertex %lld lies at (%g, %g, %g) with the radius %g, not finite floats; the "
                "stored skeleton is left as it was",
                static_cast<long long>(vertex.id), vertex.x, vertex.y, vertex.z, static_cast<double>(vertex.radius));
      return false;
    }
    if (ids.insert(vertex.id).second) continue;
    LOG_ERROR("The skeleton graph holds the vertex %lld twice; the stored skeleton is left as it was",
              static_cast<long long>(vertex.id));
    return false;
  }
  for (const SWCP::Edge& edge : graph.edges) {
    if (edge.idParent == edge.idChild) {
      LOG_ERROR("The skeleton graph joins the vertex %lld to itself; the stored skeleton is left as it was",
                static_cast<long long>(edge.idChild));
      return false;
    }
    const auto known = [&](int64_t id) { return ids.count(id) != 0 || stored(id); };
    if (known(edge.idParent) && known(edge.idChild)) {
      edges.push_back(edge);
      continue;
    }
    LOG_WARNING("The skeleton graph's edge %lld-%lld names a vertex that neither it nor the skeleton holds; "
                "the edge is not stored",
                static_cast<long long>(edge.idParent), static_cast<long long>(edge.idChild));
  }
  return true;
}

boost::filesystem::path VoltageFolder() {
  const std::string setting = ConfigManager::GetStringVariable("voltageDataFolder");
  if (!setting.empty()) return setting;
  return NQ::FileSystem::GetAbsolutePath("voltages", NQ::Location::Documents);
}

// A voltage file's line as its one value: blanks (and the CR of CR LF)
// about it are passed over; anything else on the line, or a value that is
// no finite float, gives none.
std::optional<float> VoltageValue(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::nullopt;
  const std::string number = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(number.c_str(), &end);
  if (errno == ERANGE || end != number.c_str() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Writes an import's batch; false (logged) when the disk did not take it,
// and the stored skeleton stays as it was.
bool CommitImport(ProjectIO::MetadataBatch& batch) {
  if (batch.Commit()) return true;
  LOG_ERROR("The imported skeleton could not be written to the project's metadata; the stored one is kept");
  return false;
}

// An import of no files would only delete the stored skeleton: refused
// (logged) with the skeleton kept.
bool HasFilesToImport(const std::vector<std::string>& paths, const char* kind) {
  if (!paths.empty()) return true;
  LOG_ERROR("No %s file was given to import; the stored skeleton is left as it was", kind);
  return false;
}

}  // namespace

void SWCManager::StoreImported(const std::vector<SWCP::Vertex>& voxelVertices, const std::vector<SWCP::Edge>& edges) {
  for (const SWCP::Edge& edge : edges) m_store.StoreEdge(edge);
  for (const SWCP::Vertex& vertex : voxelVertices) m_store.StoreVoxelVertex(vertex);
}

bool SWCManager::ReplaceStoredSkeleton(const std::vector<SWCP::Vertex>& voxelVertices,
                                       const std::vector<SWCP::Edge>& edges,
                                       const std::vector<SWCP::SectionMapping>& sections) {
  ProjectIO::MetadataBatch batch = m_store.StartBatch();
  m_store.DeleteSkeleton();
  StoreImported(voxelVertices, edges);
  for (const SWCP::SectionMapping& section : sections) m_store.StoreSection(section);
  return CommitImport(batch);
}

bool SWCManager::IngestSWCs(const std::vector<std::string>& paths, const std::string& projectName,
                            const ProjectIO::CoordinateFrame& frame) {
  if (!HasFilesToImport(paths, "SWC")) return false;
  SWCImportReader::Records records;
  for (const std::string& path : paths) {
    if (!SWCImportReader::ReadSWC(path, frame, records)) return false;
  }
  if (!ReplaceStoredSkeleton(records.vertices, records.edges, {})) return false;
  NQ::FileSystem::Delete(ProofreadFileName(projectName), NQ::Location::LocalAppData);
  return true;
}

bool SWCManager::IngestSWCFromVaa3D(const std::string& path, const glm::vec3& size, const std::string& projectName) {
  SWCImportReader::Records records;
  if (!SWCImportReader::ReadVaa3D(path, size, m_store.GetVoxelSize(), records)) return false;
  if (!ReplaceStoredSkeleton(records.vertices, records.edges, {})) return false;
  NQ::FileSystem::Delete(ProofreadFileName(projectName), NQ::Location::LocalAppData);
  return true;
}

bool SWCManager::IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame) {
  std::vector<SWCP::Edge> edges;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!GraphEdgesToStore(graph, [this](int64_t id) { return m_vertexIndex.count(id) != 0; }, edges)) return false;
  }
  std::vector<SWCP::Vertex> vertices;
  vertices.reserve(graph.vertices.size());
  for (const SWCP::Vertex& vertex : graph.vertices) vertices.push_back(InFrame(vertex, frame, false));
  ProjectIO::MetadataBatch batch = m_store.StartBatch();
  StoreImported(vertices, edges);
  return CommitImport(batch);
}

bool SWCManager::IngestHOCs(const std::vector<std::string>& paths, const std::string& /*unused*/,
                            const ProjectIO::CoordinateFrame& frame) {
  if (!HasFilesToImport(paths, "hoc")) return false;
  SWCP::Graph parsed;
  HocImporter importer(&parsed);
  if (!importer.Import(paths)) return false;
  std::vector<SWCP::Vertex> vertices;
  vertices.reserve(parsed.vertices.size());
  for (const SWCP::Vertex& vertex : parsed.vertices) vertices.push_back(InFrame(vertex, frame, false));
  std::vector<SWCP::SectionMapping> sections;
  for (const auto& [id, section] : importer.GetSectionMapping()) sections.push_back({id, section});
  if (!ReplaceStoredSkeleton(vertices, parsed.edges, sections)) return false;
  InjectDB(m_store.GetDB());
  return true;
}

bool SWCManager::ImportDragAndDroppedMouseLightJSON(const std::string& path) {
  SWCP::Graph read;
  if (!MouseLightReader::Read(path, read)) return false;
  // A file of no samples (another JSON file, or neurons without arrays)
  // would replace the skeleton with nothing.
  if (read.vertices.empty()) {
    LOG_ERROR("%s holds no neuron samples; the skeleton is left as it was", path.c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.vertices = std::move(read.vertices);
    m_graph.edges = std::move(read.edges);
    RebuildIndices();
  }
  ComputeComponents();
  return true;
}

bool SWCManager::ReadVoltageFile(const boost::filesystem::path& file, std::vector<std::map<int32_t, float>>& voltages) {
  int32_t item = 0;
  try {
    item = std::stoi(file.stem().string());
  } catch (const std::logic_error&) {
    LOG_ERROR("The voltage file %s is not named by an item number", file.string().c_str());
    return false;
  }
  NQ::FileHandle handle = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!handle.Valid()) {
    LOG_ERROR("The voltage file %s cannot be opened", file.string().c_str());
    return false;
  }
  std::istringstream lines(ReadFileToString(handle));
  std::string line;
  for (size_t step = 0; std::getline(lines, line); ++step) {
    const std::optional<float> value = VoltageValue(line);
    if (!value) {
      LOG_ERROR("The voltage file %s cannot be read: line %zu is not a number", file.string().c_str(), step + 1);
      return false;
    }
    if (step >= voltages.size()) voltages.emplace_back();
    voltages[step][item] = *value;
  }
  return true;
}

void SWCManager::ImportVoltageData() {
  const boost::filesystem::path folder = VoltageFolder();
  std::vector<std::string> names;
  if (!NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir) ||
      !NQ::FileSystem::GetFileList((folder / "*").string(), names)) {
    LOG_ERROR("The voltage folder %s cannot be listed", folder.string().c_str());
    return;
  }
  std::sort(names.begin(), names.end());
  std::vector<std::map<int32_t, float>> voltages;
  for (const std::string& name : names)
    if (!ReadVoltageFile(folder / name, voltages)) return;
  m_voltageMin = std::numeric_limits<float>::max();
  m_voltageMax = std::numeric_limits<float>::lowest();
  for (const std::map<int32_t, float>& step : voltages) {
    for (const auto& [item, value] : step) {
      m_voltageMin = std::min(m_voltageMin, value);
      m_voltageMax = std::max(m_voltageMax, value);
    }
  }
  m_voltages = std::move(voltages);
  m_voltagesLoaded = true;
}
