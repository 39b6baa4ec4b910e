// The SWC reader: number syntax, line breaks, comments, the report of each
// missing field with its line, and reports that accumulate.
#include "swcmanager/swcparser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/tempfolder.h"

namespace {

using SWCP::Graph;
using SWCP::Parser;

// With base zero a leading 0 means octal and 0x means hexadecimal, so 010 is 8 and 0x10 is 16. The
// second sample names its parent in decimal as 8 and still meets the first, which shows that ids
// are compared as numbers and not as text. The parent -1 gives a root and no edge, hence one edge
// for two samples.
TEST(SWCParserTest, IdsReadInCBaseZeroSyntax) {
  Parser parser;
  Graph graph;
  ASSERT_TRUE(parser.ReadSWC("010 1 0 0 0 1 -1\n0x10 1 0 0 0 1 8\n", graph));
  ASSERT_EQ(graph.vertices.size(), 2u);
  EXPECT_EQ(graph.vertices[0].id, 8);
  EXPECT_EQ(graph.vertices[1].id, 16);
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].idParent, 8);
  EXPECT_EQ(graph.edges[0].idChild, 16);
  EXPECT_EQ(graph.rootIDs, std::vector<int64_t>{8});
}

// The C library's other forms read as they do there.
TEST(SWCParserTest, SignsHexadecimalRealsAndExponentsRead) {
  Parser parser;
  Graph graph;
  // One sample in the order id, type, x, y, z, radius, parent. 0x1p3 is 1 times 2 to the power 3,
  // so x is 8; -0.5e1 is -5; and the parent -0x2 is -2.
  ASSERT_TRUE(parser.ReadSWC("+3 -2 0x1p3 -0.5e1 1e-3 .5 -0x2\n", graph)) << parser.GetErrorMessage();
  ASSERT_EQ(graph.vertices.size(), 1u);
  const SWCP::Vertex& v = graph.vertices[0];
  EXPECT_EQ(v.id, 3);
  EXPECT_EQ(v.type, -2);
  EXPECT_EQ(v.x, 8.0);
  EXPECT_EQ(v.y, -5.0);
  EXPECT_EQ(v.z, 0.001);
  EXPECT_EQ(v.radius, 0.5f);
  ASSERT_EQ(graph.edges.size(), 1u);
  // A negative parent other than -1 is kept as an ordinary parent id and gives an edge.
  EXPECT_EQ(graph.edges[0].idParent, -2);
}

TEST(SWCParserTest, ASampleWithATrailingCommentGivesAnEdgeAndMeta) {
  Parser parser;
  Graph graph;
  // Parent 1 does not occur in this text, yet the edge 1 to 2 is expected: the reader does not
  // check that a parent exists. The sample also has no line break after it, and the comment text
  // keeps the space that follows the #.
  ASSERT_TRUE(parser.ReadSWC("2 3 1.5 2.5 3.5 0.25 1  # tip", graph));
  ASSERT_EQ(graph.vertices.size(), 1u);
  const SWCP::Vertex& v = graph.vertices[0];
  EXPECT_EQ(v.id, 2);
  EXPECT_EQ(v.type, 3);
  EXPECT_EQ(v.x, 1.5);
  EXPECT_EQ(v.y, 2.5);
  EXPECT_EQ(v.z, 3.5);
  EXPECT_EQ(v.radius, 0.25f);
  EXPECT_FALSE(v.visited);
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].idParent, 1);
  EXPECT_EQ(graph.edges[0].idChild, 2);
  EXPECT_EQ(graph.meta, std::vector<std::string>{" tip"});
  EXPECT_TRUE(graph.rootIDs.empty());
}

TEST(SWCParserTest, EveryLineBreakGivesTheSameGraph) {
  for (const char* lineBreak : {"\r\n", "\r", "\n", ""}) {
    // The comment line ends in \r\n in each round; only what follows the sample varies.
    const std::string text = std::string("# a\r\n1 1 0 0 0 1 -1") + lineBreak;
    Parser parser;
    Graph graph;
    ASSERT_TRUE(parser.ReadSWC(text.c_str(), graph)) << parser.GetErrorMessage();
    EXPECT_EQ(graph.vertices.size(), 1u);
    EXPECT_EQ(graph.rootIDs.size(), 1u);
    EXPECT_EQ(graph.meta, std::vector<std::string>{" a"});
  }
}

TEST(SWCParserTest, EmptyAndCommentOnlyTextsReadAsEmptyGraphs) {
  Parser parser;
  Graph graph;
  EXPECT_TRUE(parser.ReadSWC("", graph));
  EXPECT_TRUE(graph.Empty());
  // Blanks and empty lines between comments add nothing to meta, and the last comment is closed by
  // the end of the text.
  EXPECT_TRUE(parser.ReadSWC(" \t\n#one\n\r\n#two", graph));
  EXPECT_TRUE(graph.vertices.empty());
  EXPECT_EQ(graph.meta, (std::vector<std::string>{"one", "two"}));
}

TEST(SWCParserTest, ANulEndsTheTextSuccessfully) {
  // The length must be given, as a string built from the bare literal would stop at the NUL. The
  // sample line takes 15 characters, the NUL 1, the rest 12 and the literal's own terminator 1,
  // which makes 29.
  const std::string text("1 1 0 0 0 1 -1\n\0garbage here", 29);
  std::istringstream in(text);
  Parser parser;
  Graph graph;
  // Read through the stream overload, which can carry the characters behind the NUL. Were they
  // parsed, the g would be an unexpected symbol and the read would fail.
  EXPECT_TRUE(parser.ReadSWC(in, graph));
  EXPECT_EQ(graph.vertices.size(), 1u);
}

struct SWCFailureCase {
  const char* text;
  const char* report;
  // A failed read keeps the samples completed before it. A sample counts only once its parent is
  // read, so a text that fails at the first sample's parent keeps 0.
  size_t verticesKept;
};

TEST(SWCParserTest, AMissingFieldStopsTheReadWithItsLineReport) {
  // Fields are taken in sequence, whatever the line breaks. In the fourth case the extra 5 is
  // therefore the id of a second sample, whose type is then missing, and the first sample is kept.
  const SWCFailureCase cases[] = {
      {"1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n1 1 0 0 0 abc -1\n",
       "Error at line: 3, wrong radius. You need to specify a radius as a float value.\n", 2},
      {"1 1 0 0 0 1 -1\nhello\n", "Error at line: 2, unexpected symbol:h\n", 1},
      {"1 1 0 0 0", "Error at line: 1, wrong radius. You need to specify a radius as a float value.\n", 0},
      {"1 1 0 0 0 1 -1 5",
       "Error at line: 1, wrong type. You need to specify a type as an integer value.\n", 1},
      {"1 1 0 x 0 1 -1",
       "Error at line: 1, wrong coordinates. You need to specify coordinates as three double values.\n", 0},
      {"1 1 0 0 0 1 p",
       "Error at line: 1, wrong parent. You need to specify an id of a perent, or -1 if there is no parent.\n", 0},
      // A sample may spread over lines; the report names the line reached.
      {"1 1\n0 0\n0 1\nq", "Error at line: 3, wrong parent. You need to specify an id of a perent, or -1 if there "
                           "is no parent.\n", 0},
  };
  for (const SWCFailureCase& c : cases) {
    // A new parser for each case, since reports pile up in a parser and the exact comparison below
    // would then fail from the second case on.
    Parser parser;
    Graph graph;
    EXPECT_FALSE(parser.ReadSWC(c.text, graph)) << c.text;
    EXPECT_EQ(parser.GetErrorMessage(), c.report) << c.text;
    EXPECT_EQ(graph.vertices.size(), c.verticesKept) << c.text;
  }
}

TEST(SWCParserTest, ReportsAccumulateOldestFirst) {
  Parser parser;
  Graph graph;
  EXPECT_FALSE(parser.ReadSWC("x", graph));
  EXPECT_FALSE(parser.ReadSWC("\ny", graph));
  // A read that succeeds neither adds a report nor clears the earlier ones.
  EXPECT_TRUE(parser.ReadSWC("1 1 0 0 0 1 -1", graph));
  EXPECT_EQ(parser.GetErrorMessage(), "Error at line: 1, unexpected symbol:x\nError at line: 2, unexpected symbol:y\n");
}

TEST(SWCParserTest, FilesReadWholeAndAMissingFileIsReported) {
  testing_support::TempFolder folder;
  const std::string path = folder.WriteFile("cell.swc", "# cell\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n").string();
  Parser parser;
  Graph graph;
  ASSERT_TRUE(parser.ReadSWCFromFile(path.c_str(), graph));
  EXPECT_EQ(graph.vertices.size(), 2u);
  // A name never written into the temporary folder, so the open must fail. The report repeats the
  // path as it was passed, and the equality also shows that the successful read before it reported
  // nothing.
  const std::string missing = (folder.Path() / "none.swc").string();
  EXPECT_FALSE(parser.ReadSWCFromFile(missing.c_str(), graph));
  EXPECT_EQ(parser.GetErrorMessage(), "Error: Can not open file: " + missing + "\n");
}

}  // namespace
