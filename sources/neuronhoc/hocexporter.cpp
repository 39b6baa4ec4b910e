/*
 * Turns a graph of skeleton points into hoc text that NEURON can load. The constructor does all
 * the structural work: it indexes the vertices, links neighbours both ways and walks the graph
 * into trees of unbranched sections. Text and Write then only read the finished section list, in
 * which a section's position is also its index in the hoc array and a parent comes before its
 * children.
 */
#include "neuronhoc/hocexporter.h"

#include <algorithm>
#include <sstream>

#include "foundation/countingpointmanager/countingexchange.h"
#include "neuronhoc/swctypenames.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectcreation.h"

namespace {

// Enough digits for any float to read back as itself.
constexpr int kHocRealDigits = 9;

}  // namespace

HocExporter::HocExporter(const SWCP::Graph& graph, const std::vector<int64_t>& roots) : m_graph(graph) {
  for (const SWCTypeName& name : ReadSWCTypeNames())
    if (name.number) m_typeNames[*name.number] = name.name;
  for (size_t i = 0; i < m_graph.vertices.size(); ++i) m_vertexLookup[m_graph.vertices[i].id] = i;
  for (const SWCP::Edge& edge : m_graph.edges) {
    // Edges that name an unknown vertex are passed over, so that the walk never looks up an id
    // that has no vertex.
    if (!m_vertexLookup.count(edge.idParent) || !m_vertexLookup.count(edge.idChild)) continue;
    if (edge.idParent == edge.idChild) continue;
    // Entered under both ends, so a walk can cross an edge in either direction, whichever end is
    // called the parent.
    m_adjacency[edge.idChild].insert(edge.idParent);
    m_adjacency[edge.idParent].insert(edge.idChild);
  }
  SplitIntoSections(roots);
}

std::string HocExporter::GetTypeName(int32_t type) const {
  const auto found = m_typeNames.find(type);
  return HocListName(found != m_typeNames.end() ? found->second : std::string(), type);
}

void HocExporter::SplitIntoSections(const std::vector<int64_t>& roots) {
  for (SWCP::Vertex& vertex : m_graph.vertices) vertex.visited = false;
  m_sections.clear();
  m_trees = 0;
  for (int64_t start : TreeStarts(roots))
    if (!VertexOf(start).visited) WalkFrom(start);
}

// The order is one of preference: the roots asked for, then isolated vertices and end points, then
// every vertex. The last pass catches closed loops: in a ring of three each vertex has two
// neighbours, so none counts as an end. An id may appear several times, since SplitIntoSections
// skips starts that an earlier walk has reached.
std::vector<int64_t> HocExporter::TreeStarts(const std::vector<int64_t>& roots) const {
  std::vector<int64_t> starts;
  for (int64_t root : roots)
    if (m_vertexLookup.count(root)) starts.push_back(root);
  for (const auto& [id, position] : m_vertexLookup) {
    const auto neighbours = m_adjacency.find(id);
    if (neighbours == m_adjacency.end() || neighbours->second.size() == 1) starts.push_back(id);
  }
  for (const auto& [id, position] : m_vertexLookup) starts.push_back(id);
  return starts;
}

// Walks depth first with a stack of its own, so a long neurite cannot exhaust the call stack. Each
// pending entry holds a section and the vertex at its growing end.
void HocExporter::WalkFrom(int64_t start) {
  ++m_trees;
  SWCP::Vertex& first = VertexOf(start);
  first.visited = true;
  auto root = std::make_shared<HocSection>();
  root->type = first.type;
  root->points.push_back(first);
  m_sections.push_back(root);
  std::vector<SectionEnd> pending{{root, start}};
  while (!pending.empty()) {
    const SectionEnd end = pending.back();
    pending.pop_back();
    std::vector<int64_t> children;
    for (int64_t neighbour : m_adjacency[end.id]) {
      SWCP::Vertex& vertex = VertexOf(neighbour);
      if (vertex.visited) continue;
      // Marked when found, not when taken from the stack; otherwise two branches of a loop could
      // both claim the vertex. The edge that would close the loop is thereby left out.
      vertex.visited = true;
      children.push_back(neighbour);
    }
    // At the starting point the first child of the same type carries the root section on, and the
    // others attach to its position 0. Further along, a section goes on only through a sole child
    // of its own type. So a type 1 root with children of types 1, 3 and 1 extends into the first
    // and starts two sections; a later fork into two children starts two sections at position 1.
    const bool atRoot = !end.section->parent && end.section->points.size() == 1;
    const auto carriesOn = [&](int64_t child) { return VertexOf(child).type == end.section->type; };
    auto onward = children.end();
    if (atRoot) {
      onward = std::find_if(children.begin(), children.end(), carriesOn);
    } else if (children.size() == 1 && carriesOn(children.front())) {
      onward = children.begin();
    }
    for (auto child = children.begin(); child != children.end(); ++child)
      if (child != onward) pending.push_back({StartSection(end, atRoot ? 0 : 1, *child), *child});
    if (onward != children.end()) {
      end.section->points.push_back(VertexOf(*onward));
      // Pushed last and so taken next: a section is followed to its end before its side branches.
      pending.push_back({end.section, *onward});
    }
  }
}

std::shared_ptr<HocSection> HocExporter::StartSection(const SectionEnd& end, int32_t parentEnd, int64_t child) {
  auto section = std::make_shared<HocSection>();
  const SWCP::Vertex& vertex = VertexOf(child);
  section->type = vertex.type;
  section->parent = end.section;
  section->parentPosition = parentEnd;
  // The child repeats the parent's point as its own first one, so the drawn shapes meet. It is a
  // copy: with a soma radius of 8 and a dendrite radius of 0.5 the joint gets 0.5 here, and the
  // soma keeps its 8.
  SWCP::Vertex joint = parentEnd == 0 ? end.section->points.front() : end.section->points.back();
  // A dendrite or axon leaving the soma would otherwise open as a cone of
  // the soma's width.
  if (joint.type != vertex.type) joint.radius = vertex.radius;
  section->points = {joint, vertex};
  m_sections.push_back(section);
  return section;
}

// A forest has as many edges as vertices less trees. A ring of three has 6 edge ends, hence 3
// edges, and 3 - 1 = 2 tree edges, so 1 is left out. Edges the constructor passed over are not
// counted.
int64_t HocExporter::CountEdgesLeftOut() const {
  size_t ends = 0;
  for (const auto& [id, neighbours] : m_adjacency) ends += neighbours.size();
  const int64_t treeEdges = static_cast<int64_t>(m_vertexLookup.size()) - m_trees;
  return static_cast<int64_t>(ends / 2) - treeEdges;
}

size_t HocExporter::PositionOf(const std::shared_ptr<HocSection>& section) const {
  return static_cast<size_t>(std::find(m_sections.begin(), m_sections.end(), section) - m_sections.begin());
}

std::string HocExporter::SectionText(size_t index, const std::map<int64_t, int64_t>& swcNumbers) const {
  const HocSection& section = *m_sections[index];
  std::ostringstream text;
  text.precision(kHocRealDigits);
  // append() without an argument adds the currently accessed section, so the access line has to
  // come first.
  text << "access sections[" << index << "]\r\n" << GetTypeName(section.type) << ".append()\r\n";
  if (section.parent)
    text << "connect sections[" << index << "](0), sections[" << PositionOf(section.parent) << "]("
         << section.parentPosition << ")\r\n";
  text << "sections[" << index << "] {\r\n";
  for (const SWCP::Vertex& point : section.points) {
    const auto number = swcNumbers.find(point.id);
    // pt3dadd takes a diameter, hence the doubled radius. A point without an SWC number is written
    // with 0.
    text << "\tpt3dadd(" << point.x << ", " << point.y << ", " << point.z << ", " << point.radius * 2.0f
         << ") // SWC ID = " << (number != swcNumbers.end() ? number->second : 0) << "\r\n";
  }
  text << "}\r\n\r\n";
  return text.str();
}

std::string HocExporter::Text(const std::string& projectName, const std::map<int64_t, int64_t>& swcNumbers) const {
  std::string text = "//  \r\n//  Exported from Velquor:\r\n//  \r\n//    Project = " + projectName +
                     "\r\n//    Export Timestamp = " + ProjectIO::CurrentTimestamp() + "\r\n//  \r\n\r\n";
  // A set, so each type's list is declared once, ahead of the section texts that append to it.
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
  // Loops do not stop the export; the log tells how many edges the file lacks.
  const int64_t leftOut = CountEdgesLeftOut();
  if (leftOut > 0)
    Log(1, "The hoc export of %s leaves out %lld skeleton edges that close loops (NEURON's sections form trees)",
        path.string().c_str(), static_cast<long long>(leftOut));
  if (CountingExchange::WriteTextFile(path.string(), Text(projectName, swcNumbers))) return true;
  LOG_ERROR("Error cannot write file: %s: %s", path.string().c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}
