// The hoc reader: the layout the writer produces, hand-written files of
// the same shape, several files at once, and what it refuses.
#include "neuronhoc/hocimporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// A hand-written file: a soma, a dendrite on its end and an apical branch
// on the dendrite's end, one point in exponent notation.
const char* const kHandWrittenHoc =
    "// written by hand\n"
    "create sections[3]\n"
    "objref soma, dend, apical_dendrite\n"
    "soma = new SectionList()\ndend = new SectionList()\napical_dendrite = new SectionList()\n"
    "access sections[0]\n"
    "soma.append()\n"
    "sections[0] {\n"
    "  pt3dadd(1.5e-05, 2, 3, 4)\n"
    "  pt3dadd(5, 6, 7, 8)\n"
    "}\n"
    "access sections[1]\n"
    "dend.append()\n"
    "connect sections[1](0), sections[0](1)\n"
    "sections[1] {\n"
    "  pt3dadd(9, 10, 11, 2)\n"
    "  // pt3dadd(12,13,14,2)\n"
    "}\n"
    "access sections[2]\n"
    "apical_dendrite.append()\n"
    "connect sections[2](0), sections[1](1)\n"
    "sections[2] {\r\n"
    "  pt3dadd(-1, -2, -3, 6)\r\n"
    "}\r\n";

class HocImporterTest : public testing::Test {
 protected:
  void SetUp() override { ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic"); }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
};

TEST_F(HocImporterTest, AHandWrittenFileGivesItsSectionsPointsAndParents) {
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(importer.Import({m_folder.WriteFile("hand.hoc", kHandWrittenHoc).string()}));
  const auto& sections = importer.GetSections();
  ASSERT_EQ(sections.size(), 3u);
  // Reversed: the apical section first.
  EXPECT_EQ(sections[2]->number, 0);
  EXPECT_EQ(sections[2]->type, 1);
  ASSERT_EQ(sections[2]->points.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(sections[2]->points[0].x), 1.5e-05f) << "the exponent is read with its number";
  EXPECT_EQ(sections[2]->points[0].radius, 2.0f);
  EXPECT_EQ(sections[1]->type, 3);
  ASSERT_EQ(sections[1]->points.size(), 1u) << "a point in a comment is no point";
  EXPECT_EQ(sections[1]->number, 1);
  EXPECT_EQ(sections[1]->parent, sections[2]);
  EXPECT_EQ(sections[0]->type, 5) << "\"apical_dendrite\", a name the types lack, gets the next number";
  EXPECT_EQ(sections[0]->parent, sections[1]);
  EXPECT_EQ(sections[0]->points[0].z, -3.0);

  // Points and edges in the reversed order, each section's start on its
  // parent's last point.
  std::vector<int64_t> ids;
  for (const SWCP::Vertex& vertex : graph.vertices) ids.push_back(vertex.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{3, 2, 0, 1}));
  std::vector<std::pair<int64_t, int64_t>> edges;
  for (const SWCP::Edge& edge : graph.edges) edges.emplace_back(edge.idParent, edge.idChild);
  EXPECT_EQ(edges, (std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {1, 2}, {0, 1}}));
  EXPECT_EQ(importer.GetSectionMapping(), (std::map<int64_t, int32_t>{{0, 0}, {1, 0}, {2, 1}, {3, 2}}));
}

// NEURON's sections start where they join their parent: that first point
// is the parent's, at its first point for "(0)", its last for "(1)".
TEST_F(HocImporterTest, AChildsFirstPointWhereItJoinsIsItsParentsPoint) {
  const std::string text =
      "sections[0] {\n  pt3dadd(0, 0, 0, 4)\n  pt3dadd(5, 0, 0, 4)\n}\n"
      "connect sections[1](0), sections[0](1)\nsections[1] {\n  pt3dadd(5, 0, 0, 2)\n  pt3dadd(5, 3, 0, 2)\n}\n"
      "connect sections[2](0), sections[0](0)\nsections[2] {\n  pt3dadd(0, 0, 0, 1)\n  pt3dadd(-4, 0, 0, 1)\n}\n"
      "connect sections[3](0), sections[0](1)\nsections[3] {\n  pt3dadd(6, 0, 0, 1)\n}\n";
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(importer.Import({m_folder.WriteFile("joints.hoc", text).string()}));
  std::map<int64_t, double> xs;
  std::vector<std::tuple<double, double, float>> points;
  for (const SWCP::Vertex& vertex : graph.vertices) {
    xs[vertex.id] = vertex.x + vertex.y;
    points.emplace_back(vertex.x, vertex.y, vertex.radius);
  }
  std::sort(points.begin(), points.end());
  EXPECT_EQ(points, (std::vector<std::tuple<double, double, float>>{
                        {-4, 0, 0.5f}, {0, 0, 2.0f}, {5, 0, 2.0f}, {5, 3, 1.0f}, {6, 0, 0.5f}}))
      << "no vertex for a joint; a first point elsewhere is a point of its own";
  std::set<std::pair<double, double>> edges;
  for (const SWCP::Edge& edge : graph.edges) edges.insert({xs.at(edge.idParent), xs.at(edge.idChild)});
  EXPECT_EQ(edges, (std::set<std::pair<double, double>>{{0, 5}, {5, 8}, {0, -4}, {5, 6}}));
  EXPECT_EQ(importer.GetSectionMapping().size(), graph.vertices.size());
}

TEST_F(HocImporterTest, TwoFilesNumberTheirPointsOnAndNeverConnect) {
  const std::string oneSection = "sections[0] {\n  pt3dadd(1, 2, 3, 4)\n  pt3dadd(5, 6, 7, 8)\n}\n";
  const std::string connected =
      oneSection + "connect sections[1](0), sections[0](1)\nsections[1] {\n  pt3dadd(0, 0, 0, 2)\n}\n";
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(
      importer.Import({m_folder.WriteFile("a.hoc", oneSection).string(),
                       m_folder.WriteFile("b.hoc", "connect sections[1](0), sections[0](1)\n" + connected).string()}));
  const auto& sections = importer.GetSections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0]->points[0].id, 4) << "the second file's sections come first";
  EXPECT_EQ(sections[1]->points[0].id, 2);
  EXPECT_FALSE(sections[1]->parent) << "only the section a connect names as the child gets a parent";
  EXPECT_EQ(sections[2]->points[0].id, 0);
  EXPECT_FALSE(sections[2]->parent);
  EXPECT_EQ(graph.edges.size(), 3u);
}

// Deep trees: a chain of sections each on its parent's end, and one of
// sections each on its parent's start, where every joint moves up to the
// root's first point. Each connect's check for a loop, and each joint's
// move, walked the chain above it: minutes for such files.
TEST_F(HocImporterTest, ChainsOfManySectionsReadInTimeProportionalToTheirLength) {
  constexpr int kSections = 15000;
  std::string text = "create e[" + std::to_string(kSections) + "], s[" + std::to_string(kSections) + "]\n";
  char lines[200];
  for (int i = 0; i < kSections; ++i) {
    std::snprintf(lines, sizeof lines,
                  "e[%d] {\n  pt3dadd(%d, 0, 0, 1)\n  pt3dadd(%d, 1, 0, 1)\n}\n"
                  "s[%d] {\n  pt3dadd(0, 0, 9, 1)\n  pt3dadd(%d, 0, 9, 1)\n}\n",
                  i, i, i, i, i + 1);
    text += lines;
  }
  for (int i = 1; i < kSections; ++i) {
    std::snprintf(lines, sizeof lines, "connect e[%d](0), e[%d](1)\nconnect s[%d](0), s[%d](0)\n", i, i - 1, i, i - 1);
    text += lines;
  }
  text += "connect e[0](0), e[" + std::to_string(kSections - 1) + "](1)\n";
  SWCP::Graph graph;
  HocImporter importer(&graph);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(importer.Import({m_folder.WriteFile("chains.hoc", text).string()}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(m_log.Contains("would close a loop")) << "the last connect closes the first chain";
  // The first chain keeps all its points; the second its root's and one
  // more a section, every section joined at the root's first point.
  EXPECT_EQ(graph.vertices.size(), static_cast<size_t>(3 * kSections + 1));
  size_t onRootStart = 0;
  int64_t rootStart = -1;
  for (const SWCP::Vertex& vertex : graph.vertices)
    if (vertex.z == 9 && vertex.x == 0) rootStart = vertex.id;
  for (const SWCP::Edge& edge : graph.edges) onRootStart += edge.idParent == rootStart;
  EXPECT_EQ(onRootStart, static_cast<size_t>(kSections));
  EXPECT_EQ(graph.edges.size(), graph.vertices.size() - 2) << "two trees";
}

TEST_F(HocImporterTest, AFileItCannotReadFailsWithoutTouchingTheGraph) {
  struct Case {
    const char* name;
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"a section number out of range", "sections[99999999999] {\n}\n", "line 1"},
      {"a point out of range", "sections[0] {\n  pt3dadd(1e99, 2, 3, 4)\n}\n", "line 2"},
      {"loops over more sections than any cell has",
       "create d[2000000000]\nfor i = 0, 1999999999 connect d[i](0), d(1)\nd {\n  pt3dadd(1, 2, 3, 4)\n}\n",
       "line 2: its loops connect more than"},
      {"a file that cannot be opened", "", "cannot be opened"},
      // Damaged files NEURON refuses too, which the reader read as far as
      // it could and called done.
      {"a file cut inside a point", "soma {\n  pt3dadd(0, 0, 0, 10)\n  pt3dadd(10, 0",
       "line 3: its pt3dadd( is not closed"},
      {"a file cut after a point", "soma {\n  pt3dadd(0, 0, 0, 10)\n  pt3dadd(10, 0, 0, 10)\n",
       "line 1: its { is not closed by the end of the file"},
      {"a brace that closes no block", "soma { pt3dadd(0, 0, 0, 10) }\n}\n", "line 2: a } closes no block"},
      {"a flipped byte in a number", "soma {\n  pt3dadd(0, 0, 0, 10)\n  pt3dadd(1O, 0, 0, 10)\n}\n",
       "line 3: \"pt3dadd(1O, 0, 0, 10)\" is no point of four numbers"},
      {"a coordinate that is no number", "soma { pt3dadd(nan, 0, 0, 10) }\n", "line 1: \"pt3dadd(nan, 0, 0, 10)\""},
      {"points computed by the file",
       "proc p() { pt3dadd($1, $2, $3, abs($4)) }\nsoma { p(0, 0, 0, 1) p(1, 0, 0, 1) }\n",
       "line 1: \"pt3dadd($1, $2, $3, abs($4))\" is no point of four numbers; the reader computes none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SWCP::Graph graph;
    graph.vertices.emplace_back(7, 1, 0, 0, 0, 1.0f);
    HocImporter importer(&graph);
    const std::string path =
        c.text.empty() ? (m_folder / "missing.hoc").string() : m_folder.WriteFile("bad.hoc", c.text).string();
    EXPECT_FALSE(importer.Import({path}));
    EXPECT_EQ(graph.vertices.size(), 1u);
    EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
  }
}

// Lines far longer than code is written: a section of thousands of points
// on one line, a word of a million letters. The reader's patterns took a
// call of the matcher per character of such a line, and ran out of stack.
TEST_F(HocImporterTest, LongLinesAreReadWithoutRunningOutOfStack) {
  std::string points = "create soma\nsoma {";
  for (int i = 0; i < 20000; ++i) points += " pt3dadd(" + std::to_string(i) + ", 0, 0, 1)";
  points += " }\n";
  const std::string word(1 << 20, 'a');
  struct Case {
    const char* name;
    std::string text;
    size_t points;
  };
  const Case cases[] = {
      {"a section on one line", points, 20000},
      {"a long word", points + word + "\n", 20000},
      {"a long word before a brace", points + word + " { nseg = 1 }\n", 20000},
      {"a long create", "create " + word + ", soma\n" + points, 20000},
      {"a long connect", points + "connect dend(0), soma(1) " + word + "\n", 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SWCP::Graph graph;
    HocImporter importer(&graph);
    ASSERT_TRUE(importer.Import({m_folder.WriteFile("long.hoc", c.text).string()}));
    EXPECT_EQ(graph.vertices.size(), c.points);
  }
  EXPECT_TRUE(m_log.Contains("long.hoc: line 3 is 1048601 characters long; its connects are not read"))
      << m_log.Text();
}

// The hand-written file, loaded by NEURON itself (Debian's nrniv), has the
// sections, point counts and parents the reader finds.
TEST_F(HocImporterTest, NeuronBuildsTheSectionsTheReaderFinds) {
  m_folder.WriteFile("hand.hoc", std::string(kHandWrittenHoc) +
                                     "objref sr\n"
                                     "forall { sr = new SectionRef() printf(\"%s %d %d\\n\", secname(), n3d(), "
                                     "sr.has_parent()) }\nquit()\n");
  const std::string output = testing_support::CommandOutput("cd " + m_folder.Path().string() +
                                                            " && /usr/bin/nrniv -nobanner hand.hoc 2>/dev/null");
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(importer.Import({(m_folder / "hand.hoc").string()}));
  std::string ours;
  for (auto section = importer.GetSections().rbegin(); section != importer.GetSections().rend(); ++section)
    ours += "sections[" + std::to_string((*section)->number) + "] " + std::to_string((*section)->points.size()) + " " +
            ((*section)->parent ? "1" : "0") + "\n";
  EXPECT_NE(output.find(ours), std::string::npos) << "NEURON:\n" << output << "ours:\n" << ours;
}

// A file in NEURON's own style: named sections and arrays, no section
// lists, children joined part-way along their parent, a hoc block that is
// no section.
const char* const kNamedSectionsHoc =
    "create soma, dend[2], axon\n"
    "soma {\n  pt3dadd(0, 0, 0, 10)\n  pt3dadd(2, 0, 0, 10)\n  pt3dadd(10, 0, 0, 10)\n}\n"
    "connect dend[0](0), soma(0.5)\n"
    "dend[0] {\n  pt3dadd(5, 0, 0, 2)\n  pt3dadd(5, 8, 0, 2)\n}\n"
    "connect dend[1](0), dend[0](0.3)\n"
    "dend[1] { // a comment\r\n  pt3dadd(5, 0, 0, 1)\n  pt3dadd(9, 3, 0, 1)\n}\n"
    "connect axon(0), soma(0)\n"
    "axon {\n  pt3dadd(0, 0, 0, 1)\n  pt3dadd(-20, 0, 0, 1)\n}\n"
    "forall {\n  nseg = 1\n}\n";

// Each section joined to a parent as "child parent x y z", the point of the
// parent it joins; a section without a parent as its name alone.
std::set<std::string> JoinedSections(const HocImporter& importer, const SWCP::Graph& graph) {
  std::map<int64_t, const SWCP::Vertex*> vertices;
  for (const SWCP::Vertex& vertex : graph.vertices) vertices[vertex.id] = &vertex;
  std::map<int64_t, int64_t> parentOf;
  for (const SWCP::Edge& edge : graph.edges) parentOf[edge.idChild] = edge.idParent;
  std::set<std::string> joints;
  for (const auto& section : importer.GetSections()) {
    if (!section->parent) {
      joints.insert(section->name);
      continue;
    }
    const SWCP::Vertex& joint = *vertices.at(parentOf.at(section->points.front().id));
    char line[160];
    std::snprintf(line, sizeof line, "%s %s %g %g %g", section->name.c_str(), section->parent->name.c_str(),
                  joint.x, joint.y, joint.z);
    joints.insert(line);
  }
  return joints;
}

// The layout NEURON's cell builder exports: the topology first, then the
// shapes, each block opening with pt3dclear(); a child joined at the start
// of a parent whose own first point lies on its joint.
const char* const kTopologyFirstHoc =
    "create soma, dend[3]\n"
    "proc topol() {\n"
    "  connect dend[0](0), soma(1)\n"
    "  connect dend[1](0), dend[0](0.5)\n"
    "  connect dend[2](0), dend[0](0)\n"
    "}\n"
    "proc shape3d() {\n"
    "  soma {pt3dclear()\n    pt3dadd(0, 0, 0, 10)\n    pt3dadd(10, 0, 0, 10)\n  }\n"
    "  dend[0] {pt3dclear()\n    pt3dadd(10, 0, 0, 2)\n    pt3dadd(10, 10, 0, 2)\n    pt3dadd(10, 20, 0, 2)\n  }\n"
    "  dend[1] {pt3dclear()\n    pt3dadd(10, 10, 0, 1)\n    pt3dadd(20, 10, 0, 1)\n  }\n"
    "  dend[2] {pt3dclear()\n    pt3dadd(10, 0, 0, 1)\n    pt3dadd(10, -10, 0, 1)\n  }\n"
    "}\n"
    "topol()\nshape3d()\n";

// The forms NEURON's own tools write beside the hand-written one: the cell
// builder's shapes cut into procedures of at most 200 lines, so that a
// section's points go on in a second block of its name, and its 3-D style
// lines, which are no points; the importer's "parent connect child(0), x"
// and one-line blocks; arguments without blanks, and a point in a comment.
const char* const kNeuronToolsHoc =
    "create soma, dend[3]\n"
    "soma connect dend[0](0), 1\n"
    "proc shape3d_1() {\n"
    "  soma {pt3dclear()\n\tpt3dstyle(1, 5, 0, 0)\n\tpt3dadd(0, 0, 0, 10)\n\tpt3dadd(10, 0, 0, 10)\n  }\n"
    "  dend[0] {pt3dclear()\n\tpt3dadd(10, 0, 0, 2)\n\tpt3dadd(20, 0, 0, 2)\n  }\n"
    "}\n"
    "proc shape3d_2() {\n"
    "  dend[0] {\n\tpt3dadd(30, 0, 0, 2)\n  }\n"
    "}\n"
    "dend[1] { pt3dadd(30, 0, 0, 1) }\n"
    "dend[1] { pt3dadd(30, 10, 0, 1) }\n"
    "connect dend[1](0), dend[0](1)\n"
    "connect dend[2](0), soma(0)\n"
    "dend[2] {pt3dclear() pt3dadd(0,0,0,1) pt3dadd(-10,0,0,1)}\n"
    "// dend[2] { pt3dadd(-20, 0, 0, 1) }\n"
    "shape3d_1()\nshape3d_2()\n";

// The cell builder's export as NEURON writes it: loops connecting an
// array's sections, an array's bare name for its first section, and a
// section's points going on after a procedure's cut with a point on the
// block's own line.
const char* const kCellBuilderHoc =
    "create soma, axon, dend[3], apic[3]\n"
    "proc topol() { local i\n"
    "  connect axon(0), soma(0)\n"
    "  for i = 0, 1 connect dend[i](0), soma(1)\n"
    "  connect dend[2](0), dend(1)\n"
    "  connect apic(0), soma(0.5)\n"
    "  for i = 1, 2 connect apic[i](0), apic[i-1](1)\n"
    "  basic_shape()\n"
    "}\n"
    "proc shape3d_1() {\n"
    "  soma {pt3dclear()\n"
    "\tpt3dadd(0, 0, 0, 10)\n"
    "\tpt3dadd(5, 0, 0, 10)\n"
    "\tpt3dadd(10, 0, 0, 10)\n"
    "  }\n"
    "  axon {pt3dclear()\n"
    "\tpt3dadd(0, 0, 0, 1)\n"
    "\tpt3dadd(-50, 0, 0, 1)\n"
    "  }\n"
    "  dend {pt3dclear()\n"
    "\tpt3dadd(10, 0, 0, 2)\n"
    "\tpt3dadd(20, 5, 0, 2)\n"
    "  }\n"
    "}\n"
    "proc shape3d_2() {\n"
    "  dend {\tpt3dadd(30, 5, 0, 2)\n"
    "  }\n"
    "  dend[1] {pt3dclear()\n"
    "\tpt3dadd(10, 0, 0, 2)\n"
    "\tpt3dadd(20, -5, 0, 2)\n"
    "  }\n"
    "  dend[2] {pt3dclear()\n"
    "\tpt3dadd(30, 5, 0, 1)\n"
    "\tpt3dadd(40, 10, 0, 1)\n"
    "  }\n"
    "  apic {pt3dclear() pt3dadd(5, 0, 0, 3) pt3dadd(5, 20, 0, 3)}\n"
    "  apic[1] {pt3dclear() pt3dadd(5, 20, 0, 2) pt3dadd(5, 40, 0, 2)}\n"
    "  apic[2] {pt3dclear() pt3dadd(5, 40, 0, 1) pt3dadd(5, 60, 0, 1)}\n"
    "}\n"
    "proc basic_shape() {\n"
    "  shape3d_1()\n"
    "  shape3d_2()\n"
    "}\n"
    "topol()\n";

// An array's sections named both ways, created by a statement continued
// on the next line.
const char* const kContinuedCreateHoc =
    "create soma,\\\n       dend[2]\n"
    "connect dend[0](0), soma(1)\nconnect dend[1](0), dend(1)\n"
    "soma {\n  pt3dadd(0, 0, 0, 10)\n  pt3dadd(10, 0, 0, 10)\n}\n"
    "dend {\n  pt3dadd(10, 0, 0, 2)\n  pt3dadd(20, 0, 0, 2)\n}\n"
    "dend[1] {\n  pt3dadd(20, 0, 0, 1)\n  pt3dadd(30, 0, 0, 1)\n}\n";

// Code that comments and strings hold is none: a block commented out over
// lines, a comment inside a block, a string naming a connect.
const char* const kCommentedHoc =
    "/* An older soma, kept for reference:\n"
    "soma { pt3dadd(0, 0, 0, 1) pt3dadd(1, 0, 0, 1) }\n"
    "connect axon(0), soma(1) */\n"
    "create soma, axon\n"
    "strdef note\n"
    "note = \"connect axon(0), soma(1) first, then /* a remark\"\n"
    "soma { pt3dadd(0, 0, 0, 10) /* the start */ pt3dadd(10, 0, 0, 10) }\n"
    "connect axon(0), soma(0) // soma { pt3dadd(5, 5, 5, 5) }\n"
    "axon {\n  pt3dadd(0, 0, 0, 1)\n  pt3dadd(-30, 0, 0, 1)\n}\n";

// Blocks as hoc nests them: a section's block inside another's, braces of
// code inside a block (over lines, and on the block's own line); and the
// one-statement forms: a section's name before its pt3dadd, and points of
// the accessed section.
const char* const kNestedHoc =
    "create soma, dend[3], axon\n"
    "soma {\n"
    "  nseg = 1\n"
    "  if (nseg > 0) { Ra = 100 }\n"
    "  pt3dadd(0, 0, 0, 10)\n"
    "  pt3dadd(10, 0, 0, 10)\n"
    "  dend[0] {\n"
    "    pt3dadd(10, 0, 0, 2)\n"
    "    pt3dadd(20, 0, 0, 2)\n"
    "  }\n"
    "  pt3dadd(12, 0, 0, 10)\n"
    "}\n"
    "connect dend[0](0), soma(1)\n"
    "dend[1] pt3dadd(20, 0, 0, 1)\n"
    "dend[1] pt3dadd(30, 5, 0, 1)\n"
    "connect dend[1](0), dend[0](1)\n"
    "access dend[2]\n"
    "proc dend2() {\n"
    "  pt3dadd(20, 0, 0, 1)\n"
    "  pt3dadd(30, -5, 0, 1)\n"
    "}\n"
    "dend2()\n"
    "connect dend[2](0), dend[0](1)\n"
    "access soma\n"
    "axon { if (1) { nseg = 1 } pt3dadd(0, 0, 0, 1) pt3dadd(-30, 0, 0, 1) }\n"
    "connect axon(0), soma(0)\n";

// Section lists filled by statements that name their sections, as NEURON's
// tools write them: only a list's bare "append" types the section after it.
const char* const kListedSectionsHoc =
    "create soma, dend[2]\n"
    "objref somatic, basal, all\n"
    "somatic = new SectionList()\nbasal = new SectionList()\nall = new SectionList()\n"
    "soma somatic.append()\n"
    "forsec \"dend\" basal.append()\n"
    "forall all.append\n"
    "soma { pt3dadd(0, 0, 0, 10) pt3dadd(10, 0, 0, 10) }\n"
    "connect dend[0](0), soma(1)\n"
    "dend[0] { pt3dadd(10, 0, 0, 2) pt3dadd(20, 0, 0, 2) }\n"
    "connect dend[1](0), dend[0](1)\n"
    "dend[1] { pt3dadd(20, 0, 0, 1) pt3dadd(30, 0, 0, 1) }\n";

// A text with its line feeds made lone CRs, as old Mac editors end lines.
std::string WithLoneCRs(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

// NEURON (python3-neuron) reads the same files: each child's parent, and
// the parent's 3-D point nearest where NEURON connects it.
TEST_F(HocImporterTest, AChildJoinsItsParentAtThePointNearestItsPositionAsNeuronPlacesIt) {
  using Sections = std::map<std::string, std::pair<int32_t, size_t>>;
  const struct {
    const char* name;
    std::string text;
    std::set<std::string> joints;
    Sections sections;
    size_t edges;
  } cases[] = {
      {"named sections", kNamedSectionsHoc,
       {"soma", "dend[0] soma 2 0 0", "dend[1] dend[0] 5 0 0", "axon soma 0 0 0"},
       {{"soma", {1, 3}}, {"dend[0]", {3, 2}}, {"dend[1]", {3, 1}}, {"axon", {2, 1}}},
       6},
      {"topology first", kTopologyFirstHoc,
       {"soma", "dend[0] soma 10 0 0", "dend[1] dend[0] 10 10 0", "dend[2] dend[0] 10 0 0"},
       {{"soma", {1, 2}}, {"dend[0]", {3, 2}}, {"dend[1]", {3, 1}}, {"dend[2]", {3, 1}}},
       5},
      {"the cell builder's loops and arrays", kCellBuilderHoc,
       {"soma", "axon soma 0 0 0", "dend[0] soma 10 0 0", "dend[1] soma 10 0 0", "dend[2] dend[0] 30 5 0",
        "apic[0] soma 5 0 0", "apic[1] apic[0] 5 20 0", "apic[2] apic[1] 5 40 0"},
       {{"soma", {1, 3}},
        {"axon", {2, 1}},
        {"dend[0]", {3, 2}},
        {"dend[1]", {3, 1}},
        {"dend[2]", {3, 1}},
        {"apic[0]", {4, 1}},
        {"apic[1]", {4, 1}},
        {"apic[2]", {4, 1}}},
       10},
      {"a continued create", kContinuedCreateHoc,
       {"soma", "dend[0] soma 10 0 0", "dend[1] dend[0] 20 0 0"},
       {{"soma", {1, 2}}, {"dend[0]", {3, 1}}, {"dend[1]", {3, 1}}},
       3},
      {"NEURON's tools", kNeuronToolsHoc,
       {"soma", "dend[0] soma 10 0 0", "dend[1] dend[0] 30 0 0", "dend[2] soma 0 0 0"},
       {{"soma", {1, 2}}, {"dend[0]", {3, 2}}, {"dend[1]", {3, 1}}, {"dend[2]", {3, 1}}},
       5},
      {"nested blocks and one-statement forms", kNestedHoc,
       {"soma", "dend[0] soma 12 0 0", "dend[1] dend[0] 20 0 0", "dend[2] dend[0] 20 0 0", "axon soma 0 0 0"},
       {{"soma", {1, 3}}, {"dend[0]", {3, 2}}, {"dend[1]", {3, 1}}, {"dend[2]", {3, 1}}, {"axon", {2, 1}}},
       7},
      {"section lists filled by name", kListedSectionsHoc,
       {"soma", "dend[0] soma 10 0 0", "dend[1] dend[0] 20 0 0"},
       {{"soma", {1, 2}}, {"dend[0]", {3, 1}}, {"dend[1]", {3, 1}}},
       3},
      {"comments and strings", kCommentedHoc, {"soma", "axon soma 0 0 0"}, {{"soma", {1, 2}}, {"axon", {2, 1}}}, 2},
      {"lone CR line ends", WithLoneCRs(kContinuedCreateHoc),
       {"soma", "dend[0] soma 10 0 0", "dend[1] dend[0] 20 0 0"},
       {{"soma", {1, 2}}, {"dend[0]", {3, 1}}, {"dend[1]", {3, 1}}},
       3},
  };
  const std::string script =
      "import sys\n"
      "from neuron import h\n"
      "h.load_file(sys.argv[1])\n"
      "for sec in h.allsec():\n"
      "    seg = sec.parentseg()\n"
      "    if seg is None:\n"
      "        print(sec.name())\n"
      "        continue\n"
      "    p, x = seg.sec, h.parent_connection(sec=sec)\n"
      "    n = int(h.n3d(sec=p))\n"
      "    at = min(range(n), key=lambda i: abs(h.arc3d(i, sec=p) / h.arc3d(n - 1, sec=p) - x))\n"
      "    print(\"%s %s %g %g %g\" % (sec.name(), p.name(), h.x3d(at, sec=p), h.y3d(at, sec=p), h.z3d(at, sec=p)))\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_folder.WriteFile("neuron.hoc", c.text).string();
    const std::vector<std::string> lines =
        testing_support::CommandOutputLines("/usr/bin/python3 -c '" + script + "' " + path + " 2>/dev/null");
    const std::set<std::string> neuron(lines.begin(), lines.end());
    ASSERT_EQ(neuron, c.joints) << "NEURON places the children so";

    SWCP::Graph graph;
    HocImporter importer(&graph);
    ASSERT_TRUE(importer.Import({path}));
    EXPECT_EQ(JoinedSections(importer, graph), neuron);
    Sections sections;
    for (const auto& section : importer.GetSections())
      sections[section->name] = {section->type, section->points.size()};
    EXPECT_EQ(sections, c.sections)
        << "types from the section names; a first point where the child joins is the parent's";
    EXPECT_EQ(graph.edges.size(), c.edges);
    std::set<int64_t> ids;
    for (const SWCP::Vertex& vertex : graph.vertices) ids.insert(vertex.id);
    EXPECT_EQ(ids.size(), graph.vertices.size());
    EXPECT_EQ(*ids.rbegin() + 1, static_cast<int64_t>(ids.size())) << "the points numbered without a gap";
  }
}

// Connects NEURON refuses are left out, each with a warning; the sections
// stay, unjoined. Points of sections the reader cannot name are left out
// with a warning too.
TEST_F(HocImporterTest, AConnectClosingALoopOrNamingNoSectionIsLeftOut) {
  const std::string text =
      "a {\n  pt3dadd(0, 0, 0, 1)\n  pt3dadd(1, 0, 0, 1)\n}\n"
      "b {\n  pt3dadd(2, 0, 0, 1)\n}\n"
      "connect b(0), a(1)\nconnect a(0), b(1)\nconnect a(0), a(1)\nconnect c(0), a(1)\n"
      "for i = 0, 1 connect d[i](0), a(1)\nproc connect2target() { }\n"
      "connect b(0), a(where)\n"
      "access b\nforsec \"a\" { pt3dadd(9, 9, 9, 1) }\n"
      "for i = 0, 1 d[i] { pt3dadd(8, 8, 8, 1) pt3dadd(7, 7, 7, 1) }\n";
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(importer.Import({m_folder.WriteFile("loop.hoc", text).string()}));
  std::map<std::string, std::string> parents;
  for (const auto& section : importer.GetSections())
    parents[section->name] = section->parent ? section->parent->name : "";
  EXPECT_EQ(parents, (std::map<std::string, std::string>{{"a", ""}, {"b", "a"}}));
  EXPECT_EQ(graph.edges.size(), 2u);
  for (const char* line : {"line 9 would close a loop", "line 10 would close a loop", "line 11 connects a section",
                           "line 12 connects the sections of an array it does not create",
                           "line 14 connects sections in a form it cannot read"})
    EXPECT_TRUE(m_log.Contains(line)) << line << "\n" << m_log.Text();
  EXPECT_FALSE(m_log.Contains("line 13")) << "a procedure's name is no connect";
  EXPECT_TRUE(m_log.Contains("loop.hoc: 3 points of no section it can name (the first on line 16) left out"))
      << m_log.Text();
}

// NEURON keeps a section joined to one without 3-D points (a block of L
// and diam only, or a section no block names) as that one's child; with no
// point to join, the child's points come in as a root, and the warning
// says which sections were left so.
TEST_F(HocImporterTest, SectionsJoinedToASectionWithoutPointsComeInAsRootsWithAWarning) {
  const std::string text =
      "create soma, a, b, dend[2], axon\n"
      "soma { pt3dadd(0, 0, 0, 10) pt3dadd(10, 0, 0, 10) }\n"
      "a { L = 20  diam = 2 }\n"
      "connect a(0), soma(1)\n"
      "connect dend[0](0), a(1)\n"
      "connect dend[1](0), a(0.5)\n"
      "dend[0] { pt3dadd(30, 0, 0, 1) pt3dadd(40, 0, 0, 1) }\n"
      "dend[1] { pt3dadd(20, 0, 0, 1) pt3dadd(20, 5, 0, 1) }\n"
      "connect b(0), soma(0)\n"
      "connect axon(0), b(1)\n"
      "axon { pt3dadd(0, 0, 0, 1) pt3dadd(-9, 0, 0, 1) }\n";
  SWCP::Graph graph;
  HocImporter importer(&graph);
  ASSERT_TRUE(importer.Import({m_folder.WriteFile("pointless.hoc", text).string()}));
  EXPECT_EQ(graph.vertices.size(), 8u) << "every point is kept";
  std::map<int64_t, std::string> sectionOf;
  for (const auto& section : importer.GetSections())
    for (const SWCP::Vertex& point : section->points) sectionOf[point.id] = section->name;
  std::set<std::pair<std::string, std::string>> joins;
  for (const SWCP::Edge& edge : graph.edges) joins.emplace(sectionOf.at(edge.idParent), sectionOf.at(edge.idChild));
  EXPECT_EQ(joins, (std::set<std::pair<std::string, std::string>>{
                       {"soma", "soma"}, {"dend[0]", "dend[0]"}, {"dend[1]", "dend[1]"}, {"axon", "axon"}}))
      << "each section's own run, and no joint";
  EXPECT_TRUE(m_log.Contains("pointless.hoc: the section a has no 3-D points, so the 2 sections joined to it come in "
                             "unjoined, as roots: dend[0] (line 5), dend[1] (line 6)"))
      << m_log.Text();
  EXPECT_TRUE(m_log.Contains("the section b has no 3-D points, so the 1 section joined to it comes in unjoined, as "
                             "roots: axon (line 10)"))
      << m_log.Text();
  EXPECT_FALSE(m_log.Contains("connects a section it lacks")) << "b is created";
}

}  // namespace
