// The skeleton's exports: one SWC or CSV file per component, numbered
// depth-first, in the caller's frame; the positions and adjacency tables;
// and the files NEURON's own SWC reader takes.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/metadatafixture.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "swcmanager/swcmanager.h"
#include "swcmanager/swcparser.h"
#include "swcmanager/swcstoredrecords.h"

namespace {

// With a voxel size of 1, voxel and physical units give the same numbers, and the default origin
// adds no shift, so a vertex stored at x = 4 is expected at 4 in the file. Tests of the frame
// itself build their own.
const ProjectIO::CoordinateFrame kSkeletonFrame(glm::vec3(1.0f), glm::vec3(10.0f));

// Each test stores records straight into the fixture's database, hands that database to a new
// manager, exports into a temporary folder and compares the text or the parsed samples. Records
// therefore have to be stored before Loaded() is called.
class SWCManagerExportTest : public testing::Test {
 protected:
  // These settings are reached through static calls rather than through the manager, so each test
  // begins by giving them known values. The type list is pairs of number and name split by
  // semicolons; the header test replaces it before it exports.
  void SetUp() override {
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:dend;4:apic");
  }
  // A vertex at x = its id, so rows show which vertex they are.
  void StoreVertex(int64_t id, int32_t type = 3) {
    testing_support::PutSWCVertex(m_db, SWCP::Vertex(id, type, static_cast<double>(id), 0, 0, 1.0f));
  }
  void StoreEdge(int64_t parent, int64_t child) { testing_support::PutSWCEdge(m_db, parent, child); }
  // The manager gets the database as the test has filled it so far. A test that stores more
  // vertices afterwards asks for another manager instead of reusing the first.
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>();
    manager->InjectDB(m_db);
    return manager;
  }
  // (x, parent number) of each sample of the SWC file, in file order.
  static std::vector<std::pair<double, int64_t>> Samples(const std::string& text) {
    // The file is read back with the project's own SWC parser, so a text it refuses fails here
    // with the parser's message rather than as a puzzling difference in the samples.
    SWCP::Graph graph;
    SWCP::Parser parser;
    EXPECT_TRUE(parser.ReadSWC(text.c_str(), graph)) << parser.GetErrorMessage();
    std::map<int64_t, int64_t> parents;
    // The parser reports links as separate edges. Keying them by child gives each sample its one
    // parent; a sample that is missing from the map is a root and is reported with -1, as SWC
    // writes it.
    for (const SWCP::Edge& edge : graph.edges) parents[edge.idChild] = edge.idParent;
    std::vector<std::pair<double, int64_t>> samples;
    for (size_t i = 0; i < graph.vertices.size(); ++i) {
      // Expected lists hold only x and parent, so this check is what ties a parent number to a
      // position in the list: parent 2 means the second entry.
      EXPECT_EQ(graph.vertices[i].id, static_cast<int64_t>(i + 1)) << "numbers follow the file order";
      const auto parent = parents.find(graph.vertices[i].id);
      samples.emplace_back(graph.vertices[i].x, parent == parents.end() ? -1 : parent->second);
    }
    return samples;
  }

  // Members are constructed in this order and destroyed in reverse. The database accessor comes
  // from m_fixture, so it has to stay declared after it.
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  testing_support::TempFolder m_out;
};

TEST_F(SWCManagerExportTest, EachComponentGetsAFileNamedAfterThePath) {
  // Two pairs without a link between them make two components. Numbering starts again in the
  // second file: the vertex at x = 4 has the stored parent 3, but is written with parent 1 because
  // 3 is the first sample there.
  for (int64_t id : {1, 2, 3, 4}) StoreVertex(id);
  StoreEdge(1, 2);
  StoreEdge(3, 4);
  auto manager = Loaded();
  ASSERT_TRUE(manager->DumpSWC(m_out / "cell.swc", kSkeletonFrame, "P"));
  EXPECT_EQ(Samples(m_out.ReadFile("cell00000.swc")), (std::vector<std::pair<double, int64_t>>{{1, -1}, {2, 1}}));
  EXPECT_EQ(Samples(m_out.ReadFile("cell00001.swc")), (std::vector<std::pair<double, int64_t>>{{3, -1}, {4, 1}}));
  EXPECT_FALSE(boost::filesystem::exists(m_out / "cell00002.swc"));

  // CSV files are named differently from SWC files: the first component takes the path as given
  // and the second gets " (1)" before the extension. There is no five-digit number.
  ASSERT_TRUE(manager->DumpCSV(m_out / "cell.csv", kSkeletonFrame));
  EXPECT_EQ(m_out.ReadFile("cell.csv"), "id,type,x,y,z,radius,parent_id\n1,3,1,0,0,1,-1\n2,3,2,0,0,1,1\n");
  EXPECT_EQ(m_out.ReadFile("cell (1).csv"), "id,type,x,y,z,radius,parent_id\n1,3,3,0,0,1,-1\n2,3,4,0,0,1,1\n");
}

// Only ".swc" or ".csv" is taken off a path; a folder gets files named
// after the project in it, whatever the export.
TEST_F(SWCManagerExportTest, APathWithoutTheExtensionOrAFolderNamesTheFilesToo) {
  // Vertex 3 has no edge, so the skeleton has two components and the SWC and CSV exports have two
  // files to name. The hoc export puts both trees into one file.
  for (int64_t id : {1, 2, 3}) StoreVertex(id);
  StoreEdge(1, 2);
  boost::filesystem::create_directories(m_out / "folder");
  boost::filesystem::create_directories(m_out / "slashed");
  auto manager = Loaded();
  // The path is kept as a plain string so that a case can end in a slash, and write hides which of
  // the three exports is called.
  struct Case {
    std::string out;
    std::function<bool(const std::string&)> write;
    std::vector<std::string> files;
  };
  const auto swc = [&](const std::string& out) { return manager->DumpSWC(out, kSkeletonFrame, "Cortex"); };
  const auto csv = [&](const std::string& out) { return manager->DumpCSV(out, kSkeletonFrame); };
  const auto hoc = [&](const std::string& out) { return manager->DumpHOC(out, kSkeletonFrame, "Cortex"); };
  const std::string root = m_out.Path().string() + "/";
  const Case cases[] = {
      {root + "traced", swc, {"traced00000.swc", "traced00001.swc"}},
      {root + "UPPER.SWC", swc, {"UPPER00000.swc", "UPPER00001.swc"}},
      {root + "folder", swc, {"folder/Cortex00000.swc", "folder/Cortex00001.swc"}},
      {root + "slashed/", swc, {"slashed/Cortex00000.swc", "slashed/Cortex00001.swc"}},
      {root + "slashed/", csv, {"slashed/skeleton.csv", "slashed/skeleton (1).csv"}},
      {root + "folder", hoc, {"folder/Cortex.hoc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ASSERT_TRUE(c.write(c.out));
    for (const std::string& file : c.files) EXPECT_TRUE(boost::filesystem::is_regular_file(m_out / file)) << file;
  }
  // A path without an extension has to keep all its letters; these are names that would appear if
  // the end of the path were cut off regardless of what it is.
  EXPECT_FALSE(boost::filesystem::exists(m_out / "tra00000.swc"));
  EXPECT_FALSE(boost::filesystem::exists(m_out / "slashe00000.swc"));
}

TEST_F(SWCManagerExportTest, NumbersFollowTheDepthFirstWalkFromTheFirstMember) {
  struct Case {
    const char* name;
    std::vector<int64_t> vertices;
    std::vector<std::pair<int64_t, int64_t>> edges;
    std::vector<std::pair<double, int64_t>> samples;
  };
  // In the last case the edges are 11 to 10 and 10 to 12. The walk starts at 10, so 12 and 11 both
  // get parent 1: the link to 11 is written against its stored direction, since a sample in the
  // file can only name one written before it. Here the stored child 12 comes before the stored
  // parent 11.
  const Case cases[] = {
      {"a chain from its root", {10, 11, 12}, {{10, 11}, {11, 12}}, {{10, -1}, {11, 1}, {12, 2}}},
      {"the first branch completely before the second",
       {1, 2, 3, 4, 5},
       {{1, 2}, {2, 3}, {1, 4}, {4, 5}},
       {{1, -1}, {2, 1}, {3, 2}, {4, 1}, {5, 4}}},
      // The smallest id, the first member, sits in the middle.
      {"a root in the middle of a chain", {10, 11, 12}, {{11, 10}, {10, 12}}, {{10, -1}, {12, 1}, {11, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids are shared between the cases, so vertices and edges left from the case before would join
    // the next walk and change its numbers.
    m_db.DeleteExperimentKeysWithPrefix("");
    for (int64_t id : c.vertices) StoreVertex(id);
    for (const auto& [parent, child] : c.edges) StoreEdge(parent, child);
    ASSERT_TRUE(Loaded()->DumpSWC(m_out / "walk.swc", kSkeletonFrame, "P"));
    EXPECT_EQ(Samples(m_out.ReadFile("walk00000.swc")), c.samples);
  }
}

TEST_F(SWCManagerExportTest, PositionsAndRadiiAreWrittenInTheCallersFrame) {
  // The mean of 0.5, 0.5 and 2 is 1, which keeps the radius at 1 in both units. The three axes are
  // unequal on purpose, so that a wrong scale on z shows: 2 voxels become 1, 1 and 4 in physical
  // units.
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
  // Stored in voxels: (2, 2, 2) is (1, 1, 4) in the skeleton frame, radius
  // 1 times the mean voxel size 1.
  testing_support::PutSWCVertex(m_db, SWCP::Vertex(0, 3, 2, 2, 2, 1.0f));
  struct Case {
    ProjectIO::CoordinateFrame::Origin origin;
    ProjectIO::CoordinateFrame::Units units;
    const char* row;
  };
  const Case cases[] = {
      {ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels, "1 3 2 2 2 1 -1"},
      {ProjectIO::CoordinateFrame::BottomLeft, ProjectIO::CoordinateFrame::Voxels, "1 3 7 7 7 1 -1"},
      {ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits, "1 3 1 1 4 1 -1"},
  };
  // One manager writes all three cases, so the frame must be applied during the export and must
  // not alter the loaded skeleton for the next case.
  auto manager = Loaded();
  for (const Case& c : cases) {
    // The frame repeats the voxel size stored above, so voxel output returns the stored 2.
    // Measured from the bottom left corner of a volume of 10 voxels, the same point is 2 + 10 / 2
    // = 7.
    ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(10.0f));
    frame.SetOrigin(c.origin);
    frame.SetUnits(c.units);
    ASSERT_TRUE(manager->DumpSWC(m_out / "frame.swc", frame, "P"));
    const std::string text = m_out.ReadFile("frame00000.swc");
    // The line breaks on both sides make this a match of the whole row, not of a part of a longer
    // one.
    EXPECT_NE(text.find(std::string("\n") + c.row + "\n"), std::string::npos) << text;
  }
}

TEST_F(SWCManagerExportTest, TheHeaderCarriesTheProjectAndTheWellFormedTypeNames) {
  // Of the five pieces between the semicolons, "broken" has no colon and two are empty; only soma
  // and dend may reach the header.
  ConfigManager::SetStringVariable("swcTypes", "1:soma;broken;;3:dend;");
  StoreVertex(1);
  ASSERT_TRUE(Loaded()->DumpSWC(m_out / "head.swc", kSkeletonFrame, "Hippocampus"));
  const std::string text = m_out.ReadFile("head00000.swc");
  // The last piece runs from the type names through the empty line into the first sample, so it
  // also fixes where the header ends and that nothing follows the mapping.
  for (const char* line : {"#|  Exported from Velquor:\n", "#|    Project = Hippocampus\n", "#|  Type mapping:\n#| \n",
                           "#|    1 = soma\n#|    3 = dend\n#|\n\n1 3 1 0 0 1 -1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_EQ(text.find("broken"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end in LF alone";
  // The time differs from run to run, so only the label and the first two digits of the year are
  // compared.
  EXPECT_NE(text.find("#|    Export Timestamp = 20"), std::string::npos);
}

TEST_F(SWCManagerExportTest, TheTablesAddOneToEveryIdAndAnEmptySkeletonWritesHeadersOnly) {
  // With no component there is nothing to number, so the SWC and CSV exports succeed without
  // creating a file. The two tables have a fixed name and are written with their header line
  // alone.
  auto empty = Loaded();
  EXPECT_TRUE(empty->DumpSWC(m_out / "none.swc", kSkeletonFrame, "P"));
  EXPECT_TRUE(empty->DumpCSV(m_out / "none.csv", kSkeletonFrame));
  EXPECT_FALSE(boost::filesystem::exists(m_out / "none00000.swc"));
  EXPECT_FALSE(boost::filesystem::exists(m_out / "none.csv"));
  ASSERT_TRUE(empty->DumpPositionsCSV(m_out / "positions.csv", kSkeletonFrame));
  ASSERT_TRUE(empty->DumpAdjListCSV(m_out / "adjacency.csv"));
  EXPECT_EQ(m_out.ReadFile("positions.csv"), "ID, X, Y, Z, Radius, Type\n");
  EXPECT_EQ(m_out.ReadFile("adjacency.csv"), "Node ID, Adjacent Node IDs\n");

  // Id 0 appears as 1 and id 7 as 8. Vertex 7 has no neighbour, so it has a row among the
  // positions but none in the adjacency table, while the single edge from 0 to 1 is listed from
  // both of its ends.
  StoreVertex(0, 2);
  StoreVertex(1, 3);
  StoreVertex(7, 1);
  StoreEdge(0, 1);
  auto manager = Loaded();
  ASSERT_TRUE(manager->DumpPositionsCSV(m_out / "positions.csv", kSkeletonFrame));
  ASSERT_TRUE(manager->DumpAdjListCSV(m_out / "adjacency.csv"));
  EXPECT_EQ(m_out.ReadFile("positions.csv"),
            "ID, X, Y, Z, Radius, Type\n1, 0.0000, 0.0000, 0.0000, 1.0000, 2\n"
            "2, 1.0000, 0.0000, 0.0000, 1.0000, 3\n8, 7.0000, 0.0000, 0.0000, 1.0000, 1\n");
  EXPECT_EQ(m_out.ReadFile("adjacency.csv"), "Node ID, Adjacent Node IDs\n1, 2\n2, 1\n");
}

// An SWC file may number its samples anywhere in 64 bits; one more than
// the largest overflowed.
TEST_F(SWCManagerExportTest, TheTablesAddOneToIdsAtBothEndsOfTheirRange) {
  // The smallest id plus one is -9223372036854775807. The largest plus one is 9223372036854775808,
  // which no int64_t can hold, so the sum has to be formed in some wider way before it is printed.
  constexpr int64_t kSmallest = std::numeric_limits<int64_t>::min();
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  for (int64_t id : {kSmallest, kLargest}) StoreVertex(id);
  StoreEdge(kSmallest, kLargest);
  auto manager = Loaded();
  ASSERT_TRUE(manager->DumpPositionsCSV(m_out / "positions.csv", kSkeletonFrame));
  ASSERT_TRUE(manager->DumpAdjListCSV(m_out / "adjacency.csv"));
  std::vector<std::string> ids;
  std::istringstream rows(m_out.ReadFile("positions.csv"));
  // Only the text before the first comma is kept, as the positions of these vertices are not of
  // interest here. The first entry is "ID", from the header line.
  for (std::string row; std::getline(rows, row);) ids.push_back(row.substr(0, row.find(',')));
  EXPECT_EQ(ids, (std::vector<std::string>{"ID", "-9223372036854775807", "9223372036854775808"}));
  EXPECT_EQ(m_out.ReadFile("adjacency.csv"), "Node ID, Adjacent Node IDs\n-9223372036854775807, 9223372036854775808\n"
                                             "9223372036854775808, -9223372036854775807\n");
}

TEST_F(SWCManagerExportTest, TheHocFileNumbersEachTreesPointsFromOneAsTheSWCFilesDo) {
  for (int64_t id : {1, 2, 3, 4, 5}) StoreVertex(id);
  StoreEdge(1, 2);
  StoreEdge(2, 3);
  StoreEdge(4, 5);
  // The last argument of pt3dadd is a diameter. Radius 1 in voxels gives 2, and x stays equal to
  // the id; in physical units, with voxels of size 2, both would be doubled. The SWC ID restarts
  // at 1 for the tree that begins at x = 4, and these lines end in CR LF, unlike those of the SWC
  // files.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  ProjectIO::CoordinateFrame voxels(glm::vec3(2.0f), glm::vec3(10.0f));
  voxels.SetUnits(ProjectIO::CoordinateFrame::Voxels);
  ASSERT_TRUE(Loaded()->DumpHOC(m_out / "cells.hoc", voxels, "P"));
  const std::string text = m_out.ReadFile("cells.hoc");
  for (const char* point : {"\tpt3dadd(1, 0, 0, 2) // SWC ID = 1\r\n\tpt3dadd(2, 0, 0, 2) // SWC ID = 2\r\n"
                            "\tpt3dadd(3, 0, 0, 2) // SWC ID = 3\r\n",
                            "\tpt3dadd(4, 0, 0, 2) // SWC ID = 1\r\n\tpt3dadd(5, 0, 0, 2) // SWC ID = 2\r\n"})
    EXPECT_NE(text.find(point), std::string::npos) << point << " in\n" << text;
}

// A missing folder and a full disk fail every export, each in one line
// that names the file and the reason.
TEST_F(SWCManagerExportTest, AFileThatCannotBeWrittenWholeFailsEveryExport) {
  StoreVertex(1);
  auto manager = Loaded();
  using Export = std::function<bool(const boost::filesystem::path&)>;
  // The exports take different arguments, so each is wrapped to take a path alone and the same two
  // failures can be run against all five.
  const std::vector<std::pair<const char*, Export>> exports = {
      {"swc", [&](const boost::filesystem::path& p) { return manager->DumpSWC(p, kSkeletonFrame, "P"); }},
      {"csv", [&](const boost::filesystem::path& p) { return manager->DumpCSV(p, kSkeletonFrame); }},
      {"positions", [&](const boost::filesystem::path& p) { return manager->DumpPositionsCSV(p, kSkeletonFrame); }},
      {"adjacency", [&](const boost::filesystem::path& p) { return manager->DumpAdjListCSV(p); }},
      {"hoc", [&](const boost::filesystem::path& p) { return manager->DumpHOC(p, kSkeletonFrame, "P"); }},
  };
  for (const auto& [what, dump] : exports) {
    SCOPED_TRACE(what);
    {
      // This capture ends with its block, so the message about the missing folder cannot satisfy
      // the check on the disk error further down.
      testing_support::LogCapture log;
      EXPECT_FALSE(dump(m_out / "missing" / "folder" / "x.swc"));
      EXPECT_TRUE(log.Contains("Error cannot write file: " + (m_out / "missing" / "folder").string())) << log.Text();
    }
    testing_support::LogCapture log;
    {
      // The faulty storage is in place only inside this block. It makes the first write fail with
      // ENOSPC, and the normal storage is back before the folder is examined.
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
      EXPECT_FALSE(dump(m_out / "full.swc"));
    }
    EXPECT_TRUE(log.Contains(std::strerror(ENOSPC))) << log.Text();
    // A refused export must not leave a partial file under the path it was given.
    EXPECT_FALSE(boost::filesystem::exists(m_out / "full.swc"));
  }
}

// NEURON's own SWC reader (Debian's python3-neuron) takes every exported
// file with our point count and parents.
TEST_F(SWCManagerExportTest, NeuronsSWCReaderReadsTheExportedFiles) {
  // Vertex 1 is the soma, yet it is stored as a child of 2. The walk still starts at 1, so 2 gets
  // parent 1, 3 gets 2, 4 gets 3 and 5 gets 2, which is the "-1 1 2 3 2" expected below. Vertex 6
  // stands alone and makes the second file.
  for (int64_t id : {1, 2, 3, 4, 5, 6}) StoreVertex(id, id == 1 ? 1 : 3);
  StoreEdge(2, 1);
  StoreEdge(2, 3);
  StoreEdge(3, 4);
  StoreEdge(2, 5);
  ASSERT_TRUE(Loaded()->DumpSWC(m_out / "neuron.swc", kSkeletonFrame, "P"));
  // import3d.hoc defines the reader, and its pid vector holds one parent number per point.
  // Printing it in order shows the point count and the links in one line.
  const std::string script =
      "import sys\n"
      "from neuron import h\n"
      "h.load_file(\"import3d.hoc\")\n"
      "r = h.Import3d_SWC_read()\n"
      "r.input(sys.argv[1])\n"
      "print(\" \".join(str(int(r.pid.x[i])) for i in range(int(r.pid.size()))))\n";
  const struct {
    const char* file;
    const char* parents;
  } expected[] = {{"neuron00000.swc", "-1 1 2 3 2\n"}, {"neuron00001.swc", "-1\n"}};
  for (const auto& file : expected) {
    // The script's error stream is discarded through the shell, so that only the line it prints is
    // compared.
    const std::string output = testing_support::Python3Output(script, (m_out / file.file).string() + " 2>/dev/null");
    EXPECT_EQ(output, file.parents) << file.file;
  }
}

}  // namespace
