#include "neuronhoc/hocexporter.h"

#include <algorithm>
#include <sstream>

#include "neuronhoc/swctypenames.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/projectcreation.h"

namespace {

// Enough digits for any float to read back as itself.
constexpr int kHocRealDigits = 9;

}  // namespace

HocExporter::HocExporter(const SWCP::Graph& graph) : m_graph(graph) {
  for (const SWCTypeName& name : ReadSWCTypeNames())
    if (name.number) m_typeNames[*name.number] = name.name;
  for (size_t i = 0; i < m_graph.vertices.size(); ++i) m_vertexLookup[m_graph.vertices[i].id] = i;
  for (const SWCP::Edge& edge : m_graph.edges) {
    if (!m_vertexLookup.count(edge.idParent) || !m_vertexLookup.count(edge.idChild)) continue;
    m_adjacency[edge.idChild].insert(edge.idParent);
    m_adjacency[edge.idParent].insert(edge.idChild);
  }
  for (const auto& [id, neighbours] : m_adjacency)
    if (neighbours.size() == 1) m_endpoints.push_back(id);
  SplitIntoSections();
}

std::string HocExporter::GetTypeName(int32_t type) const {
  const auto found = m_typeNames.find(type);
  return found != m_typeNames.end() ? found->second : "Unknown";
}

void HocExporter::SplitIntoSections() {
  for (SWCP::Vertex& vertex : m_graph.vertices) vertex.visited = false;
  m_sections.clear();
  std::vector<int64_t> endpoints = m_endpoints;
  while (!endpoints.empty()) {
    const int64_t start = endpoints.back();
    endpoints.pop_back();
    WalkFrom(start, endpoints);
  }
}

void HocExporter::WalkFrom(int64_t start, std::vector<int64_t>& endpoints) {
  auto vertexOf = [this](int64_t id) -> SWCP::Vertex& { return m_graph.vertices[m_vertexLookup.at(id)]; };
  auto current = std::make_shared<HocSection>();
  current->type = vertexOf(start).type;
  std::vector<PendingVertex> stack{{start, nullptr}};
  auto closeAndStartNext = [&]() {
    m_sections.push_back(current);
    if (stack.empty()) return false;
    current = std::make_shared<HocSection>();
    current->type = vertexOf(stack.back().id).type;
    current->parent = stack.back().section;
    return true;
  };
  while (true) {
    const int64_t id = stack.back().id;
    stack.pop_back();
    SWCP::Vertex& vertex = vertexOf(id);
    vertex.visited = true;
    const std::set<int64_t>& neighbours = m_adjacency[id];
    for (int64_t neighbour : neighbours)
      if (!vertexOf(neighbour).visited) stack.push_back({neighbour, current});
    current->points.push_back(vertex);
    const auto endpoint = std::find(endpoints.begin(), endpoints.end(), id);
    if (vertex.type != current->type || neighbours.size() > 2) {
      if (!closeAndStartNext()) return;
    } else if (endpoint != endpoints.end()) {
      endpoints.erase(endpoint);
      if (!closeAndStartNext()) return;
    } else if (stack.empty()) {
      return;
    }
  }
}

int64_t HocExporter::CountLeftOut() const {
  std::set<int64_t> written;
  for (const auto& section : m_sections)
    for (const SWCP::Vertex& point : section->points) written.insert(point.id);
  return static_cast<int64_t>(m_vertexLookup.size() - written.size());
}

size_t HocExporter::PositionOf(const std::shared_ptr<HocSection>& section) const {
  return static_cast<size_t>(std::find(m_sections.begin(), m_sections.end(), section) - m_sections.begin());
}

std::string HocExporter::SectionText(size_t index, const std::map<int64_t, int64_t>& swcNumbers) const {
  const HocSection& section = *m_sections[index];
  std::ostringstream text;
  text.precision(kHocRealDigits);
  text << "access sections[" << index << "]\r\n" << GetTypeName(section.type) << ".append()\r\n";
  if (section.parent)
    text << "connect sections[" << index << "](0), sections[" << PositionOf(section.parent) << "](1)\r\n";
  text << "sections[" << index << "] {\r\n";
  for (const SWCP::Vertex& point : section.points) {
    const auto number = swcNumbers.find(point.id);
    text << "\tpt3dadd(" << point.x << ", " << point.y << ", " << point.z << ", " << point.radius * 2.0f
         << ") // SWC ID = " << (number != swcNumbers.end() ? number->second : 0) << "\r\n";
  }
  text << "}\r\n\r\n";
  return text.str();
}

std::string HocExporter::Text(const std::string& projectName, const std::map<int64_t, int64_t>& swcNumbers) const {
  std::string text = "//  \r\n//  Exported from Velquor:\r\n//  \r\n//    Project = " + projectName +
                     "\r\n//    Export Timestamp = " + ProjectIO::CurrentTimestamp() + "\r\n//  \r\n\r\n";
  std::set<int32_t> types;
  for (const auto& section : m_sections) types.insert(section->type);
  for (int32_t type : types) {
    const std::string name = GetTypeName(type);
    text += "objref " + name + "\r\n" + name + " = new SectionList()\r\n";
  }
  text += "create sections[" + std::to_string(m_sections.size()) + "]\r\n\r\n";
  for (size_t i = 0; i < m_sections.size(); ++i) text += SectionText(i, swcNumbers);
  return text;
}

bool HocExporter::Write(const boost::filesystem::path& path, const std::string& projectName,
                        const std::map<int64_t, int64_t>& swcNumbers) const {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("Error cannot open file: %s\n", path.string().c_str());
    return false;
  }
  const int64_t leftOut = CountLeftOut();
  if (leftOut > 0)
    Log(1,
        "The hoc export of %s leaves out %lld skeleton vertices that no section reaches (isolated vertices or loops "
        "without an endpoint)",
        path.string().c_str(), static_cast<long long>(leftOut));
  return file.WriteString(Text(projectName, swcNumbers));
}
