// The hoc writer: sections cut at branch points, type changes and
// endpoints; the file's layout; and what NEURON itself builds from it.
#include "neuronhoc/hocexporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

#include "configsettings/configmanager.h"
#include "neuronhoc/hocimporter.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// Vertices at x = id, of `type` unless listed in `types`.
SWCP::Graph HocGraph(const std::vector<int64_t>& ids, const std::vector<std::pair<int64_t, int64_t>>& edges,
                     const std::map<int64_t, int32_t>& types = {}) {
  SWCP::Graph graph;
  for (int64_t id : ids) {
    const auto type = types.find(id);
    graph.vertices.emplace_back(id, type != types.end() ? type->second : 3, static_cast<double>(id), 0.0, 0.0, 0.5f);
  }
  for (const auto& [parent, child] : edges) graph.edges.emplace_back(parent, child);
  return graph;
}

// Each section as its point ids, with the position of its parent (-1 none)
// and the parent's end its start joins.
using HocLayoutRows = std::vector<std::tuple<std::vector<int64_t>, int64_t, double>>;
HocLayoutRows HocLayout(const std::vector<std::shared_ptr<HocSection>>& sections) {
  HocLayoutRows layout;
  for (const auto& section : sections) {
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& point : section->points) ids.push_back(point.id);
    const auto parent = std::find(sections.begin(), sections.end(), section->parent);
    layout.emplace_back(ids, section->parent ? parent - sections.begin() : -1, section->parentPosition);
  }
  return layout;
}

// A graph whatever its ids: each vertex as (x, type, radius), each edge as
// the x of its two ends, smaller first.
std::pair<std::multiset<std::tuple<double, int32_t, float>>, std::multiset<std::pair<double, double>>> HocShape(
    const SWCP::Graph& graph) {
  std::map<int64_t, double> xs;
  std::multiset<std::tuple<double, int32_t, float>> vertices;
  for (const SWCP::Vertex& vertex : graph.vertices) {
    xs[vertex.id] = vertex.x;
    vertices.insert({vertex.x, vertex.type, vertex.radius});
  }
  std::multiset<std::pair<double, double>> edges;
  for (const SWCP::Edge& edge : graph.edges) edges.insert(std::minmax(xs.at(edge.idParent), xs.at(edge.idChild)));
  return {vertices, edges};
}

class HocExporterTest : public testing::Test {
 protected:
  void SetUp() override { ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic"); }
  std::string Written(const SWCP::Graph& graph, const std::map<int64_t, int64_t>& numbers = {}) {
    EXPECT_TRUE(HocExporter(graph).Write(m_folder / "cell.hoc", "Cortex", numbers));
    return m_folder.ReadFile("cell.hoc");
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
};

// Trees are walked from the given root or the smallest endpoint; a child
// section starts with its parent's point where it joins.
TEST_F(HocExporterTest, SectionsHoldOneTypeAndEndAtBranches) {
  struct Case {
    const char* name;
    SWCP::Graph graph;
    std::vector<int64_t> roots;
    HocLayoutRows sections;
  };
  const Case cases[] = {
      {"a chain, walked from its smallest endpoint", HocGraph({1, 2, 3}, {{1, 2}, {2, 3}}), {}, {{{1, 2, 3}, -1, 1}}},
      {"a Y", HocGraph({1, 2, 3, 4}, {{2, 1}, {2, 3}, {2, 4}}), {}, {{{1, 2}, -1, 1}, {{2, 3}, 0, 1}, {{2, 4}, 0, 1}}},
      {"a Y walked from its centre", HocGraph({1, 2, 3, 4}, {{2, 1}, {2, 3}, {2, 4}}), {2},
       {{{2, 1}, -1, 1}, {{2, 3}, 0, 0}, {{2, 4}, 0, 0}}},
      {"a one-point soma", HocGraph({1, 2, 3}, {{1, 2}, {2, 3}}, {{1, 1}}), {}, {{{1}, -1, 1}, {{1, 2, 3}, 0, 0}}},
      {"a type change inside a chain", HocGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{3, 2}, {4, 2}}), {},
       {{{1, 2}, -1, 1}, {{2, 3, 4}, 0, 1}}},
      {"a root inside its soma, an axon leaving it",
       HocGraph({1, 2, 3, 4, 5}, {{2, 1}, {2, 3}, {2, 4}, {4, 5}}, {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}), {2},
       {{{2, 1}, -1, 1}, {{2, 3}, 0, 0}, {{2, 4, 5}, 0, 0}}},
      {"an isolated vertex and a closed loop", HocGraph({1, 2, 3, 9}, {{1, 2}, {2, 3}, {3, 1}}), {},
       {{{9}, -1, 1}, {{1, 2}, -1, 1}, {{1, 3}, 1, 0}}},
      {"an edge to a vertex the graph lacks and one to itself", HocGraph({1, 2}, {{1, 2}, {2, 77}, {2, 2}}), {77},
       {{{1, 2}, -1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HocLayout(HocExporter(c.graph, c.roots).GetSections()), c.sections);
  }
}

TEST_F(HocExporterTest, TheFileConnectsChildStartsToTheirParentsWithCRLFLines) {
  SWCP::Graph graph = HocGraph({1, 2, 3, 4}, {{2, 1}, {2, 3}, {2, 4}}, {{1, 1}, {2, 7}, {3, 7}, {4, 7}});
  graph.vertices[0].radius = 3.0f;
  graph.vertices[1].radius = 1.5f;
  // A child of another type starts at its parent's point with its own
  // diameter, one of the same type with the parent's.
  const std::string text = Written(graph, {{1, 1}, {2, 2}, {3, 3}});
  const std::string expectedTail =
      "objref soma\r\nsoma = new SectionList()\r\nobjref Unknown7\r\nUnknown7 = new SectionList()\r\n"
      "create sections[4]\r\n\r\n"
      "access sections[0]\r\nsoma.append()\r\nsections[0] {\r\n"
      "\tpt3dadd(1, 0, 0, 6) // SWC ID = 1\r\n}\r\n\r\n"
      "access sections[1]\r\nUnknown7.append()\r\nconnect sections[1](0), sections[0](0)\r\nsections[1] {\r\n"
      "\tpt3dadd(1, 0, 0, 3) // SWC ID = 1\r\n\tpt3dadd(2, 0, 0, 3) // SWC ID = 2\r\n}\r\n\r\n"
      "access sections[2]\r\nUnknown7.append()\r\nconnect sections[2](0), sections[1](1)\r\nsections[2] {\r\n"
      "\tpt3dadd(2, 0, 0, 3) // SWC ID = 2\r\n\tpt3dadd(3, 0, 0, 1) // SWC ID = 3\r\n}\r\n\r\n"
      "access sections[3]\r\nUnknown7.append()\r\nconnect sections[3](0), sections[1](1)\r\nsections[3] {\r\n"
      "\tpt3dadd(2, 0, 0, 3) // SWC ID = 2\r\n\tpt3dadd(4, 0, 0, 1) // SWC ID = 0\r\n}\r\n\r\n";
  ASSERT_GE(text.size(), expectedTail.size());
  EXPECT_EQ(text.substr(text.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(text.rfind("//  \r\n//  Exported from Velquor:\r\n//  \r\n//    Project = Cortex\r\n", 0), 0u);
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << "at byte " << at;
}

TEST_F(HocExporterTest, RealsKeepNineDigitsAndEdgesClosingLoopsAreLogged) {
  SWCP::Graph graph = HocGraph({1, 2, 3, 5}, {{1, 2}, {2, 3}, {3, 1}});
  graph.vertices[0].x = 1234567.0;
  graph.vertices[1].x = 0.5;
  graph.vertices[1].y = 1.5e-05;
  const std::string text = Written(graph);
  EXPECT_NE(text.find("pt3dadd(0.5, 1.5e-05, 0, 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("pt3dadd(1234567, 0, 0, 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("pt3dadd(5, 0, 0, 1)"), std::string::npos) << "the isolated vertex is written\n" << text;
  EXPECT_TRUE(m_log.Contains("leaves out 1 skeleton edges that close loops")) << m_log.Text();
}

// The reader takes a child's first point for its parent's, so the graph
// comes back whole: every vertex with its type and radius, every edge.
TEST_F(HocExporterTest, TheReaderGetsTheWrittenGraphBack) {
  struct Case {
    const char* name;
    SWCP::Graph graph;
    std::vector<int64_t> roots;
  };
  const Case cases[] = {
      {"a soma end with two dendrites, one forking",
       HocGraph({1, 2, 3, 4, 5, 6, 7}, {{2, 1}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {5, 7}}, {{1, 1}}), {}},
      {"a soma of three points with an axon off its first",
       HocGraph({1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {5, 6}},
                {{1, 1}, {2, 1}, {3, 1}, {5, 2}, {6, 2}}),
       {1}},
      {"a type change inside a chain and an isolated vertex",
       HocGraph({1, 2, 3, 4, 9}, {{1, 2}, {2, 3}, {3, 4}}, {{3, 4}, {4, 4}}), {}},
      {"types without a name", HocGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{1, 7}, {2, 7}, {4, 12}}), {}},
  };
  // A name that is no hoc name is written as one, and read back.
  ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:basal dendrite;4:4th");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(HocExporter(c.graph, c.roots).Write(m_folder / "back.hoc", "P", {}));
    SWCP::Graph read;
    HocImporter importer(&read);
    ASSERT_TRUE(importer.Import({(m_folder / "back.hoc").string()}));
    EXPECT_EQ(HocShape(read), HocShape(c.graph));
    EXPECT_EQ(importer.GetSections().size(), HocExporter(c.graph, c.roots).GetSections().size());
  }
}

// NEURON itself (Debian's nrniv) loads the file and builds our sections,
// point counts and parents.
TEST_F(HocExporterTest, NeuronBuildsTheWrittenSections) {
  SWCP::Graph graph = HocGraph({1, 2, 3, 4}, {{2, 1}, {2, 3}, {2, 4}});
  graph.vertices[3].x = 1234567.0;
  ASSERT_TRUE(HocExporter(graph).Write(m_folder / "cell.hoc", "P", {}));
  m_folder.WriteFile("check.hoc",
                     "objref sr\n"
                     "forall { sr = new SectionRef() printf(\"%s %d %d\\n\", secname(), n3d(), sr.has_parent()) }\n"
                     "forall { sr = new SectionRef() if (sr.has_parent()) { sr.parent { printf(\"parent %s\\n\", "
                     "secname()) } } }\n"
                     "access sections[2]\nprint \"x \", x3d(1)\n"
                     "total = 0\nforall { total += L }\nprint \"length \", total\nquit()\n");
  const std::string output = testing_support::CommandOutput("cd " + m_folder.Path().string() +
                                                            " && /usr/bin/nrniv -nobanner cell.hoc check.hoc 2>&1");
  // Our sections (1, 2), (2, 3) and (2, 4), both leaves on the first; the
  // point at 1234567 keeps every digit, and the cable is the edges' length.
  for (const char* line :
       {"sections[0] 2 0\n", "sections[1] 2 1\n", "sections[2] 2 1\n", "x 1234567 \n", "length 1234567 \n"})
    EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
  size_t parents = 0;
  for (size_t at = output.find("parent sections[0]\n"); at != std::string::npos;
       at = output.find("parent sections[0]\n", at + 1))
    ++parents;
  EXPECT_EQ(parents, 2u) << output;
  EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

}  // namespace
