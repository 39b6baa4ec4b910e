// The measurements' exchange files: the exact CSV, JSON that standard
// readers accept, the round trips through a frame, what the CSV parse
// skips, and parses that fail as a whole.
#include "foundation/measuringtoolmanager/measurementexchange.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

using MR = MeasurementRecords;

const ProjectIO::CoordinateFrame kUnitMeasurementFrame(glm::vec3(1.0f), glm::vec3(100.0f));
// Voxel size 2 in the user's physical frame: a physical 4 is 2 voxels.
const ProjectIO::CoordinateFrame kDoubleMeasurementFrame(glm::vec3(2.0f), glm::vec3(100.0f));

TEST(MeasurementExchangeTest, CsvHasTheHeaderAndOneLinePerMeasurement) {
  const std::vector<StateRecords::LengthMeasurement> distances{MR::MakeMeasurement({{1, 2, 3}, {4, 6, 3}})};
  EXPECT_EQ(MeasurementExchange::CsvText(distances, kUnitMeasurementFrame),
            "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n");
  EXPECT_EQ(MeasurementExchange::CsvText({}, kUnitMeasurementFrame), "x1,y1,z1,...,xn,yn,zn\n");
}

TEST(MeasurementExchangeTest, JsonIsReadByPythonWithLengthsAnglesAndNullLists) {
  testing_support::TempFolder folder;
  const std::string path = folder.Path().string() + "/m.json";
  const std::vector<StateRecords::LengthMeasurement> distances{MR::MakeMeasurement({{1, 2, 3}, {4, 6, 3}})};
  const std::vector<StateRecords::AngleAnchor> angles{MR::MakeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0})};
  std::ofstream(path) << MeasurementExchange::JsonText(distances, angles, kUnitMeasurementFrame);
  EXPECT_EQ(testing_support::Python3Output("import json,sys; d=json.load(open(sys.argv[1])); "
                                    "m=d[\"measurements\"][0]; a=d[\"angles\"][0]; "
                                    "print(m[\"length\"], m[\"anchors\"][1][\"y\"], round(a[\"angle\"], 3), a[\"ref2\"][\"y\"])",
                                    path),
            "5.0 6.0 90.0 1.0\n");
  std::ofstream(path) << MeasurementExchange::JsonText({}, {}, kUnitMeasurementFrame);
  EXPECT_EQ(testing_support::Python3Output("import json,sys; d=json.load(open(sys.argv[1])); "
                                    "print(d[\"measurements\"], d[\"angles\"])",
                                    path),
            "None None\n");
}

TEST(MeasurementExchangeTest, CsvImportConvertsBackToVoxelsWithLengthsInFileUnits) {
  std::vector<StateRecords::LengthMeasurement> parsed;
  std::string why;
  ASSERT_TRUE(MeasurementExchange::ParseCsv(
      "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n", kDoubleMeasurementFrame,
      parsed, why));
  ASSERT_EQ(parsed.size(), 1u);
  ASSERT_EQ(parsed[0].size(), 2u);
  EXPECT_EQ(MR::Position(parsed[0][0]), glm::vec3(0.5f, 1.0f, 1.5f));
  EXPECT_EQ(MR::Position(parsed[0][1]), glm::vec3(2.0f, 3.0f, 1.5f));
  EXPECT_EQ(MR::TotalLength(parsed[0][0]), 0.0f);
  EXPECT_FLOAT_EQ(MR::SegmentLength(parsed[0][1]), 5.0f);
  EXPECT_FLOAT_EQ(MR::TotalLength(parsed[0][1]), 5.0f);
}

// A spreadsheet that writes decimals after a comma separates the values by
// ';', and tab-separated tables by tabs: their lines were refused as values
// that are not whole points.
TEST(MeasurementExchangeTest, ASpreadsheetsSemicolonLinesWithDecimalCommasAndTabSeparatedLinesRead) {
  for (const char* text : {"x1;y1;z1;...;xn;yn;zn\r\n1,5;2;3;4,5;6;3\r\n", "1,5;2;3;\"4,5\";6;3\n",
                           "x1\ty1\tz1\tx2\ty2\tz2\r\n1.5\t2\t3\t4.5\t6\t3\r\n"}) {
    std::vector<StateRecords::LengthMeasurement> parsed;
    std::string why;
    ASSERT_TRUE(MeasurementExchange::ParseCsv(text, kUnitMeasurementFrame, parsed, why)) << text << why;
    ASSERT_EQ(parsed.size(), 1u) << text;
    ASSERT_EQ(parsed[0].size(), 2u) << text;
    EXPECT_EQ(MR::Position(parsed[0][0]), glm::vec3(1.5f, 2.0f, 3.0f)) << text;
    EXPECT_EQ(MR::Position(parsed[0][1]), glm::vec3(4.5f, 6.0f, 3.0f)) << text;
  }
}

TEST(MeasurementExchangeTest, ExportThenImportReturnsTheVoxelPointsInBothFormats) {
  // In memory: voxels times the voxel size 2.
  const std::vector<StateRecords::LengthMeasurement> distances{MR::MakeMeasurement({{2, -4, 6}, {8, 0, 2}})};
  const std::vector<StateRecords::AngleAnchor> angles{MR::MakeAngle({2, 0, 0}, {0, 0, 0}, {0, 2, 2})};
  std::vector<StateRecords::LengthMeasurement> fromCsv;
  std::string why;
  ASSERT_TRUE(MeasurementExchange::ParseCsv(MeasurementExchange::CsvText(distances, kDoubleMeasurementFrame),
                                            kDoubleMeasurementFrame, fromCsv, why));
  std::vector<StateRecords::LengthMeasurement> fromJson;
  std::vector<StateRecords::AngleAnchor> anglesFromJson;
  ASSERT_TRUE(MeasurementExchange::ParseJson(MeasurementExchange::JsonText(distances, angles, kDoubleMeasurementFrame),
                                             kDoubleMeasurementFrame, fromJson, anglesFromJson, why));
  for (const auto* parsed : {&fromCsv, &fromJson}) {
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ(MR::Position((*parsed)[0][0]), glm::vec3(1, -2, 3));
    EXPECT_EQ(MR::Position((*parsed)[0][1]), glm::vec3(4, 0, 1));
  }
  ASSERT_EQ(anglesFromJson.size(), 1u);
  EXPECT_EQ(MR::Ref2(anglesFromJson[0]), glm::vec3(0, 1, 1));
  EXPECT_NEAR(MR::Angle(anglesFromJson[0]), 90.0f, 1e-3f);
}

TEST(MeasurementExchangeTest, CsvSkipsTheHeaderAndBlankLinesAndRefusesALineThatIsNoMeasurement) {
  struct CsvCase {
    const char* text;
    size_t measurements;  // when read
    const char* why;      // when refused
  };
  const CsvCase cases[] = {
      {"x1,y1,z1,...,xn,yn,zn", 0, ""},
      {"h\n\n  \r\n1,2,3,4,5,6\r\n 1 , 2,3,4,5 ,6\n", 2, ""},
      // A first line of numbers is a measurement, not a header, with or
      // without the byte order mark an editor put before it.
      {"1,2,3,4,5,6\n7,8,9,1,2,3\n", 2, ""},
      {"\xEF\xBB\xBF" "1,2,3,4,5,6\n", 1, ""},
      {"\xEF\xBB\xBFx1,y1,z1\n1,2,3,4,5,6\n", 1, ""},
      {"1,2,3\n1,2,3,4,5,6\n", 0, "line 1: a measurement needs two points"},
      // Lines end at LF, CR LF or a lone CR (old Mac editors) alike.
      {"h\r1,2,3,4,5,6\r1,2,3,4,5,6\r", 2, ""},
      {"h\r1,2,3,4,5,6\r\n1,2\n", 0, "line 3: 2 values are not whole points"},
      // Spreadsheets and CSV writers put values in double quotes.
      {"\"x1\",\"y1\",\"z1\"\n\"1\",\"2\",\"3\", \"4\" ,\"5.5\",\"-6\"\n", 1, ""},
      {"\"1\",\"2\",\"3\",\"4\",\"5\",\"6\"\n", 1, ""},
      // A comma inside the quotes is the field's (here a decimal comma).
      {"h\n\"1,5\",2,3,4,5,6\n", 0, "line 2: a value is not a number"},
      {"h\n\"1,2,3,4,5,6\n", 0, "line 2: 1 values are not whole points"},
      {"h\n1,2,3,4,5\n1,2,3,4,5,6\n", 0, "line 2: 5 values are not whole points"},
      {"h\n1,2,3,4,5,6\n1,2,3\n", 0, "line 3: a measurement needs two points"},
      {"h\n1,2,3,4,5,6\n1,inf,3,4,5,6\n", 0, "line 3: a point is not finite"},
      {"h\nRed,1,2,3,4,5\n", 0, "line 2: a value is not a number"},
      {"h\n1,2,3,4,5,6x\n", 0, "line 2: a value is not a number"},
  };
  for (const CsvCase& c : cases) {
    std::vector<StateRecords::LengthMeasurement> parsed;
    std::string why;
    EXPECT_EQ(MeasurementExchange::ParseCsv(c.text, kUnitMeasurementFrame, parsed, why), *c.why == '\0') << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    EXPECT_EQ(parsed.size(), c.measurements) << c.text;
  }
}

TEST(MeasurementExchangeTest, JsonAcceptsCommentsAndRefusesWrongTypesAndShortMeasurementsAsAWhole) {
  std::vector<StateRecords::LengthMeasurement> distances;
  std::vector<StateRecords::AngleAnchor> angles;
  std::string why;
  ASSERT_TRUE(MeasurementExchange::ParseJson(
      "// exported\n{\"measurements\": [{\"anchors\": [{\"x\": 1, \"y\": 2, \"z\": 3}, {\"x\": 1, \"y\": 2, "
      "\"z\": 5}]}], \"angles\": null}",
      kUnitMeasurementFrame, distances, angles, why));
  ASSERT_EQ(distances.size(), 1u);
  EXPECT_EQ(distances[0].size(), 2u);
  struct Refusal {
    const char* text;
    const char* why;
  };
  const Refusal refusals[] = {
      {"{ not json", "* Line 1, Column 3 Missing '}' or object member name"},
      {"{\"measurements\": [{\"anchors\": [{\"x\": \"one\"}]}]}", "a point's \"x\" is not a number"},
      {"{\"measurements\": [], \"angles\": [{\"position\": 3}]}", "a point is not an object"},
      {"{\"measurements\": 4}", "\"measurements\" is not an array"},
      {"{\"measurements\": [{\"anchors\": [{\"x\": 1e39, \"y\": 0, \"z\": 0}]}]}", "the position is not finite"},
      {"{\"measurements\": [{\"anchors\": [{\"x\": 1, \"y\": 2, \"z\": 3}]}, {}]}",
       "measurement 1 has fewer than two points"},
      // Two files run together: the second one's measurements would be lost.
      {"{\"measurements\": null}\n{\"measurements\": null}",
       "* Line 2, Column 1 Extra non-whitespace after JSON value"},
      // A point named twice: which one the user meant is not known.
      {"{\"measurements\": [{\"anchors\": [{\"x\": 1, \"x\": 7, \"y\": 2, \"z\": 3}, "
       "{\"x\": 1, \"y\": 2, \"z\": 5}]}]}",
       "* Line 1, Column 41 Duplicate key: 'x'"},
      // A point that is not all there, or not numbers, and an angle that
      // has none, are refused as the measuring tool refuses them.
      {"{\"measurements\": [{\"anchors\": [{\"x\": true, \"y\": 2, \"z\": 3}, {\"x\": 1, \"y\": 2, \"z\": 5}]}]}",
       "a point's \"x\" is not a number"},
      {"{\"measurements\": [{\"anchors\": [{\"x\": 1, \"z\": 3}, {\"x\": 1, \"y\": 2, \"z\": 5}]}]}",
       "a point's \"y\" is missing"},
      {"{\"angles\": [{\"position\": {\"x\": 1, \"y\": 1, \"z\": 1}, \"ref1\": {\"x\": 2, \"y\": 1, \"z\": 1}}]}",
       "a point is missing"},
      {"{\"angles\": [{\"position\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"ref1\": {\"x\": 1, \"y\": 0, \"z\": 0}, "
       "\"ref2\": {\"x\": 0, \"y\": 1, \"z\": 0}}, {\"position\": {\"x\": 1, \"y\": 1, \"z\": 1}, "
       "\"ref1\": {\"x\": 1, \"y\": 1, \"z\": 1}, \"ref2\": {\"x\": 0, \"y\": 1, \"z\": 0}}]}",
       "angle 2 has a reference point on its vertex"},
  };
  for (const Refusal& refusal : refusals) {
    distances.assign(1, {});
    EXPECT_FALSE(MeasurementExchange::ParseJson(refusal.text, kUnitMeasurementFrame, distances, angles, why))
        << refusal.text;
    EXPECT_EQ(why, refusal.why) << refusal.text;
    EXPECT_TRUE(distances.empty()) << refusal.text;
  }
}

}  // namespace
