// The skeleton imports: SWC, Vaa3D and hoc files and ready graphs into the
// project's records; Mouselight neurons and voltage traces into memory.
#include <json/json.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "misc/filehelpers/stringutils.h"
#include "neuronhoc/hocimporter.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "swcmanager/swcimportreader.h"
#include "swcmanager/swcmanager.h"

namespace {

// Mouselight positions are shifted by this to sit about the volume centre.
const glm::vec3 kMouseLightShift(5900.0f, 4000.0f, 6800.0f);
constexpr float kMouseLightAxonRadius = 10.0f;
constexpr float kMouseLightDendriteRadius = 14.0f;
constexpr float kMouseLightSomaRadius = 22.0f;
constexpr int32_t kMouseLightSomaType = 1;

// A member read as a number; 0 when it is missing or not one.
double MouseLightNumber(const Json::Value& object, const char* name) {
  const Json::Value& value = object.isObject() ? object[name] : Json::Value::nullSingleton();
  return value.isNumeric() ? value.asDouble() : 0.0;
}

glm::vec3 MouseLightPosition(const Json::Value& sample) {
  return glm::vec3(static_cast<float>(MouseLightNumber(sample, "x")), static_cast<float>(MouseLightNumber(sample, "y")),
                   static_cast<float>(MouseLightNumber(sample, "z"))) -
         kMouseLightShift;
}

bool MouseLightParse(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return true;
  LOG_ERROR("The Mouselight file is not JSON: %s", errors.c_str());
  return false;
}

// The edges of a graph to store beside the skeleton, checked first: a
// graph without vertices, with a vertex id twice (one record would replace
// the other), with the vertex -1 (the tools' mark for no vertex, so it
// could never be picked) or with an edge from a vertex to itself is refused
// (false, logged); an edge naming a vertex that neither the graph nor the
// stored skeleton (`stored`) holds is left out with a warning.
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

}  // namespace

void SWCManager::StoreImported(const std::vector<SWCP::Vertex>& voxelVertices, const std::vector<SWCP::Edge>& edges) {
  for (const SWCP::Edge& edge : edges) m_store.StoreEdge(edge);
  for (const SWCP::Vertex& vertex : voxelVertices) m_store.StoreVoxelVertex(vertex);
}

bool SWCManager::IngestSWCs(const std::vector<std::string>& paths, const std::string& projectName,
                            const ProjectIO::CoordinateFrame& frame) {
  SWCImportReader::Records records;
  for (const std::string& path : paths) {
    if (!SWCImportReader::ReadSWC(path, frame, records)) return false;
  }
  m_store.DeleteSkeleton();
  NQ::FileSystem::Delete(ProofreadFileName(projectName), NQ::Location::LocalAppData);
  StoreImported(records.vertices, records.edges);
  return true;
}

bool SWCManager::IngestSWCFromVaa3D(const std::string& path, const glm::vec3& size, const std::string& projectName) {
  SWCImportReader::Records records;
  if (!SWCImportReader::ReadVaa3D(path, size, m_store.GetVoxelSize(), records)) return false;
  NQ::FileSystem::Delete(ProofreadFileName(projectName), NQ::Location::LocalAppData);
  m_store.DeleteSkeleton();
  StoreImported(records.vertices, records.edges);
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
  StoreImported(vertices, edges);
  return true;
}

bool SWCManager::IngestHOCs(const std::vector<std::string>& paths, const std::string& /*unused*/,
                            const ProjectIO::CoordinateFrame& frame) {
  SWCP::Graph parsed;
  HocImporter importer(&parsed);
  if (!importer.Import(paths)) return false;
  std::vector<SWCP::Vertex> vertices;
  vertices.reserve(parsed.vertices.size());
  for (const SWCP::Vertex& vertex : parsed.vertices) vertices.push_back(InFrame(vertex, frame, false));
  m_store.DeleteSkeleton();
  StoreImported(vertices, parsed.edges);
  for (const auto& [id, section] : importer.GetSectionMapping()) m_store.StoreSection({id, section});
  InjectDB(m_store.GetDB());
  return true;
}

void SWCManager::ReadMouseLightNeurons(const Json::Value& root) {
  const Json::Value& neurons = root.isObject() ? root["neurons"] : Json::Value::nullSingleton();
  if (!neurons.isArray()) return;
  int64_t offset = 0;
  int64_t total = 0;
  for (const Json::Value& neuron : neurons) {
    if (!neuron.isObject()) continue;
    for (const std::string& name : neuron.getMemberNames()) {
      const Json::Value& member = neuron[name];
      if (name == "soma") {
        const glm::vec3 position = MouseLightPosition(member);
        m_graph.vertices.emplace_back(offset, kMouseLightSomaType, position.x, position.y, position.z,
                                      kMouseLightSomaRadius);
        ++total;
        ++offset;
        continue;
      }
      if ((name != "axon" && name != "dendrite") || !member.isArray()) continue;
      const float radius = name == "axon" ? kMouseLightAxonRadius : kMouseLightDendriteRadius;
      for (const Json::Value& sample : member) {
        const int64_t id = static_cast<int64_t>(MouseLightNumber(sample, "sampleNumber")) + offset;
        const int64_t parent = static_cast<int64_t>(MouseLightNumber(sample, "parentNumber"));
        if (parent != -1) m_graph.edges.emplace_back(parent + offset, id);
        const glm::vec3 position = MouseLightPosition(sample);
        m_graph.vertices.emplace_back(id, static_cast<int32_t>(MouseLightNumber(sample, "structureIdentifier")),
                                      position.x, position.y, position.z, radius);
        ++total;
      }
      offset += total;
    }
  }
}

bool SWCManager::ImportDragAndDroppedMouseLightJSON(const std::string& path) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) LOG_ERROR("The Mouselight file %s cannot be opened", path.c_str());
  Json::Value root;
  const bool read = file.Valid() && MouseLightParse(ReadFileToString(file), root);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.vertices.clear();
    m_graph.edges.clear();
    if (read) ReadMouseLightNeurons(root);
    RebuildIndices();
  }
  ComputeComponents();
  return read;
}

bool SWCManager::ReadVoltageFile(const boost::filesystem::path& file) {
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
    float value = 0.0f;
    try {
      value = std::stof(line);
    } catch (const std::logic_error&) {
      LOG_ERROR("The voltage file %s cannot be read: line %zu is not a number", file.string().c_str(), step + 1);
      return false;
    }
    m_voltageMax = std::max(m_voltageMax, value);
    m_voltageMin = std::min(m_voltageMin, value);
    if (step >= m_voltages.size()) m_voltages.emplace_back();
    m_voltages[step][item] = value;
  }
  return true;
}

void SWCManager::ImportVoltageData() {
  m_voltageMin = std::numeric_limits<float>::max();
  m_voltageMax = std::numeric_limits<float>::lowest();
  const boost::filesystem::path folder = VoltageFolder();
  std::vector<std::string> names;
  if (!NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir) ||
      !NQ::FileSystem::GetFileList((folder / "*").string(), names)) {
    LOG_ERROR("The voltage folder %s cannot be listed", folder.string().c_str());
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (!ReadVoltageFile(folder / name)) return;
  m_voltagesLoaded = true;
}
