// The SWC writer: parents from the edges with re-hung chains, loops, the
// line format, and a round trip through the reader.
#include "swcmanager/swcgenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "swcmanager/swcparser.h"

namespace {

using SWCP::Edge;
using SWCP::Generator;
using SWCP::Graph;
using SWCP::Vertex;

// Samples 1 to 3 are identical apart from their ids, so differences in the written text come from
// the edges alone.
Graph ThreeSampleGraph(std::vector<Edge> edges) {
  Graph graph;
  for (int64_t id = 1; id <= 3; ++id) graph.vertices.emplace_back(id, 3, 0.0, 0.0, 0.0, 1.0f);
  graph.edges = std::move(edges);
  return graph;
}

TEST(SWCGeneratorTest, ASecondEdgeIntoAChildReHangsTheOtherParentUnderIt) {
  Generator generator;
  std::string text;
  // Vertex 2 already has parent 1 when the edge from 3 to 2 arrives, and an SWC line holds one
  // parent. The edge is turned round instead: 3 is written with parent 2, and no connection is
  // lost.
  EXPECT_TRUE(generator.Write(text, ThreeSampleGraph({{1, 2}, {3, 2}})));
  EXPECT_EQ(text, " 1 3 0 0 0 1 -1\n 2 3 0 0 0 1 1\n 3 3 0 0 0 1 2\n");
  EXPECT_EQ(generator.GetErrorMessage(), "");
}

TEST(SWCGeneratorTest, ALoopIsReportedAndTheTextStillWritten) {
  Generator generator;
  std::string text;
  // The edge from 3 back to 2 closes a loop. Write still returns true, so a caller has to look at
  // the error message to learn about it.
  EXPECT_TRUE(generator.Write(text, ThreeSampleGraph({{1, 2}, {2, 3}, {3, 2}})));
  EXPECT_EQ(generator.GetErrorMessage(), "Loop detected!\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(SWCGeneratorTest, LinesFollowTheFixedFormatAfterTheComments) {
  Graph graph;
  // An empty meta text still gives a line, a bare #. The texts are written right behind the #, so
  // the space in the first line comes from the text itself.
  graph.meta = {" made by hand", ""};
  graph.vertices.emplace_back(-7, -2, 0.1, 1e20, -3.25, 0.3f);
  graph.vertices.emplace_back(9, 1, 1.0 / 3.0, 2.0, 3.0, 1.0f / 3.0f);
  graph.edges.emplace_back(-7, 9);
  // An edge into no vertex writes no line.
  graph.edges.emplace_back(9, 100);
  Generator generator;
  std::string text;
  generator.Write(text, graph);
  // Coordinates are written with up to 15 significant digits and the radius, a float, with up to
  // 7, as the two thirds show. Negative ids and types pass through unchanged, and a sample without
  // a parent gets -1.
  EXPECT_EQ(text,
            "# made by hand\n#\n"
            " -7 -2 0.1 1e+20 -3.25 0.3 -1\n"
            " 9 1 0.333333333333333 2 3 0.3333333 -7\n");
}

// A host's header of several lines in one meta text: its later lines were
// written as sample lines, and the file did not read back.
TEST(SWCGeneratorTest, AMetaTextOfSeveralLinesIsACommentLineEach) {
  Graph graph = ThreeSampleGraph({{1, 2}, {2, 3}});
  // The text mixes the line ends \n, \r\n and a lone \r, and one of its lines looks exactly like a
  // sample. Each piece needs its own # or the reader would take that line for a sample.
  graph.meta = {"source: tracer\nscale: 1 1 1\r\n3 3 0 0 0 1 -1\rend"};
  Generator generator;
  std::string text;
  generator.Write(text, graph);
  // Cuts the text where the first sample line starts. The + 1 keeps the line end of the last
  // comment, so the whole comment block is compared.
  EXPECT_EQ(text.substr(0, text.find("\n 1 ") + 1), "#source: tracer\n#scale: 1 1 1\n#3 3 0 0 0 1 -1\n#end\n");
  Graph read;
  SWCP::Parser parser;
  ASSERT_TRUE(parser.ReadSWC(text.c_str(), read)) << parser.GetErrorMessage();
  // Three vertices, not four: the sample-like comment line was read back as meta text.
  EXPECT_EQ(read.vertices.size(), 3u);
  EXPECT_EQ(read.meta, (std::vector<std::string>{"source: tracer", "scale: 1 1 1", "3 3 0 0 0 1 -1", "end"}));
}

TEST(SWCGeneratorTest, WrittenFilesReadBackToTheSameGraph) {
  Graph graph = ThreeSampleGraph({{1, 2}, {2, 3}});
  // 12.5 is exact in binary and short in decimal, so it can be compared for equality after the
  // round trip.
  graph.vertices[2].x = 12.5;
  // The reader fills in the roots it finds; naming vertex 1 here gives the comparison below its
  // expected value.
  graph.rootIDs = {1};
  testing_support::TempFolder folder;
  const std::string path = (folder / "out.swc").string();
  Generator generator;
  ASSERT_TRUE(generator.WriteToFile(path.c_str(), graph));
  SWCP::Parser parser;
  Graph read;
  ASSERT_TRUE(parser.ReadSWCFromFile(path.c_str(), read));
  ASSERT_EQ(read.vertices.size(), 3u);
  EXPECT_EQ(read.vertices[2].x, 12.5);
  EXPECT_EQ(read.rootIDs, graph.rootIDs);
  ASSERT_EQ(read.edges.size(), 2u);
  EXPECT_EQ(read.edges[1].idParent, 2);
  EXPECT_EQ(read.edges[1].idChild, 3);
  EXPECT_FALSE(generator.WriteToFile("/proc/none/x.swc", graph));
  EXPECT_NE(generator.GetErrorMessage().find("Error: Can not open file: /proc/none/x.swc\n"), std::string::npos);
  // A file the disk cannot take whole leaves the one written before.
  const std::string earlier = folder.ReadFile("out.swc");
  {
    // From here to the closing brace, file access goes through a storage whose first write fails
    // with a full disk. The scope ends before the folder is read again, so the checks see the real
    // disk.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(generator.WriteToFile(path.c_str(), graph));
  }
  EXPECT_NE(generator.GetErrorMessage().find("Error: Can not write file: " + path + ": " + std::strerror(ENOSPC)),
            std::string::npos)
      << generator.GetErrorMessage();
  EXPECT_EQ(folder.ReadFile("out.swc"), earlier);
  // The single entry is out.swc: the failed write has left no partial or temporary file beside it.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// NEURON's SWC import (Debian's python3-neuron) reads what we write: the
// same number of points and, point by point, the same parent.
TEST(SWCGeneratorTest, NeuronReadsTheWrittenTreesWithOurParents) {
  // The ids have gaps, so ids and positions differ and a mix-up of the two would show. The tree is
  // 3 with children 7 and 40, 7 with children 8 and 20, and 20 with child 21; as positions the
  // parents are -1, 0, 1, 1, 3, 0.
  Graph branching;
  const int64_t ids[] = {3, 7, 8, 20, 21, 40};
  const int64_t parents[] = {-1, 3, 7, 7, 20, 3};
  for (size_t i = 0; i < 6; ++i) {
    branching.vertices.emplace_back(ids[i], i == 0 ? 1 : 3, static_cast<double>(i), 0.5 * i, -1.0, 0.75f);
    if (parents[i] != -1) branching.edges.emplace_back(parents[i], ids[i]);
  }
  // A chain whose last edge is given against the tree's direction and is
  // re-hung by the writer.
  Graph chain = ThreeSampleGraph({{1, 2}, {3, 2}});
  testing_support::TempFolder folder;
  for (const Graph* graph : {&branching, &chain}) {
    const std::string path = (folder / "peer.swc").string();
    Generator generator;
    ASSERT_TRUE(generator.WriteToFile(path.c_str(), *graph));
    std::string written;
    generator.Write(written, *graph);
    // The expected parents come from the written text read by our own parser, not from the input
    // graph. For the chain the two differ: the edge from 3 to 2 goes in, and 2 as the parent of 3
    // comes out.
    SWCP::Parser parser;
    Graph ours;
    ASSERT_TRUE(parser.ReadSWC(written.c_str(), ours));
    std::string expected = "points " + std::to_string(ours.vertices.size()) + "\n";
    for (const SWCP::Vertex& vertex : ours.vertices) {
      // NEURON answers with positions in the point list, so the parent's id is turned into its
      // index; -1 stays for a root.
      int64_t parentIndex = -1;
      for (const SWCP::Edge& edge : ours.edges) {
        if (edge.idChild != vertex.id) continue;
        for (size_t i = 0; i < ours.vertices.size(); ++i)
          if (ours.vertices[i].id == edge.idParent) parentIndex = static_cast<int64_t>(i);
      }
      expected += "parent " + std::to_string(parentIndex) + "\n";
    }
    // The script prints the same lines as the expected text, which makes one string comparison
    // enough. Error output is thrown away so that messages cannot mix with it; if the import
    // fails, the missing lines make the comparison fail.
    const std::string read = testing_support::Python3Output(
        "import sys\n"
        "from neuron import h\n"
        "h.load_file(\"import3d.hoc\")\n"
        "r = h.Import3d_SWC_read()\n"
        "r.quiet = 1\n"
        "r.input(sys.argv[1])\n"
        "print(\"points %d\" % int(r.id.size()))\n"
        "[print(\"parent %d\" % int(r.pix2ix(i))) for i in range(int(r.id.size()))]\n",
        path + " 2>/dev/null");
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
