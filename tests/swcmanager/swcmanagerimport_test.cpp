// The skeleton imports: SWC, Vaa3D and hoc files and ready graphs into the
// project's records, all or nothing; Mouselight neurons and voltage traces
// into memory.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/metadatafixture.h"
#include "support/fulldisk.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"
#include "swcmanager/swcgraphids.h"
#include "swcmanager/swcparser.h"
#include "swcmanager/swcstoredrecords.h"

namespace {

// A voxel size of 1 and the default origin leave coordinates as the file gives them, so tests can
// compare stored values with the numbers in their input. Half the volume is 5 voxels, which
// matters only where a test chooses another origin.
const ProjectIO::CoordinateFrame kImportFrame(glm::vec3(1.0f), glm::vec3(10.0f));

// NEURON (Debian's python3-neuron) builds a cell: a three-point soma, a
// dendrite that forks at its end and an axon leaving the soma's start. It
// prints the cell as SWC samples (id, type, x, y, z, radius, parent), each
// child section starting at its parent's end point as NEURON joins them.
constexpr const char* kNeuronCellScript = R"PY(
from neuron import h
soma = h.Section(name="soma")
dends = [h.Section(name="dend%d" % i) for i in range(3)]
axon = h.Section(name="axon")
dends[0].connect(soma(1))
dends[1].connect(dends[0](1))
dends[2].connect(dends[0](1))
axon.connect(soma(0))
def line(sec, start, step, n, d):
    for i in range(n):
        h.pt3dadd(*[start[k] + step[k] * i for k in range(3)], d, sec=sec)
line(soma, (0, 0, 0), (5, 0, 0), 3, 10)
line(dends[0], (10, 0, 0), (3.25, 1.5, 0.125), 4, 2.5)
line(dends[1], (19.75, 4.5, 0.375), (2, 3, -1), 3, 1.25)
line(dends[2], (19.75, 4.5, 0.375), (2, -3, 1.5), 3, 0.75)
line(axon, (0, 0, 0), (-4, 0.5, 0.25), 5, 1.0)
types = {"soma": 1, "axon": 2}
ids = {}
rows = []
for sec in h.allsec():
    ref = h.SectionRef(sec=sec)
    own = ids.setdefault(sec.name(), [])
    for i in range(int(sec.n3d())):
        if ref.has_parent() and i == 0:
            continue
        if own:
            parent = own[-1]
        elif ref.has_parent():
            joined = ids[ref.parent.name()]
            parent = joined[-1] if sec.parentseg().x > 0.5 else joined[0]
        else:
            parent = -1
        own.append(len(rows) + 1)
        rows.append((len(rows) + 1, types.get(sec.name(), 3), sec.x3d(i), sec.y3d(i), sec.z3d(i),
                     sec.diam3d(i) / 2, parent))
for row in rows:
    print("%d %d %.9g %.9g %.9g %.9g %d" % row)
)PY";

// One sample line's seven fields as NEURON printed them.
using SWCRow = std::vector<std::string>;

// NEURON runs once per process and its rows are shared through a static local. The cell has 14
// rows: 3 for the soma, 3 for the first dendrite, 2 for each of its forks and 4 for the axon,
// since a child section leaves out the point it shares with its parent. Callers check for 14
// before they index, because a run that prints nothing gives no rows.
const std::vector<SWCRow>& NeuronCellRows() {
  static const std::vector<SWCRow> rows = [] {
    std::vector<SWCRow> read;
    std::istringstream lines(testing_support::Python3Output(kNeuronCellScript, "2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      SWCRow row;
      // Fields stay text, so each layout is written with exactly the digits NEURON printed and no
      // rounding is added on the way into the file.
      for (std::string field; fields >> field;) row.push_back(field);
      read.push_back(row);
    }
    return read;
  }();
  return rows;
}

// The separator stands only between fields and the line end follows each row, the last one
// included. Passing other values for the two turns the same samples into tabs, CR LF or rows with
// extra columns.
std::string SWCRowsText(const std::vector<SWCRow>& rows, const std::string& separator = " ",
                        const std::string& lineEnd = "\n") {
  std::string text;
  for (const SWCRow& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : separator) + row[i];
    text += lineEnd;
  }
  return text;
}

// Builds the expected graph directly from the fields, without the project's parser, so that a
// mistake in the parser cannot appear on both sides of a comparison.
SWCP::Graph SWCRowsGraph(const std::vector<SWCRow>& rows) {
  SWCP::Graph graph;
  for (const SWCRow& row : rows) {
    graph.vertices.emplace_back(std::stoll(row[0]), std::stoi(row[1]), std::stod(row[2]), std::stod(row[3]),
                                std::stod(row[4]), std::stof(row[5]));
    // A parent of -1 marks a root and gives no edge. The edge takes the parent first and the child
    // second.
    if (row[6] != "-1") graph.edges.emplace_back(std::stoll(row[6]), std::stoll(row[0]));
  }
  return graph;
}

// A skeleton whatever its numbering: each sample as its position, type and
// radius, and each edge as the two positions it joins (either way round).
struct SWCShape {
  using Position = std::tuple<double, double, double>;
  // Being a set, this merges samples that agree in position, type and radius. The comparison works
  // because the cell has no two such samples.
  std::set<std::tuple<Position, int32_t, float>> samples;
  std::set<std::pair<Position, Position>> edges;
  // The defaulted comparison is exact, including the floating point values, so a coordinate that
  // is rounded on its way out and back makes two shapes differ.
  bool operator==(const SWCShape&) const = default;
};

// An export renumbers samples and may turn an edge round when the walk starts elsewhere, so ids
// and directions are dropped and only geometry is kept.
SWCShape ShapeOf(const SWCP::Graph& graph) {
  SWCShape shape;
  // Edges name their ends by id, so the positions are collected first. An edge to an id that is
  // not among the vertices makes at() throw, which fails the test.
  std::map<int64_t, SWCShape::Position> positions;
  for (const SWCP::Vertex& vertex : graph.vertices) {
    positions[vertex.id] = {vertex.x, vertex.y, vertex.z};
    shape.samples.insert({positions[vertex.id], vertex.type, vertex.radius});
  }
  for (const SWCP::Edge& edge : graph.edges) {
    // minmax returns references to its arguments. They refer to entries of the map, which outlives
    // them, and the insert then copies the values. Ordering the two ends gives 1 to 2 and 2 to 1
    // the same pair.
    const auto ends = std::minmax(positions.at(edge.idParent), positions.at(edge.idChild));
    shape.edges.insert({ends.first, ends.second});
  }
  return shape;
}

// A test writes its input as text into a temporary folder, imports it through one manager and then
// reads the result through another one, so what it compares has passed through the database and is
// not merely what the importing manager holds in memory.
class SWCManagerImportTest : public testing::Test {
 protected:
  void SetUp() override {
    // Fixed values for settings that are reached through static calls, so that a test does not
    // depend on what ran before it.
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic");
  }
  // Gives a manager that knows nothing of earlier imports except what the database holds. Most
  // tests use it for a single call and drop it.
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>();
    manager->InjectDB(m_db);
    return manager;
  }
  // Returns the full path as a string, ready for the import calls. Loops write the same name again
  // for each case, so the path in a log message stays the same while the text changes.
  std::string File(const std::string& name, const std::string& text) { return m_files.WriteFile(name, text).string(); }
  // The stored skeleton: each vertex as (id, x, y, z, radius, type) and the
  // edges as (parent, child).
  std::vector<std::vector<double>> StoredVertices() {
    std::vector<std::vector<double>> vertices;
    for (const SWCP::Vertex& v : Loaded()->GetGraph().vertices)
      vertices.push_back({static_cast<double>(v.id), v.x, v.y, v.z, v.radius, static_cast<double>(v.type)});
    return vertices;
  }
  // Sorting makes the comparison independent of the order in which the edges come back.
  std::vector<std::pair<int64_t, int64_t>> StoredEdges() {
    std::vector<std::pair<int64_t, int64_t>> edges;
    for (const SWCP::Edge& edge : Loaded()->GetGraph().edges) edges.emplace_back(edge.idParent, edge.idChild);
    std::sort(edges.begin(), edges.end());
    return edges;
  }

  // Declared first, so the redirected user folders are in place before the other members are built
  // and are given back last. m_db again has to follow the fixture that creates it.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  testing_support::TempFolder m_files;
};

TEST_F(SWCManagerImportTest, SWCFilesFollowOneAnotherAndReplaceTheStoredSkeleton) {
  // This vertex has an id that neither file uses. It would remain in the list below if the import
  // added to the skeleton instead of replacing it.
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(40, 1, 0, 0, 0, 1.0f));
  // The OFFSET comment is not skipped like the other one: its three numbers are added to the
  // samples of this file, so (1, 0, 0) is stored as (11, 20, 30). The last line adds leading
  // blanks and a CR.
  const std::string first =
      "# a comment\n"
      "# OFFSET 10 20 30\n"
      "1 1 0 0 0 2 -1\n"
      "2 3 1 0 0 0 1\n"
      "  3 3 2 0 0 1 2 \r\n";
  // This file uses ids 1 and 2 again. The largest id before it is 3, so they become 4 and 5, and
  // the parent 1 moves along to 4. The offset of the first file does not reach it, so x stays 5.
  const std::string second = "1 2 5 5 5 1 -1\n2 2 6 5 5 1 1\n";
  ASSERT_TRUE(Loaded()->IngestSWCs({File("a.swc", first), File("b.swc", second)}, "P", kImportFrame));
  EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{1, 10, 20, 30, 2, 1},
                                                                {2, 11, 20, 30, 1, 3},  // radius 0 stored as 1
                                                                {3, 12, 20, 30, 1, 3},
                                                                {4, 5, 5, 5, 1, 2},
                                                                {5, 6, 5, 5, 1, 2}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {4, 5}}));
}

TEST_F(SWCManagerImportTest, AFileThatDoesNotReadLeavesTheStoredSkeletonAsItWas) {
  const std::string good = "1 1 0 0 0 1 -1\n2 1 1 0 0 1 1\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* logged;
  };
  const Case cases[] = {
      {"a bad number on line 7 of the second file",
       {File("good.swc", good), File("bad.swc",
                                     "#\n#\n1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n3 1 0 0 0 1 2\n4 1 0 0 0 1 3\n"
                                     "5 1 zero 0 0 1 4\n")},
       "bad.swc cannot be imported: line 7"},
      {"a file that cannot be opened", {File("good.swc", good), (m_files / "missing.swc").string()}, "missing.swc"},
      {"an offset without its numbers", {File("offset.swc", "# OFFSET 1 x 2\n1 1 0 0 0 1 -1\n")}, "offset.swc"},
      {"ids that cannot be shifted past the first file's within 64 bits",
       {File("last.swc", "9223372036854775806 1 0 0 0 1 -1\n"), File("next.swc", "1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n")},
       "next.swc cannot be imported: its ids cannot be shifted past those of the files before it"},
      {"no file at all", {}, "No SWC file was given to import; the stored skeleton is left as it was"},
  };
  // The one stored sample that must survive. Its id, position and radius differ from those in the
  // cases, so it cannot be confused with anything they might store.
  ASSERT_TRUE(Loaded()->IngestSWCs({File("kept.swc", "7 1 1 2 3 1 -1\n")}, "P", kImportFrame));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Loaded()->IngestSWCs(c.files, "P", kImportFrame));
    EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{7, 1, 2, 3, 1, 1}}));
    // This log collects over all cases, which works because each one looks for a text of its own.
    EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
  }
}

// A skeleton the disk cannot hold is refused whole, SWC and hoc alike: the
// stored skeleton stays as it was, not a mix of the two.
TEST_F(SWCManagerImportTest, ASkeletonTheDiskCannotHoldIsRefusedAndTheStoredOneStays) {
  ASSERT_TRUE(Loaded()->IngestSWCs({File("kept.swc", "7 1 1 2 3 1 -1\n")}, "P", kImportFrame));
  // A chain of 20000 samples, each the child of the one before. It is valid input, so the only
  // reason for a refusal is the lack of room.
  std::string big = "1 1 0 0 0 1 -1\n";
  for (int i = 2; i <= 20000; ++i) {
    big += std::to_string(i) + " 3 " + std::to_string(i) + " 0 0 1 " + std::to_string(i - 1) + "\n";
  }
  const std::string swc = File("big.swc", big);
  {
    // The disk is full only within this block. It has room again when the stored skeleton is read
    // below, so a difference there comes from the import and not from a read that fails.
    const testing_support::FullDisk full(m_fixture.DatabaseFolder(), 4096);
    EXPECT_FALSE(Loaded()->IngestSWCs({swc}, "P", kImportFrame));
  }
  EXPECT_TRUE(m_log.Contains("The imported skeleton could not be written to the project's metadata")) << m_log.Text();
  EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{7, 1, 2, 3, 1, 1}}));
}

// A host's graph too: it was stored record by record, so a full disk kept
// the part written before it filled and the import answered true.
TEST_F(SWCManagerImportTest, AGraphTheDiskCannotHoldIsRefusedAndNothingOfItIsStored) {
  ASSERT_TRUE(Loaded()->IngestSWCs({File("kept.swc", "7 1 1 2 3 1 -1\n")}, "P", kImportFrame));
  SWCP::Graph graph;
  // Ids run from 100 to 20099, apart from the kept id 7. A graph is added beside the skeleton, so
  // replacing 7 is not the danger here; a leftover from 100 upwards would be. The first vertex
  // gets no edge, as there is no vertex 99.
  for (int64_t id = 100; id < 20100; ++id) {
    graph.vertices.emplace_back(id, 3, static_cast<double>(id), 0.0, 0.0, 1.0f);
    if (id > 100) graph.edges.emplace_back(id - 1, id);
  }
  {
    const testing_support::FullDisk full(m_fixture.DatabaseFolder(), 4096);
    EXPECT_FALSE(Loaded()->IngestSWCGraph(graph, kImportFrame));
  }
  EXPECT_TRUE(m_log.Contains("The imported skeleton could not be written to the project's metadata")) << m_log.Text();
  EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{7, 1, 2, 3, 1, 1}}));
  // The kept skeleton is a single sample, so one edge found here could only come from the refused
  // graph.
  EXPECT_TRUE(StoredEdges().empty());
}

// Tracers and hand edits space and end their lines in many ways; every
// sample of each layout is stored whole and exports back as the same tree.
TEST_F(SWCManagerImportTest, NeuronsCellInEveryLayoutIsStoredWholeAndExportsBackEqual) {
  const std::vector<SWCRow>& rows = NeuronCellRows();
  ASSERT_EQ(rows.size(), 14u) << "python3-neuron printed no cell";
  // Only the order of the lines is reversed. Ids and parents stay, so each sample names a parent
  // that the reader has not met yet.
  std::vector<SWCRow> childrenFirst(rows.rbegin(), rows.rend());
  struct Layout {
    const char* name;
    std::string text;
  };
  std::string aligned;
  std::string commented = "\n# a cell from NEURON\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    // setw pads but does not cut, so columns stay apart only while fields are shorter than 11
    // characters. Those of this cell are.
    for (const std::string& field : rows[i]) aligned += (std::ostringstream() << std::setw(11) << field).str();
    aligned += "   \n";
    // Samples 1, 5, 9 and 13 get a comment and an empty line before them, and the samples with an
    // odd index end in an inline comment, so both kinds occur among ordinary lines.
    commented += (i % 4 == 0 ? "# section\n\n" : "") + SWCRowsText({rows[i]}, " ", i % 2 ? "  # inline\n" : "\n");
  }
  // The text ends without a line break, which a reader that works line by line has to take as the
  // end of the last line.
  commented += "# the end, without a line break";
  const Layout layouts[] = {
      {"single blanks", SWCRowsText(rows)},
      {"aligned columns with trailing blanks", aligned},
      {"tabs", SWCRowsText(rows, "\t\t", "\t\n")},
      {"CR LF under a header", "# NEURON\r\n#\r\n" + SWCRowsText(rows, " ", "\r\n")},
      {"a byte order mark before the header, as Windows editors save", "\xEF\xBB\xBF# NEURON\n" + SWCRowsText(rows)},
      {"a byte order mark before the first sample", "\xEF\xBB\xBF" + SWCRowsText(rows)},
      {"lone CRs", SWCRowsText(rows, " ", "\r")},
      {"extra columns", SWCRowsText(rows, " ", " 0 17.5 extra\n")},
      {"comments and empty lines anywhere", commented},
      {"children before their parents", SWCRowsText(childrenFirst)},
  };
  const SWCP::Graph cell = SWCRowsGraph(rows);
  // The expectation is in id order, 1 to 14, and is the same for all layouts. The reversed file
  // must therefore come back in this order too.
  std::vector<std::vector<double>> expected;
  for (const SWCP::Vertex& v : cell.vertices)
    expected.push_back({static_cast<double>(v.id), v.x, v.y, v.z, v.radius, static_cast<double>(v.type)});
  std::vector<std::pair<int64_t, int64_t>> expectedEdges;
  for (const SWCP::Edge& edge : cell.edges) expectedEdges.emplace_back(edge.idParent, edge.idChild);
  std::sort(expectedEdges.begin(), expectedEdges.end());
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Each import replaces the result of the layout before it, so the loop needs no clearing in
    // between.
    ASSERT_TRUE(Loaded()->IngestSWCs({File("cell.swc", layout.text)}, "P", kImportFrame)) << m_log.Text();
    EXPECT_EQ(StoredVertices(), expected);
    EXPECT_EQ(StoredEdges(), expectedEdges);
    ASSERT_TRUE(Loaded()->DumpSWC(m_files / "out.swc", kImportFrame, "P"));
    SWCP::Parser parser;
    SWCP::Graph exported;
    // The export is read with the parser itself and compared by shape, not by id, as the walk may
    // number the samples differently from the input.
    ASSERT_TRUE(parser.ReadSWCFromFile((m_files / "out00000.swc").string().c_str(), exported));
    EXPECT_EQ(ShapeOf(exported), ShapeOf(cell));
    EXPECT_FALSE(boost::filesystem::exists(m_files / "out00001.swc")) << "one tree";
  }
  // Checked once after the loop. With children listed first, a reader that looked for a parent at
  // once would report it as missing, although it follows later in the file.
  EXPECT_FALSE(m_log.Contains("names the parent")) << m_log.Text();
}

// NEURON loads a hoc file and prints its section count, then per section
// list its sections and their cable length, each line after "cell" (hoc
// prints what its statements give).
constexpr const char* kNeuronHocSummaryScript = R"PY(
import sys
from neuron import h
h.load_file(sys.argv[1])
print("cell sections %d 0" % len(list(h.allsec())))
for name in ("soma", "axon", "dend"):
    sections = list(getattr(h, name, None) or [])
    print("cell %s %d %.9g" % (name, len(sections), sum(section.L for section in sections)))
)PY";

// NEURON's cell through a hoc file and back: NEURON builds the five sections
// it was made of, each type as long as the SWC's edges into that type's
// samples, and the hoc import stores every sample with its type and radius
// (the soma and its branch points too) and every edge.
TEST_F(SWCManagerImportTest, NeuronsCellGoesThroughHocWhole) {
  const std::vector<SWCRow>& rows = NeuronCellRows();
  ASSERT_EQ(rows.size(), 14u) << "python3-neuron printed no cell";
  const SWCP::Graph cell = SWCRowsGraph(rows);
  // The way round is SWC text to database, database to hoc, hoc to NEURON, and hoc back to the
  // database. NEURON's view and the new import are both compared with the same rows.
  ASSERT_TRUE(Loaded()->IngestSWCs({File("cell.swc", SWCRowsText(rows))}, "P", kImportFrame));
  const boost::filesystem::path hoc = m_files / "cell.hoc";
  ASSERT_TRUE(Loaded()->DumpHOC(hoc, kImportFrame, "P"));

  std::map<int64_t, SWCP::Vertex> samples;
  for (const SWCP::Vertex& vertex : cell.vertices) samples[vertex.id] = vertex;
  // Indexed by the SWC type: 1 is the soma, 2 the axon and 3 a dendrite. The cell has no other
  // type, so the four entries suffice.
  const char* const names[] = {"", "soma", "axon", "dend"};
  std::map<std::string, double> lengths;
  for (const SWCP::Edge& edge : cell.edges) {
    const SWCP::Vertex& parent = samples.at(edge.idParent);
    const SWCP::Vertex& child = samples.at(edge.idChild);
    // An edge counts towards the type of its child, so the link from the soma's end to the first
    // dendrite sample is dendrite length. The soma is left with its own two edges of 5, which make
    // 10.
    lengths[names[child.type]] += std::hypot(child.x - parent.x, child.y - parent.y, child.z - parent.z);
  }
  std::map<std::string, std::pair<int, double>> neuron;
  std::istringstream lines(testing_support::Python3Output(kNeuronHocSummaryScript, hoc.string() + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string cell;
    std::string name;
    // Lines that do not start with "cell" are skipped, since loading the hoc file may print lines
    // of its own. The line for "sections" carries a 0 as its second number only so that it has the
    // same form as the others.
    if (fields >> cell >> name && cell == "cell") fields >> neuron[name].first >> neuron[name].second;
  }
  EXPECT_EQ(neuron["sections"].first, 5) << "the soma, three dendrites and the axon";
  // The three dendrites are the stem and its two forks. A branch point ends a section, so merging
  // the stem with a fork, or cutting one in two, changes this count.
  const std::map<std::string, int> sections{{"soma", 1}, {"axon", 1}, {"dend", 3}};
  for (const auto& [name, count] : sections) {
    SCOPED_TRACE(name);
    EXPECT_EQ(neuron[name].first, count);
    // The tolerance grows with the length: for the soma's 10 it is 0.001. It leaves room for
    // rounding in the numbers NEURON works with.
    EXPECT_NEAR(neuron[name].second, lengths[name], 1e-4 * lengths[name]);
  }

  ASSERT_TRUE(Loaded()->IngestHOCs({hoc.string()}, "P", kImportFrame)) << m_log.Text();
  // The hoc import gives ids of its own, so the result is compared by shape. The comparison
  // includes types and radii, which therefore have to survive the hoc file as well.
  EXPECT_EQ(ShapeOf(Loaded()->GetGraph()), ShapeOf(cell));
}

// What NEURON refuses is refused here too, before anything is stored; a
// parent the file lacks only makes a root.
TEST_F(SWCManagerImportTest, ABrokenTreeOrAnUnreadableFileLeavesTheStoredSkeletonAsItWas) {
  const std::vector<SWCRow>& rows = NeuronCellRows();
  ASSERT_EQ(rows.size(), 14u) << "python3-neuron printed no cell";
  const auto changed = [&](size_t row, size_t field, const std::string& value) {
    std::vector<SWCRow> copy = rows;
    copy[row][field] = value;
    return SWCRowsText(copy);
  };
  std::vector<SWCRow> shortLine = rows;
  shortLine[3].pop_back();
  std::string noise;
  // A small generator with a fixed seed, so the bytes look random but are the same in each run.
  // The unsigned arithmetic wraps by definition.
  for (uint32_t seed = 7, i = 0; i < 600; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
  const std::string whole = SWCRowsText(rows);
  std::string millionFields;
  // 1048576 fields of two characters are 2097152 characters; with the four of "15 3" in front the
  // line has the 2097156 that the message names.
  for (int i = 0; i < (1 << 20); ++i) millionFields += " 1";
  struct Case {
    const char* name;
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"a cycle through the soma", changed(0, 6, "3"), "line 1: sample 1 is its own ancestor (1 -> 3 -> 2 -> 1)"},
      {"a sample that is its own parent", changed(4, 6, "5"), "line 5: sample 5 is its own parent"},
      {"a duplicate id", changed(8, 0, "8"), "line 9: sample 8 repeats the id of line 8"},
      {"the id -1", changed(13, 0, "-1"), "line 14: sample -1: -1 is the parent of a root, never a sample's id"},
      {"a line of six fields", SWCRowsText(shortLine), "line 4: a sample needs seven fields"},
      {"a letter in a number", changed(6, 2, "2l.75"), "line 7: the x \"2l.75\" is not a finite number"},
      {"an infinite radius", changed(2, 5, "inf"), "line 3: the radius \"inf\""},
      {"a parent that is not an integer", changed(9, 6, "9.5"), "line 10: the parent \"9.5\" is not an integer"},
      {"a file cut inside a line", whole.substr(0, whole.find("1.5", whole.find("\n4 "))), "line 4: a sample needs"},
      {"random bytes", noise, "cell.swc cannot be imported: line "},
      // A line of a million fields held each as a piece of the line, 16
      // times its size: a 2 GB line ran the machine out of memory.
      {"a line of a million fields", whole + "15 3" + millionFields,
       "line 15 is 2097156 characters long; a sample line takes at most 65536"},
      {"a field too long to quote", whole + std::string(1000, 'x') + " 3 0 0 0 1 -1\n",
       "line 15: the id \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not an integer"},
      {"an empty file", "", "cell.swc cannot be imported: no samples"},
      {"comments only", "# nothing\n\n# here\n", "cell.swc cannot be imported: no samples"},
  };
  ASSERT_TRUE(Loaded()->IngestSWCs({File("kept.swc", whole)}, "P", kImportFrame));
  // Taken from the database after a good import, so a refusal is measured against the whole cell,
  // its edges included.
  const auto vertices = StoredVertices();
  const auto edges = StoredEdges();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A log of its own for each case: several of the expected texts are short and a message from
    // an earlier case could contain them.
    testing_support::LogCapture log;
    EXPECT_FALSE(Loaded()->IngestSWCs({File("cell.swc", c.text)}, "P", kImportFrame));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(StoredVertices(), vertices);
    EXPECT_EQ(StoredEdges(), edges);
  }

  ASSERT_TRUE(Loaded()->IngestSWCs({File("orphan.swc", changed(10, 6, "99"))}, "P", kImportFrame));
  EXPECT_TRUE(m_log.Contains("orphan.swc: line 11: sample 11 names the parent 99")) << m_log.Text();
  EXPECT_EQ(StoredVertices(), vertices);
  auto withoutAxonJoint = edges;
  // The only difference allowed is the one edge that joined the axon to the soma.
  std::erase(withoutAxonJoint, std::pair<int64_t, int64_t>(1, 11));
  EXPECT_EQ(StoredEdges(), withoutAxonJoint) << "no edge to the missing parent";
}

// A later file's ids go past every id read before it, and past -1, which
// the tools take for no vertex.
TEST_F(SWCManagerImportTest, FilesWithSparseOrNegativeIdsKeepApart) {
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    std::vector<double> ids;
    std::vector<std::pair<int64_t, int64_t>> edges;
  };
  // In the first case the largest id is 30, so the second file's 10 and 11 move by 21 to 31 and
  // 32. In the second case the largest is -2; the next number, -1, is passed over and -5 and -4
  // become 0 and 1. The parent -1 of a root is not shifted, or it would name a vertex.
  const Case cases[] = {
      {"sparse ids", "10 1 0 0 0 1 -1\n20 3 1 0 0 1 10\n30 3 2 0 0 1 20\n", "10 2 5 0 0 1 -1\n11 2 6 0 0 1 10\n",
       {10, 20, 30, 31, 32}, {{10, 20}, {20, 30}, {31, 32}}},
      {"negative ids that the count alone would shift onto -1", "-3 1 0 0 0 1 -1\n-2 1 1 0 0 1 -3\n",
       "-5 2 5 0 0 1 -1\n-4 2 6 0 0 1 -5\n", {-3, -2, 0, 1}, {{-3, -2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Loaded()->IngestSWCs({File("a.swc", c.first), File("b.swc", c.second)}, "P", kImportFrame));
    std::vector<double> ids;
    for (const auto& vertex : StoredVertices()) ids.push_back(vertex[0]);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(StoredEdges(), c.edges);
  }
}

TEST_F(SWCManagerImportTest, TheSWCImportRemovesTheProofreadingFileOnlyWhenItSucceeds) {
  // The proofreading file is named after the project and lies in the local application data, which
  // the fixture redirects, so the test does not touch the user's own folder.
  const boost::filesystem::path proofread = m_folders.LocalAppData() / SWCManager::ProofreadFileName("Cortex");
  boost::filesystem::create_directories(proofread.parent_path());
  NQ::FileHandle file = NQ::FileSystem::OpenFile(proofread, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  ASSERT_TRUE(file.Valid() && file.WriteString("{}"));
  // The handle is let go before the imports, so the test does not hold the file while the import
  // tries to remove it.
  file = NQ::FileHandle();
  EXPECT_EQ(SWCManager::ProofreadFileName("Cortex"), "Cortex_proofread.json");
  // The x of this sample is a letter, so the import fails and the proofreading data must remain,
  // as the skeleton it belongs to is still the stored one.
  EXPECT_FALSE(Loaded()->IngestSWCs({File("bad.swc", "1 1 x 0 0 1 -1\n")}, "Cortex", kImportFrame));
  EXPECT_TRUE(boost::filesystem::exists(proofread));
  EXPECT_TRUE(Loaded()->IngestSWCs({File("good.swc", "1 1 0 0 0 1 -1\n")}, "Cortex", kImportFrame));
  EXPECT_FALSE(boost::filesystem::exists(proofread));
}

TEST_F(SWCManagerImportTest, Vaa3DFilesMirrorYAndScaleByTheVoxelSize) {
  // Three different sizes, so that each axis shows its own scale, and a mean that is none of them
  // for the radius.
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 2.0f, 1.0f));
  // Mean voxel size 3.5 / 3; stored positions are voxels, read back times
  // the voxel size.
  ASSERT_TRUE(Loaded()->IngestSWCFromVaa3D(File("v.swc", "# Vaa3D\n1 2 4 8 3 3.5 -1\n2 2 4 2 3 0 1\r\n\n"),
                                           glm::vec3(10.0f, 20.0f, 4.0f), "P"));
  // For y, half the volume's 20 voxels is 10, and the file's 8 is 8 / 2 = 4 voxels, which mirrored
  // gives 10 - 4 = 6. Read back with the voxel size 2 it is 12.
  const auto vertices = StoredVertices();
  ASSERT_EQ(vertices.size(), 2u);
  // x: 4 / 0.5 - 5 = 3 voxels; y: 10 - 8 / 2 = 6 voxels; z: 3 - 2 = 1.
  EXPECT_EQ(vertices[0][1], 1.5);
  EXPECT_EQ(vertices[0][2], 12.0);
  EXPECT_EQ(vertices[0][3], 1.0);
  // The radius is scaled by the mean voxel size in both directions, 3.5 / (3.5 / 3) = 3 and back
  // to 3.5. The mean is not exact in binary, hence the comparison with a tolerance.
  EXPECT_FLOAT_EQ(static_cast<float>(vertices[0][4]), 3.5f);
  EXPECT_EQ(vertices[1][2], 18.0) << "y mirrored: 10 - 2 / 2 = 9 voxels";
  // The plain SWC import raises a radius of 0 to 1; this one keeps the 0.
  EXPECT_EQ(vertices[1][4], 0.0) << "no radius floor";
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));

  EXPECT_FALSE(
      Loaded()->IngestSWCFromVaa3D(File("w.swc", "1 2 4 8 3 3.5 -1\n2 2 4 2 3 1\n"), glm::vec3(10.0f), "P"));
  EXPECT_TRUE(m_log.Contains("w.swc cannot be imported: line 2")) << m_log.Text();
  EXPECT_EQ(StoredVertices().size(), 2u);
  EXPECT_FALSE(Loaded()->IngestSWCFromVaa3D(File("e.swc", "# only a header\n"), glm::vec3(10.0f), "P"));
  EXPECT_TRUE(m_log.Contains("e.swc cannot be imported: no samples")) << m_log.Text();
  EXPECT_EQ(StoredVertices().size(), 2u);
}

TEST_F(SWCManagerImportTest, AGraphIsStoredBesideTheSkeletonWithoutARadiusFloor) {
  // Unlike an SWC import, a graph is added to what is there, so vertex 9 has to appear in the
  // result next to 1 and 2.
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(9, 1, 0, 0, 0, 1.0f));
  SWCP::Graph graph;
  graph.vertices.emplace_back(1, 2, 1.0, 2.0, 3.0, 0.0f);
  graph.vertices.emplace_back(2, 2, 4.0, 2.0, 3.0, 2.0f);
  graph.edges.emplace_back(1, 2);
  // Measured from the bottom left corner of a volume of 10, a position loses 5 on each axis on its
  // way to the centre: (1, 2, 3) becomes (-4, -3, -2), and the x of 4 becomes -1.
  ProjectIO::CoordinateFrame corner(glm::vec3(1.0f), glm::vec3(10.0f));
  corner.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
  ASSERT_TRUE(Loaded()->IngestSWCGraph(graph, corner));
  EXPECT_EQ(StoredVertices(),
            (std::vector<std::vector<double>>{{1, -4, -3, -2, 0, 2}, {2, -1, -3, -2, 2, 2}, {9, 0, 0, 0, 1, 1}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));
}

TEST_F(SWCManagerImportTest, AGraphThatCannotBeStoredWholeIsRefusedAndAnEdgeToNothingLeftOut) {
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(9, 1, 0, 0, 0, 1.0f));
  // Builds a graph from ids and edges alone, with each vertex at x = its id. Nothing is checked
  // here, so duplicates, self links and unknown ends reach the import as they are.
  const auto graphOf = [](const std::vector<int64_t>& ids, const std::vector<std::pair<int64_t, int64_t>>& edges) {
    SWCP::Graph graph;
    for (int64_t id : ids) graph.vertices.emplace_back(id, 3, static_cast<double>(id), 0.0, 0.0, 1.0f);
    for (const auto& [parent, child] : edges) graph.edges.emplace_back(parent, child);
    return graph;
  };
  // The host's SWC parser reads "nan" and "inf"; a double past float range
  // is infinite once stored.
  const auto graphAt = [](double y, float radius) {
    SWCP::Graph graph;
    graph.vertices.emplace_back(1, 3, 0.0, 0.0, 0.0, 1.0f);
    graph.vertices.emplace_back(2, 3, 1.0, y, 0.0, radius);
    graph.edges.emplace_back(1, 2);
    return graph;
  };
  struct Case {
    const char* name;
    SWCP::Graph graph;
    const char* logged;
  };
  // These graphs never pass through a file, so the checks made while reading SWC text do not apply
  // and the import has to find the same faults itself. 1e300 is a finite double, but it is far
  // past the largest float.
  const Case cases[] = {
      {"an empty graph", SWCP::Graph(), "holds no vertices"},
      {"an id twice", graphOf({1, 2, 1}, {{1, 2}}), "holds the vertex 1 twice"},
      {"a vertex joined to itself", graphOf({1, 2}, {{1, 2}, {2, 2}}), "joins the vertex 2 to itself"},
      {"the vertex -1", graphOf({-1, 2}, {{-1, 2}}), "holds the vertex -1, which the tools take for no vertex"},
      {"a position that is no number", graphAt(std::nan(""), 1.0f), "vertex 2 lies at (1, nan, 0)"},
      {"a position past float range", graphAt(1e300, 1.0f), "vertex 2 lies at (1, 1e+300, 0)"},
      {"an infinite radius", graphAt(0.0, std::numeric_limits<float>::infinity()), "with the radius inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Loaded()->IngestSWCGraph(c.graph, kImportFrame));
    EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
    // Vertex 9 is there before and after each case. A partly stored graph would show up as a
    // vertex 1 or 2 beside it.
    EXPECT_EQ(StoredVertices(), (std::vector<std::vector<double>>{{9, 0, 0, 0, 1, 1}}));
    EXPECT_TRUE(StoredEdges().empty());
  }
  // Vertex 77 is in neither the graph nor the skeleton, so its edge is dropped with a message
  // while the rest is stored. Vertex 9 is not in the graph either, but the skeleton holds it, so
  // the edge from 9 to 1 stays.
  ASSERT_TRUE(Loaded()->IngestSWCGraph(graphOf({1, 2}, {{1, 2}, {2, 77}, {9, 1}}), kImportFrame));
  EXPECT_TRUE(m_log.Contains("edge 2-77 names a vertex that neither it nor the skeleton holds")) << m_log.Text();
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {9, 1}}));
}

TEST_F(SWCManagerImportTest, HocFilesAreStoredWithTheirSectionsAndLoadedAgain) {
  // A section record from an earlier import, for a vertex that the new file does not contain. The
  // import must leave it alone.
  m_db.PutExperimentRecord("sectionMapping::70-4", SWCP::SectionMapping{70, 4});
  // The connect line joins the start of sections[1] to the end of sections[0], which makes the
  // edge from vertex 1 to vertex 2. The fourth number of a point is its diameter, so 4, 8 and 2
  // are stored as the radii 2, 4 and 1.
  const std::string hoc =
      "sections[0] {\n  pt3dadd(1, 2, 3, 4)\n  pt3dadd(5, 6, 7, 8)\n}\n"
      "connect sections[1](0), sections[0](1)\nsections[1] {\n  pt3dadd(9, 10, 11, 2)\n}\n";
  // The same manager imports and answers the questions below, because this test also covers what
  // it holds in memory after an import.
  auto manager = Loaded();
  ASSERT_TRUE(manager->IngestHOCs({File("cell.hoc", hoc)}, "", kImportFrame));
  std::vector<int64_t> ids;
  for (const SWCP::Vertex& vertex : manager->GetGraph().vertices) ids.push_back(vertex.id);
  // Ids are given from 0 in the order of the points across sections: two for sections[0], then
  // vertex 2 for sections[1].
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 2})) << "the manager holds what it stored";
  EXPECT_EQ(manager->GetComponentCount(), 1);
  EXPECT_EQ(manager->GetSectionOf(2), 1);
  EXPECT_EQ(manager->GetSectionOf(70), 4) << "earlier section records stay";
  EXPECT_EQ(StoredVertices(),
            (std::vector<std::vector<double>>{{0, 1, 2, 3, 2, 0}, {1, 5, 6, 7, 4, 0}, {2, 9, 10, 11, 1, 0}}));
  EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 2}}));

  // 1e99 is a valid double but lies past the float range. The file is refused and the three
  // vertices of the good one remain.
  EXPECT_FALSE(
      manager->IngestHOCs({File("bad.hoc", "sections[0] {\n  pt3dadd(1e99, 2, 3, 4)\n}\n")}, "", kImportFrame));
  EXPECT_EQ(StoredVertices().size(), 3u);
  EXPECT_FALSE(manager->IngestHOCs({}, "", kImportFrame));
  EXPECT_TRUE(m_log.Contains("No hoc file was given to import; the stored skeleton is left as it was")) << m_log.Text();
  EXPECT_EQ(StoredVertices().size(), 3u);
  // Empty text, hoc code that gives no points and bytes that are no hoc at all end alike: the
  // import reports that there are no points and stores nothing.
  for (const char* text : {"", "create soma\nsoma { nseg = 1 }\n", "\x89\x01\xff garbage\n"}) {
    EXPECT_FALSE(manager->IngestHOCs({File("empty.hoc", text)}, "", kImportFrame));
    EXPECT_TRUE(m_log.Contains("empty.hoc holds no section with points")) << m_log.Text();
    EXPECT_EQ(StoredVertices().size(), 3u);
  }
}

TEST_F(SWCManagerImportTest, MouseLightNeuronsReplaceTheSkeletonInMemoryOnly) {
  // The dendrite stands before the axon, and both number their samples from 1, so the ids below
  // show in which order the arrays are read. The third axon sample writes its numbers as strings
  // and with exponents.
  const std::string neuron = R"({"neurons": [{
      "soma": {"x": 5900, "y": 4000, "z": 6800},
      "dendrite": [{"sampleNumber": 1, "parentNumber": -1, "structureIdentifier": 3, "x": 5901, "y": 4000, "z": 6800},
                   {"sampleNumber": 2, "parentNumber": 1, "structureIdentifier": 3, "x": 5902, "y": 4000, "z": 6800}],
      "axon": [{"sampleNumber": 1, "parentNumber": -1, "structureIdentifier": 2, "x": 5900, "y": 4001, "z": 6800},
               {"sampleNumber": 2, "parentNumber": 1, "structureIdentifier": 2, "x": 5900, "y": 4002, "z": 6800},
               {"sampleNumber": "3", "parentNumber": "2", "structureIdentifier": "2", "x": "5900", "y": "4.003e3",
                "z": 6.8E+3}]}]})";
  auto manager = Loaded();
  ASSERT_TRUE(manager->ImportDragAndDroppedMouseLightJSON(File("neuron.json", neuron)));
  const SWCP::Graph graph = manager->GetGraph();
  std::vector<std::pair<int64_t, float>> vertices;
  for (const SWCP::Vertex& vertex : graph.vertices) vertices.emplace_back(vertex.id, vertex.radius);
  // The axon is read first and keeps 1 to 3, and the dendrite's 1 and 2 become 4 and 5. The radius
  // depends on the kind of sample: 10 for the axon, 14 for the dendrite and 22 for the soma, which
  // is the vertex with id 8 and type 1.
  EXPECT_EQ(vertices, (std::vector<std::pair<int64_t, float>>{{1, 10}, {2, 10}, {3, 10}, {4, 14}, {5, 14}, {8, 22}}));
  // Positions come out relative to (5900, 4000, 6800) here, so the y of "4.003e3" is 3 and the
  // other two are 0.
  EXPECT_EQ(std::vector<double>({graph.vertices[2].x, graph.vertices[2].y, graph.vertices[2].z}),
            (std::vector<double>{0.0, 3.0, 0.0}))
      << "numbers written as strings or with exponents read as those numbers";
  EXPECT_EQ(graph.vertices[2].type, 2);
  EXPECT_EQ(graph.vertices[3].x, 1.0);
  EXPECT_EQ(graph.vertices[5].type, 1);
  // The axon, the dendrite and the soma are three components: the import adds no edge that joins
  // the trees to the soma.
  EXPECT_EQ(manager->GetComponentCount(), 3);
  EXPECT_TRUE(StoredVertices().empty()) << "nothing is stored";

  struct Case {
    const char* name;
    std::string path;
    const char* told;
  };
  // The cases cover both kinds of failure: a file that parses but has no sample, and one that
  // cannot be parsed or opened at all.
  const Case cases[] = {
      {"a file without neurons", File("empty.json", R"({"other": 1})"), "holds no neuron samples"},
      {"neurons without samples", File("bare.json", R"({"neurons": [{"name": "n"}]})"), "holds no neuron samples"},
      {"text that is not JSON", File("broken.json", "{neurons"), "broken.json"},
      {"arrays nested deeper than the parser goes",
       File("deep.json", "{\"neurons\": " + std::string(100000, '[') + std::string(100000, ']') + "}"),
       "deep.json is not JSON"},
      {"a file that cannot be opened", (m_files / "missing.json").string(), "missing.json"},
  };
  // A file that yields no sample, and one the reader refuses, leave the
  // neurons there, with a line saying why.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good neuron is imported again before each case, so a case that did damage the skeleton
    // could not make the next one fail as well.
    ASSERT_TRUE(manager->ImportDragAndDroppedMouseLightJSON(File("neuron.json", neuron)));
    testing_support::LogCapture log;
    EXPECT_FALSE(manager->ImportDragAndDroppedMouseLightJSON(c.path));
    EXPECT_TRUE(log.Contains(c.told)) << log.Text();
    // All six vertices and three components of the good neuron must remain, so the new file has to
    // be read completely before the old skeleton is given up.
    EXPECT_EQ(manager->GetGraph().vertices.size(), 6u);
    EXPECT_EQ(manager->GetComponentCount(), 3);
  }
}

// Each axon and dendrite array is a tree checked as an SWC file is, then
// shifted past the ids read before it (and past -1): numbers that repeat,
// name no sample or would meet another array's give no vertex -1 and no
// edge into another array; what cannot be mapped refuses the file, naming
// it, the array, the line and the sample.
TEST_F(SWCManagerImportTest, MouseLightIdsAreMappedApartOrTheFileIsRefused) {
  // A neuron of one axon and one dendrite, one sample a line from line 3
  // (the axon's first sample) on.
  const auto neuron = [](const std::string& axon, const std::string& dendrite) {
    return "{\"neurons\": [{\n\"axon\": [\n" + axon + "],\n\"dendrite\": [\n" + dendrite + "]}]}";
  };
  // Number and parent are pasted in as text, so a case can give a string, null or 1e300 where an
  // integer belongs.
  const auto sample = [](const std::string& number, const std::string& parent) {
    return "{\"sampleNumber\": " + number + ", \"parentNumber\": " + parent +
           ", \"x\": 5900, \"y\": 4000, \"z\": 6800}";
  };
  // A chain of three whose second sample is at `position` ("x": ...).
  const auto placed = [](const std::string& position) {
    return "{\"sampleNumber\": 1, \"parentNumber\": -1, \"x\": 5900, \"y\": 4000, \"z\": 6800},\n"
           "{\"sampleNumber\": 2, \"parentNumber\": 1, " + position + "},\n"
           "{\"sampleNumber\": 3, \"parentNumber\": 2, \"x\": 5900, \"y\": 4000, \"z\": 6800}\n";
  };
  // Joins the samples with a comma and a line break, which keeps one sample on each line.
  const auto samples = [&](std::vector<std::pair<std::string, std::string>> numbers) {
    std::string text;
    for (const auto& [number, parent] : numbers) text += (text.empty() ? "" : ",\n") + sample(number, parent);
    return text + "\n";
  };
  // The shared good array of samples 1, 2 and 3. As an axon it keeps its numbers, and as a
  // dendrite it is moved behind the axon.
  const std::string chain = samples({{"1", "-1"}, {"2", "1"}, {"3", "2"}});
  using Edges = testing_support::SWCEdgeIds;
  struct Case {
    const char* name;
    std::string text;
    std::vector<int64_t> ids;
    Edges edges;
    const char* logged;
  };
  // A case with ids is accepted and one without is refused. For the sparse numbers, the axon ends
  // at 9, so the dendrite's 1 and 6 move by 9 to 10 and 15; the negative ones, -4 and -3, move by
  // 8 to 4 and 5. A parent that the array lacks only makes a root. The value 1e300 is read but
  // fits no float, while -1e999 is already refused by the JSON parser, which is why its message
  // differs. An axon that is null counts as absent.
  const Case cases[] = {
      {"a writer's neuron", neuron(chain, samples({{"1", "-1"}, {"2", "1"}})), {1, 2, 3, 4, 5},
       {{1, 2}, {2, 3}, {4, 5}}, ""},
      {"sparse numbers that the count alone would shift onto the axon's",
       neuron(samples({{"1", "-1"}, {"5", "1"}, {"9", "5"}}), samples({{"1", "-1"}, {"6", "1"}})), {1, 5, 9, 10, 15},
       {{1, 5}, {5, 9}, {10, 15}}, ""},
      {"negative numbers that the count alone would shift onto -1",
       neuron(chain, samples({{"-4", "-1"}, {"-3", "-4"}})), {1, 2, 3, 4, 5}, {{1, 2}, {2, 3}, {4, 5}}, ""},
      {"a parent the array lacks", neuron(chain, samples({{"1", "-1"}, {"2", "0"}})), {1, 2, 3, 4, 5},
       {{1, 2}, {2, 3}}, "dendrite of neuron 1: line 9: sample 2 names the parent 0"},
      {"the sample number -1", neuron(samples({{"1", "-1"}, {"-1", "1"}}), chain), {}, {},
       "neuron.json cannot be imported: the axon of neuron 1: line 4: sample -1: -1 is the parent of a root"},
      {"a repeated sample number", neuron(chain, samples({{"1", "-1"}, {"2", "1"}, {"2", "1"}})), {}, {},
       "the dendrite of neuron 1: line 10: sample 2 repeats the id of line 9"},
      {"a sample that is its own parent", neuron(samples({{"1", "-1"}, {"2", "2"}}), chain), {}, {},
       "line 4: sample 2 is its own parent"},
      {"a cycle", neuron(samples({{"1", "2"}, {"2", "1"}}), chain), {}, {}, "line 3: sample 1 is its own ancestor"},
      {"a sample number that is no integer", neuron(samples({{"1", "-1"}, {"2.5", "1"}}), chain), {}, {},
       "the axon of neuron 1: line 4: the sampleNumber of the sample is not an integer"},
      {"a sample number past any id", neuron(samples({{"1", "-1"}, {"1e300", "1"}}), chain), {}, {},
       "line 4: the sampleNumber of the sample is not an integer"},
      {"a parent number that is missing", neuron(samples({{"1", "-1"}, {"2", "null"}}), chain), {}, {},
       "line 4: the parentNumber of the sample is not an integer"},
      {"numbers written as strings", neuron(samples({{"\"1\"", "\"-1\""}, {"\"2\"", "\"1\""}}), chain),
       {1, 2, 3, 4, 5}, {{1, 2}, {3, 4}, {4, 5}}, ""},
      {"a sample number in a string that is no integer", neuron(samples({{"1", "-1"}, {"\"2x\"", "1"}}), chain), {},
       {}, "the axon of neuron 1: line 4: the sampleNumber of the sample is not an integer"},
      {"a position that is no number", neuron(placed(R"("x": "far", "y": 4000, "z": 6800)"), chain), {}, {},
       "the axon of neuron 1: line 4: sample 2: its x, y and z are not three finite numbers"},
      {"a position that is missing", neuron(placed(R"("x": 5900, "z": 6800)"), chain), {}, {},
       "line 4: sample 2: its x, y and z are not three finite numbers"},
      {"a position past any float", neuron(placed(R"("x": 5900, "y": 4000, "z": 1e300)"), chain), {}, {},
       "line 4: sample 2: its x, y and z are not three finite numbers"},
      {"a position past any double", neuron(placed(R"("x": -1e999, "y": 4000, "z": 6800)"), chain), {}, {},
       "neuron.json is not JSON: * Line 4"},
      {"an axon that is no array", "{\"neurons\": [{\"dendrite\": [\n" + chain + "],\n\"axon\": {\"x\": 1}}]}", {}, {},
       "the axon of neuron 1: line 6: it is not an array of samples"},
      {"a neuron that is no object", "{\"neurons\": [{\"axon\": [\n" + chain + "]},\n7]}", {}, {},
       "line 6: neuron 2 is not an object"},
      {"an axon that is null", "{\"neurons\": [{\"dendrite\": [\n" + chain + "],\n\"axon\": null}]}", {1, 2, 3},
       {{1, 2}, {2, 3}}, ""},
      {"a soma without a position", "{\"neurons\": [{\"axon\": [\n" + chain + "],\n\"soma\": {\"allenId\": 5}}]}", {},
       {}, "the soma of neuron 1: line 6: its x, y and z are not three finite numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogCapture log;
    // Each case gets a manager of its own, so after a refusal the graph must be empty and not hold
    // the neuron of the case before.
    auto manager = Loaded();
    // The list of expected ids also tells the expected answer: it is empty exactly for the files
    // that must be refused.
    EXPECT_EQ(manager->ImportDragAndDroppedMouseLightJSON(File("neuron.json", c.text)), !c.ids.empty());
    const SWCP::Graph graph = manager->GetGraph();
    EXPECT_EQ(testing_support::SWCVertexIds(graph), c.ids);
    EXPECT_EQ(testing_support::SWCEdgeIdsOf(graph), c.edges);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

TEST_F(SWCManagerImportTest, VoltageTracesAreReadPerItemAndTimeStep) {
  const boost::filesystem::path folder = m_files / "voltages";
  boost::filesystem::create_directories(folder);
  // The file name is the item's number and each line is one time step. Item 3 has three steps and
  // item 1 only two, so the last step holds item 3 alone and gets no filler value for item 1.
  m_files.WriteFile("voltages/3.txt", "-70.5\n-65\n-60\n");
  m_files.WriteFile("voltages/1.txt", "-80\n-75.25\n");
  ConfigManager::SetStringVariable("voltageDataFolder", folder.string());
  // No database is given to this manager; the voltage import needs only the folder from the
  // settings.
  SWCManager manager;
  EXPECT_FALSE(manager.GetVoltagesLoaded());
  manager.ImportVoltageData();
  EXPECT_TRUE(manager.GetVoltagesLoaded());
  EXPECT_EQ(manager.GetVoltages(), (std::vector<std::map<int32_t, float>>{
                                       {{1, -80.0f}, {3, -70.5f}}, {{1, -75.25f}, {3, -65.0f}}, {{3, -60.0f}}}));
  // Both limits are taken over all items and steps: -80 comes from item 1 and -60 from item 3.
  EXPECT_EQ(manager.GetVoltageMin(), -80.0f);
  EXPECT_EQ(manager.GetVoltageMax(), -60.0f) << "all-negative traces set the maximum";

  // The files 1 and 3 are still good, but one bad line in file 2 refuses the folder as a whole.
  // The new manager has no earlier traces to fall back on, so it reports none as loaded.
  m_files.WriteFile("voltages/2.txt", "-1\nnoise\n");
  SWCManager damaged;
  damaged.ImportVoltageData();
  EXPECT_FALSE(damaged.GetVoltagesLoaded());
  EXPECT_TRUE(m_log.Contains("2.txt cannot be read: line 2")) << m_log.Text();
  // A folder that does not exist is told apart from a bad file by its message.
  ConfigManager::SetStringVariable("voltageDataFolder", (m_files / "none").string());
  damaged.ImportVoltageData();
  EXPECT_TRUE(m_log.Contains("cannot be listed"));
}

// A recording program's export, one value a line, reads whatever its line
// ends and blanks; a line holding anything else (a second column, a cut or
// damaged number, nan or inf) refuses the folder, naming the file and line,
// and the traces read before stay as they were.
TEST_F(SWCManagerImportTest, AVoltageLineThatIsNotOneFiniteNumberKeepsTheTracesReadBefore) {
  const boost::filesystem::path folder = m_files / "voltages";
  boost::filesystem::create_directories(folder);
  ConfigManager::SetStringVariable("voltageDataFolder", folder.string());
  // The first line ends in CR LF and the second has a blank in front and a tab behind. Both must
  // read as single numbers, which shows that the refusals below are not caused by blanks or line
  // ends.
  m_files.WriteFile("voltages/1.txt", "-70\r\n -65.5\t\r\n");
  SWCManager manager;
  manager.ImportVoltageData();
  ASSERT_TRUE(manager.GetVoltagesLoaded());
  const std::vector<std::map<int32_t, float>> read{{{1, -70.0f}}, {{1, -65.5f}}};
  ASSERT_EQ(manager.GetVoltages(), read);

  // A parser that stops at the first odd character would take -64.5 from "-64.5xyz" and 0 from
  // "0,-65", so a line must be used up completely. 1e39 is written like a number but exceeds the
  // largest float, about 3.4e38, and is treated like inf.
  const std::pair<const char*, const char*> damaged[] = {
      {"-65\n-64.5xyz\n", "2.txt cannot be read: line 2 is not a number"},
      {"0\t-65\n", "2.txt cannot be read: line 1 is not a number"},
      {"0,-65\n", "2.txt cannot be read: line 1 is not a number"},
      {"-65\r\nnan\r\n", "2.txt cannot be read: line 2 is not a number"},
      {"-65\ninf\n", "2.txt cannot be read: line 2 is not a number"},
      {"-65\n1e39\n", "2.txt cannot be read: line 2 is not a number"},
  };
  // 1.txt stays good throughout and only 2.txt changes. The same manager is used for all cases, so
  // values, limits and the loaded flag must each survive a failed read.
  for (const auto& [text, told] : damaged) {
    SCOPED_TRACE(text);
    m_files.WriteFile("voltages/2.txt", text);
    testing_support::LogCapture log;
    manager.ImportVoltageData();
    EXPECT_TRUE(log.Contains(told)) << log.Text();
    EXPECT_TRUE(manager.GetVoltagesLoaded());
    EXPECT_EQ(manager.GetVoltages(), read);
    // The limits are checked apart from the traces, because updating them while reading would let
    // the -64.5 or 0 of a refused file slip in.
    EXPECT_EQ(manager.GetVoltageMin(), -70.0f);
    EXPECT_EQ(manager.GetVoltageMax(), -65.5f);
  }
  // Read again, a folder gives its own traces only.
  boost::filesystem::remove(folder / "1.txt");
  m_files.WriteFile("voltages/2.txt", "5\n");
  manager.ImportVoltageData();
  EXPECT_EQ(manager.GetVoltages(), (std::vector<std::map<int32_t, float>>{{{2, 5.0f}}}));
}

TEST_F(SWCManagerImportTest, TheVoltageFolderDefaultsToTheDocuments) {
  // The documents folder is the redirected one, so the test neither reads nor writes the user's
  // own files.
  const boost::filesystem::path folder = m_folders.Documents() / "voltages";
  boost::filesystem::create_directories(folder);
  NQ::FileHandle file = NQ::FileSystem::OpenFile(folder / "5.txt", NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  ASSERT_TRUE(file.Valid() && file.WriteString("1.5\n"));
  // The handle is let go before the import opens the same file, so that the line written above is
  // there to be read.
  file = NQ::FileHandle();
  // With no folder set, the import has to look into "voltages" under the documents. The single
  // value comes back under item 5, the number in the file name.
  ConfigManager::SetStringVariable("voltageDataFolder", "");
  SWCManager manager;
  manager.ImportVoltageData();
  EXPECT_EQ(manager.GetVoltages(), (std::vector<std::map<int32_t, float>>{{{5, 1.5f}}}));
}

}  // namespace
