// The traces' exchange texts: the CSV header and lines, what the CSV
// reader skips and refuses, the JSON layout as python3 reads it, and the
// coordinate frames on both sides.
#include "foundation/pointtracemanager/pointtraceexchange.h"

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

const ProjectIO::CoordinateFrame kUnitTraceFrame{glm::vec3(1.0f), glm::vec3(10.0f)};

std::vector<PointTrace> SevenTraces() {
  std::vector<PointTrace> traces;
  for (const char* name : {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"}) traces.push_back({name, {}});
  return traces;
}

TEST(PointTraceExchangeTest, CsvHasTheHeaderAndOneUnsignedLinePerPointInColourOrder) {
  std::vector<PointTrace> traces = SevenTraces();
  traces[5].pointMap[4294967295u] = glm::vec3(1.0f, 2.0f, 3.0f);
  traces[0].pointMap[2] = glm::vec3(0.5f, 0.0f, -1.0f);
  EXPECT_EQ(PointTraceExchange::CsvText(traces, kUnitTraceFrame),
            "series,frame,x,y,z\n"
            "Red,2,0.500000,0.000000,-1.000000\n"
            "Blue,4294967295,1.000000,2.000000,3.000000\n");
}

TEST(PointTraceExchangeTest, CsvReadsSkippingBlankLinesAndExtraFields) {
  std::vector<PointTrace> traces;
  ASSERT_TRUE(PointTraceExchange::ParseCsv("series,frame,x,y,z\r\n"
                                           "Red,3,1,2,3\r\n"
                                           "\n"
                                           "Blue,-1,4,5,6,extra\n"
                                           "Red,4,7,8,9\n",
                                           kUnitTraceFrame, traces));
  ASSERT_EQ(traces.size(), 7u);
  EXPECT_EQ(traces[0].name, "Red");
  EXPECT_EQ(traces[0].pointMap,
            (PointTrace::PointMap{{3, glm::vec3(1.0f, 2.0f, 3.0f)}, {4, glm::vec3(7.0f, 8.0f, 9.0f)}}));
  EXPECT_EQ(traces[5].pointMap, (PointTrace::PointMap{{4294967295u, glm::vec3(4.0f, 5.0f, 6.0f)}}));
}

// A spreadsheet that writes decimals after a comma separates the fields by
// ';': its lines were refused as cut short.
TEST(PointTraceExchangeTest, ASpreadsheetsSemicolonLinesReadWithDecimalCommas) {
  std::vector<PointTrace> traces;
  ASSERT_TRUE(PointTraceExchange::ParseCsv("series;frame;x;y;z\r\nRed;3;1,5;2;-3,25\r\n", kUnitTraceFrame, traces));
  ASSERT_EQ(traces.size(), 7u);
  EXPECT_EQ(traces[0].pointMap, (PointTrace::PointMap{{3, glm::vec3(1.5f, 2.0f, -3.25f)}}));
}

// Python's csv module and spreadsheets write tab-separated tables, and put a
// note of two lines in double quotes: the tabs' lines were refused as cut
// short, and so was the note's second line.
TEST(PointTraceExchangeTest, TabSeparatedLinesAndNotesOfTwoLinesRead) {
  for (const char* text : {"series\tframe\tx\ty\tz\r\nRed\t3\t1.5\t2\t-3.25\r\nBlue\t4\t1\t1\t1\r\n",
                           "series,frame,x,y,z,note\nRed,3,1.5,2,-3.25,\"seen\nagain\"\nBlue,4,1,1,1,\"\"\n"}) {
    std::vector<PointTrace> traces;
    ASSERT_TRUE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces)) << text;
    ASSERT_EQ(traces.size(), 7u);
    EXPECT_EQ(traces[0].pointMap, (PointTrace::PointMap{{3, glm::vec3(1.5f, 2.0f, -3.25f)}})) << text;
    EXPECT_EQ(traces[5].pointMap, (PointTrace::PointMap{{4, glm::vec3(1.0f)}})) << text;
  }
}

// A line cut short (a file cut mid-record, a lost field) would lose its
// point while the import said it was done: it refuses the file.
TEST(PointTraceExchangeTest, ALineOfFewerThanFiveFieldsFailsTheWholeImportNamingIt) {
  for (const char* text : {"series,frame,x,y,z\nRed,3,1,2,3\nRed,4,1,2\n", "series,frame,x,y,z\nRed,3,1,2,3\nRed,5"}) {
    testing_support::LogCapture log;
    std::vector<PointTrace> traces;
    EXPECT_FALSE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces)) << text;
    EXPECT_TRUE(log.Contains("Could not import point traces: line 3 has fewer than five fields")) << log.Text();
  }
  // A damaged file's endless line is refused at once, not parsed for minutes.
  testing_support::LogCapture log;
  std::vector<PointTrace> traces;
  EXPECT_FALSE(PointTraceExchange::ParseCsv("series,frame,x,y,z\nRed,1," + std::string(70000, '7') + ",2,3\n",
                                            kUnitTraceFrame, traces));
  EXPECT_TRUE(log.Contains("Could not import point traces: line 2 is 70010 characters long; a line takes at most "
                           "65536"))
      << log.Text();
}

// Other programs write the header in their own words, or none: the first
// line is a header only when its frame is no number.
TEST(PointTraceExchangeTest, TheFirstLineIsAPointUnlessItsFrameIsNoNumber) {
  const std::pair<const char*, size_t> files[] = {
      {"Red,0,1,2,3\nRed,1,2,3,4\nBlue,0,5,6,7\n", 3},
      {"Red, 0, 1, 2, 3\r\nBlue, 0, 5, 6, 7\r\n", 2},
      {"Series,Frame,X,Y,Z\nRed,0,1,2,3\n", 1},
      {"series, frame, x, y, z\r\nRed, 0, 1, 2, 3\r\n", 1},
      {"name\nRed,0,1,2,3\n", 1},
      {"series,frame,x,y,z\rRed,0,1,2,3\rRed,1,2,3,4\r", 2},
      // A spreadsheet's byte order mark and double quotes.
      {"\xEF\xBB\xBFRed,0,1,2,3\n", 1},
      {"\xEF\xBB\xBF\"series\",\"frame\",\"x\",\"y\",\"z\"\r\n\"Red\",\"0\",\"1\",\"2\",\"3\"\r\n", 1},
  };
  for (const auto& [text, count] : files) {
    std::vector<PointTrace> traces;
    ASSERT_TRUE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces)) << text;
    size_t points = 0;
    for (const PointTrace& trace : traces) points += trace.pointMap.size();
    EXPECT_EQ(points, count) << text;
  }
  std::vector<PointTrace> traces;
  ASSERT_TRUE(PointTraceExchange::ParseCsv("Red,0,1,2,3\n", kUnitTraceFrame, traces));
  EXPECT_EQ(traces[0].pointMap, (PointTrace::PointMap{{0, glm::vec3(1.0f, 2.0f, 3.0f)}}));
}

// A trace holds one position per frame: a tracker's second detection at a
// frame replaced the first while the import counted one point and said it
// was done.
TEST(PointTraceExchangeTest, ASecondPointOfATraceAtOneFrameFailsTheWholeImportNamingIt) {
  const std::pair<const char*, const char*> csvFiles[] = {
      {"series,frame,x,y,z\nRed,3,1,2,3\nBlue,3,1,2,3\nRed,3,4,5,6\n", "line 4"},
      {"series,frame,x,y,z\nRed,-1,1,2,3\nRed,4294967295,4,5,6\n", "line 3"},  // two names of the last frame
  };
  for (const auto& [text, where] : csvFiles) {
    testing_support::LogCapture log;
    std::vector<PointTrace> traces;
    EXPECT_FALSE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces)) << text;
    EXPECT_TRUE(log.Contains(std::string("Could not import point traces: ") + where)) << log.Text();
    EXPECT_TRUE(log.Contains("the series \"Red\" has a point at frame")) << log.Text();
  }
  testing_support::LogCapture log;
  std::vector<PointTrace> traces;
  EXPECT_FALSE(PointTraceExchange::ParseJson(R"({"traceList": {"Red": [{"frame": 2, "x": 1, "y": 2, "z": 3},
                                                                       {"frame": 2, "x": 4, "y": 5, "z": 6}]}})",
                                             kUnitTraceFrame, traces));
  EXPECT_TRUE(log.Contains("element 2 does not convert (the series \"Red\" has a point at frame 2 already)"))
      << log.Text();
}

TEST(PointTraceExchangeTest, HeaderOnlyAndEmptyCsvGiveSevenEmptyTraces) {
  for (const char* text : {"series,frame,x,y,z\n", ""}) {
    std::vector<PointTrace> traces;
    ASSERT_TRUE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces));
    ASSERT_EQ(traces.size(), 7u);
    for (const PointTrace& trace : traces) EXPECT_TRUE(trace.pointMap.empty());
    EXPECT_EQ(traces[6].name, "Violet");
  }
}

// A series that is no trace colour (another name, another case, a number)
// would lose its points: it fails the import as a bad number does.
TEST(PointTraceExchangeTest, ANumberThatDoesNotConvertOrASeriesOfNoColourFailsTheWholeImportNamingTheLine) {
  const char* badFiles[] = {"h\nRed,x,1,2,3\n",      "h\nRed,3,1,,3\n",      "h\nRed,3,1,2,1e99\n",
                            "h\nRed,3,nan,2,3\n",    "h\nRed,3,1,-inf,3\n",  "h\nPink,3,1,2,3\n",
                            "h\nred,3,1,2,3\n",      "h\n0,3,1,2,3\n",
                            // A frame or coordinate only begun, or a frame no
                            // uint32 holds: it was cut or wrapped to another.
                            "h\nRed,7.5,1,2,3\n",    "h\nRed,3q,1,2,3\n",   "h\nRed,4294967296,1,2,3\n",
                            "h\nRed,-2,1,2,3\n",     "h\nRed,3,1.5x,2,3\n"};
  for (const char* text : badFiles) {
    testing_support::LogCapture log;
    std::vector<PointTrace> traces;
    EXPECT_FALSE(PointTraceExchange::ParseCsv(text, kUnitTraceFrame, traces)) << text;
    EXPECT_TRUE(log.Contains("line 2")) << text;
  }
}

// Finite in the file, but not once in voxels: a large physical position
// over a small voxel size would be stored as a point at infinity.
TEST(PointTraceExchangeTest, APositionBeyondAFloatInVoxelsFailsTheWholeImport) {
  const ProjectIO::CoordinateFrame fine{glm::vec3(0.5f), glm::vec3(10.0f)};
  testing_support::LogCapture log;
  std::vector<PointTrace> traces;
  EXPECT_FALSE(PointTraceExchange::ParseCsv("h\nRed,1,3e38,2,3\n", fine, traces));
  EXPECT_FALSE(PointTraceExchange::ParseJson(R"({"traceList": {"Red": [{"frame": 1, "x": 1, "y": 2, "z": 3e38}]}})",
                                             fine, traces));
  EXPECT_TRUE(log.Contains("line 2 does not convert (the position is not finite)")) << log.Text();
  EXPECT_TRUE(log.Contains("element 1 does not convert (the position is not finite)")) << log.Text();
}

TEST(PointTraceExchangeTest, PositionsAreWrittenInTheUserFrameAndReadBackInVoxels) {
  // Voxel size 2 about the centre in physical units: 1 voxel is 2 units.
  const ProjectIO::CoordinateFrame frame{glm::vec3(2.0f), glm::vec3(10.0f)};
  std::vector<PointTrace> traces = SevenTraces();
  traces[1].pointMap[7] = glm::vec3(2.0f, 4.0f, 6.0f);
  std::vector<PointTrace> read;
  ASSERT_TRUE(PointTraceExchange::ParseCsv(PointTraceExchange::CsvText(traces, frame), frame, read));
  EXPECT_EQ(read[1].pointMap.at(7), glm::vec3(1.0f, 2.0f, 3.0f));
  ASSERT_TRUE(PointTraceExchange::ParseJson(PointTraceExchange::JsonText(traces, frame), frame, read));
  EXPECT_EQ(read[3].name, "Orange");
  EXPECT_EQ(read[3].pointMap.at(7), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(PointTraceExchangeTest, JsonSortsTheSevenMembersIndentsByThreeAndPythonReadsIt) {
  testing_support::TempFolder folder;
  std::vector<PointTrace> traces = SevenTraces();
  traces[0].pointMap[4] = glm::vec3(1.5f, 0.0f, 0.0f);
  const std::string text = PointTraceExchange::JsonText(traces, kUnitTraceFrame);
  EXPECT_NE(text.find("\n   \"traceList\" : {\n      \"Blue\" : []"), std::string::npos) << text;
  const std::string order[] = {"Blue", "Cyan", "Green", "Orange", "Red", "Violet", "Yellow"};
  size_t previous = 0;
  for (const std::string& name : order) {
    const size_t at = text.find("\"" + name + "\"");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, previous) << name;
    previous = at;
  }
  const auto path = folder.WriteFile("traces.json", text);
  EXPECT_EQ(testing_support::Python3Output("import json,sys; d=json.load(open(sys.argv[1]))[\"traceList\"]; "
                                           "print(len(d), d[\"Red\"][0][\"frame\"], d[\"Red\"][0][\"x\"])",
                                           path.string()),
            "7 4 1.5\n");
}

TEST(PointTraceExchangeTest, JsonKeepsEveryMemberAndRefusesWhatDoesNotConvertOrPointsOfNoColour) {
  std::vector<PointTrace> traces;
  ASSERT_TRUE(PointTraceExchange::ParseJson(
      "// a comment\n{\"traceList\": {\"Red\": [{\"frame\": 2, \"x\": 1, \"y\": 0, \"z\": 0}], \"Mine\": []}}",
      kUnitTraceFrame, traces));
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0].name, "Mine");
  EXPECT_EQ(traces[1].pointMap.at(2), glm::vec3(1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(PointTraceExchange::ParseJson(std::string("{\"traceList\": {\"Red\": []}}\0garbage", 34),
                                            kUnitTraceFrame, traces));
  EXPECT_EQ(traces.size(), 1u);
  ASSERT_TRUE(PointTraceExchange::ParseJson("{\"other\": 1}", kUnitTraceFrame, traces));
  EXPECT_TRUE(traces.empty());
  testing_support::LogCapture log;
  const char* badDocuments[] = {
      R"({"traceList": {"Red": [{"frame": -1, "x": 1, "y": 2, "z": 3}]}})",
      R"({"traceList": {"Red": [{"frame": 1, "x": "far", "y": 2, "z": 3}]}})",
      R"({"traceList": {"Red": [{"frame": 1, "x": 1e39, "y": 2, "z": 3}]}})", "{not json",
      R"({"traceList": {"Red": [], "Mine": [{"frame": 1, "x": 1, "y": 2, "z": 3}]}})",
      // A point short of a coordinate or its frame, or with a fraction of a
      // frame, was put at 0 or on the frame below; a second document run on
      // after the first, or a trace named twice, was never read.
      R"({"traceList": {"Red": [{"frame": 1, "x": 1, "z": 3}]}})",
      R"({"traceList": {"Red": [{"frame": 1, "x": true, "y": 2, "z": 3}]}})",
      R"({"traceList": {"Red": [{"x": 1, "y": 2, "z": 3}]}})",
      R"({"traceList": {"Red": [{"frame": 2.5, "x": 1, "y": 2, "z": 3}]}})",
      R"({"traceList": {"Red": []}} {"traceList": {"Blue": []}})",
      R"({"traceList": {"Red": [], "Red": []}})"};
  for (const char* text : badDocuments) {
    EXPECT_FALSE(PointTraceExchange::ParseJson(text, kUnitTraceFrame, traces)) << text;
  }
  EXPECT_TRUE(log.Contains("element 1"));
  EXPECT_TRUE(log.Contains("a point's \"y\" is missing")) << log.Text();
  EXPECT_TRUE(log.Contains("a point's \"frame\" is not a whole number")) << log.Text();
  EXPECT_TRUE(log.Contains("names the series \"Mine\"")) << log.Text();
  EXPECT_TRUE(log.Contains("Error parsing json file"));
}

}  // namespace
