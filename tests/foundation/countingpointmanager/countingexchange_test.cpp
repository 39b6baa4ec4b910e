// The counting points' exchange files: the exact CSV with its statistics
// block, JSON that standard readers accept, what the importers take and
// skip, the Vaa3D marker frame, and a failed import that changes nothing.
#include "foundation/countingpointmanager/countingexchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "foundation/countingpointmanager/proofsessionfixture.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

using StateRecords::ColorPoint;

// Voxel size 1 about the centre: exported positions are the positions.
const ProjectIO::CoordinateFrame kUnitExchangeFrame(glm::vec3(1.0f), glm::vec3(100.0f));

const std::vector<ColorPoint> kExchangePoints{
    {glm::vec3(1.5f, -2.0f, 3.25f), 3, 0}, {glm::vec3(0.0f), 0, 1}, {glm::vec3(-7.0f, 8.0f, 9.0f), 12, 2}};

TEST(CountingExchangeTest, CsvHasTheStatisticsBlockTheHeaderAndOneRowPerPoint) {
  const std::string text = CountingExchange::CsvText(kExchangePoints, testing_support::FilledProofSession(), kUnitExchangeFrame);
  EXPECT_EQ(text,
            "/###\n"
            "# Proofreading Statistics\n"
            "# 2 of 8 Regions Proofed\n"
            "# Percent of Volume Proofed: 25.000000\n"
            "# False Positives (Deletions): 1\n"
            "# False Negatives (Additions): 3\n"
            "# Sample Mean: 150.062500\n"
            "# Sample Standard Deviation: 3.500000\n"
            "# Sampling Error: 15.500000\n"
            "# Original Count: 150\n"
            "# Final Count: 152\n"
            "# 1200.500000 +/- 62.000000 points predicted at a 95 percent confidence level\n"
            "# Proofread Time (s): 12.250000\n"
            "###\n"
            "color,x,y,z\n"
            "Green,1.500000,-2.000000,3.250000\n"
            "Red,0.000000,0.000000,0.000000\n"
            "12,-7.000000,8.000000,9.000000\n");
  EXPECT_EQ(CountingExchange::CsvText(kExchangePoints, ProofSession{}, kUnitExchangeFrame).rfind("color,x,y,z\n", 0), 0u);
}

TEST(CountingExchangeTest, StandardReadersAcceptBothExports) {
  testing_support::TempFolder folder;
  const std::string csv = CountingExchange::CsvText(kExchangePoints, testing_support::FilledProofSession(), kUnitExchangeFrame);
  const std::string rows = csv.substr(csv.find("color,x,y,z"));
  const auto csvPath = folder.WriteFile("points.csv", rows).string();
  EXPECT_EQ(testing_support::Python3Output("import csv,sys; r=list(csv.DictReader(open(sys.argv[1]))); "
                         "print(len(r), r[0][\"color\"], float(r[0][\"z\"]))",
                         csvPath),
            "3 Green 3.25\n");
  const std::string json = CountingExchange::JsonText(kExchangePoints, {{0, 1}, {3, 1}, {12, 1}}, testing_support::FilledProofSession(),
                                                      kUnitExchangeFrame);
  ASSERT_EQ(json.rfind("/**\n* Proofreading Statistics\n", 0), 0u);
  const auto jsonPath = folder.WriteFile("points.json", json.substr(json.find("**/\n") + 4)).string();
  EXPECT_EQ(testing_support::Python3Output("import json,sys; d=json.load(open(sys.argv[1])); "
                         "print([e[\"color\"] for e in d[\"countingList\"]], "
                         "[(p[\"color\"], p[\"x\"]) for p in d[\"countingPoints\"]])",
                         jsonPath),
            "['Red', 'Green', '12'] [('Green', 1.5), ('Red', 0.0), ('12', -7.0)]\n");
}

TEST(CountingExchangeTest, ExportsReadBackThroughTheImporters) {
  std::vector<ColorPoint> fromCsv;
  ASSERT_TRUE(CountingExchange::ParseCsv(CountingExchange::CsvText(kExchangePoints, testing_support::FilledProofSession(), kUnitExchangeFrame),
                                         kUnitExchangeFrame, fromCsv));
  std::vector<ColorPoint> fromJson;
  ASSERT_TRUE(CountingExchange::ParseJson(
      CountingExchange::JsonText(kExchangePoints, {}, testing_support::FilledProofSession(), kUnitExchangeFrame), kUnitExchangeFrame,
      fromJson));
  for (const auto* imported : {&fromCsv, &fromJson}) {
    ASSERT_EQ(imported->size(), 3u);
    EXPECT_EQ((*imported)[0].position, kExchangePoints[0].position);
    EXPECT_EQ((*imported)[0].color, 3);
    EXPECT_EQ((*imported)[1].color, 0);
    EXPECT_EQ((*imported)[2].color, 12);
  }
}

// A colour id outside the named ones is written as its number, which both
// importers read back: written as "Error", such points were skipped, and
// an import replaces every stored point.
TEST(CountingExchangeTest, EveryColourIdSurvivesARoundTrip) {
  for (const int32_t id : {0, 6, 7, 8, 99, -4, INT32_MAX, INT32_MIN}) {
    const std::vector<ColorPoint> exported{{glm::vec3(1.0f, 2.0f, 3.0f), id, 0}};
    std::vector<ColorPoint> fromCsv;
    ASSERT_TRUE(CountingExchange::ParseCsv(CountingExchange::CsvText(exported, ProofSession{}, kUnitExchangeFrame),
                                           kUnitExchangeFrame, fromCsv));
    std::vector<ColorPoint> fromJson;
    ASSERT_TRUE(CountingExchange::ParseJson(
        CountingExchange::JsonText(exported, {{id, 1}}, ProofSession{}, kUnitExchangeFrame), kUnitExchangeFrame,
        fromJson));
    for (const auto* imported : {&fromCsv, &fromJson}) {
      ASSERT_EQ(imported->size(), 1u) << id;
      EXPECT_EQ((*imported)[0].color, id);
    }
  }
}

// Each line on its own: how many points it gives and of which colour.
TEST(CountingExchangeTest, CsvLinesAreTakenOrSkippedByTheirContent) {
  testing_support::LogCapture log;
  struct CsvCase {
    const char* text;
    std::vector<int32_t> colors;
  };
  const CsvCase cases[] = {
      {"Red,1,2,3", {0}},                  // a point on the first line is kept
      {"3,1,2,3\nGreen,4,5,6", {3, 3}},    // a number and a name of the same id
      {"Red,1,2,3,", {0}},                 // a trailing comma makes five fields, the fifth ignored
      {"Red,1,2,3,cell a,0.9\nBlue,4,5,6,cell b,0.5", {0, 5}},  // as are another program's further columns
      {"Red,1,2,3,\"cell; nucleus\"\nBlue,4,5,6", {0, 5}},  // a ';' in quotes is no separator
      {"color,x,y,z\r\nBlue,1,2,3\r\n", {5}},  // "\r\n" leaves empty lines
      {"# Blue,1,2,3\n###\n/###\nViolet,1,2,3", {6}},
      {"Error,1,2,3", {8}},  // what earlier exports wrote for ids outside the table: kept, under one of them
      {"7,1,2,3", {7}},  // the eraser is stored and counted
      // As spreadsheets and other programs write them: a byte order mark,
      // fields in double quotes or with blanks about them, their own words
      // for the header.
      {"\xEF\xBB\xBFRed,1,2,3", {0}},
      {"\xEF\xBB\xBF" "color,x,y,z\r\nBlue,1,2,3", {5}},
      {"\"color\",\"x\",\"y\",\"z\"\n\"Green\",\"1.5\",\"2\",\"3\"\n\"3\",4,5,6", {3, 3}},
      {"Colour,X,Y,Z\nBlue, 1 , 2 , 3 \n Violet ,4,5,6,\"cell, nucleus\"", {5, 6}},
  };
  for (const CsvCase& c : cases) {
    std::vector<ColorPoint> points;
    ASSERT_TRUE(CountingExchange::ParseCsv(c.text, kUnitExchangeFrame, points)) << c.text;
    std::vector<int32_t> colors;
    for (const ColorPoint& point : points) colors.push_back(point.color);
    EXPECT_EQ(colors, c.colors) << c.text;
  }
}

// Results tables and array programs' point files name their columns: a
// results table's index column read as the colour gave each point another
// category, its area and mean were read as x and y, and an array program's
// z y x columns came in transposed.
struct ParsedCsvCase {
  const char* text;
  std::vector<glm::vec3> positions;
  std::vector<int32_t> colors;
};

void ExpectParsedCsv(const ParsedCsvCase& c) {
  std::vector<ColorPoint> points;
  ASSERT_TRUE(CountingExchange::ParseCsv(c.text, kUnitExchangeFrame, points)) << c.text;
  std::vector<glm::vec3> positions;
  std::vector<int32_t> colors;
  for (const ColorPoint& point : points) {
    positions.push_back(point.position);
    colors.push_back(point.color);
  }
  EXPECT_EQ(positions, c.positions) << c.text;
  EXPECT_EQ(colors, c.colors) << c.text;
}

TEST(CountingExchangeTest, AHeaderThatNamesTheColumnsSaysWhereThePositionAndColourStand) {
  const ParsedCsvCase cases[] = {
      {" ,X,Y,Z\n1,10.5,20,3\r\n9,4,5,6\n", {{10.5f, 20.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 0}},
      {" ,Area,Mean,X,Y,Z\n1,0,128,10,20,3", {{10.0f, 20.0f, 3.0f}}, {0}},
      {"\"\",\"X\",\"Y\",\"Z\"\n\"1\",\"1\",\"2\",\"3\"", {{1.0f, 2.0f, 3.0f}}, {0}},
      {"index,axis-0,axis-1,axis-2\n0,5,10,20\n1,6,11,21", {{20.0f, 10.0f, 5.0f}, {21.0f, 11.0f, 6.0f}}, {0, 0}},
      {"index,axis-0,axis-1,axis-2,axis-3\n0,2,5,10,20", {{20.0f, 10.0f, 5.0f}}, {0}},  // time first
      {"X,Y,Z,Colour\n1,2,3,Blue\n4,5,6,3", {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {5, 3}},
      {"id,colour,z,y,x\n7,Cyan,1,2,3", {{3.0f, 2.0f, 1.0f}}, {4}},
  };
  for (const ParsedCsvCase& c : cases) ExpectParsedCsv(c);
  // A header that names some axes only would have the positions read from
  // other columns; a row short of a named column is cut short.
  testing_support::LogCapture log;
  const std::pair<const char*, const char*> refused[] = {
      {" ,Area,Mean,X,Y,Slice\n1,0,128,10,20,1", "line 1 is a header, and the header names no z column"},
      {"index,axis-0,axis-1\n0,1,2", "line 1 is a header, and the header names 2 axes; a point takes 3"},
      {" ,Area,X,Y,Z\n1,0,10,20,3\n2,0,10,20", "line 3 has 4 fields; a point takes 5"},
  };
  for (const auto& [text, cause] : refused) {
    std::vector<ColorPoint> points;
    EXPECT_FALSE(CountingExchange::ParseCsv(text, kUnitExchangeFrame, points)) << text;
    EXPECT_TRUE(log.Contains(std::string("Could not import counting points: ") + cause)) << log.Text();
  }
}

// A spreadsheet that writes decimals after a comma separates its fields by
// ';': each line was refused as one field, or cut at its decimal commas.
// A header in another language names the axes but no colour column the
// import knows: every point took the first colour without a word.
TEST(CountingExchangeTest, AHeaderInOtherWordsOverTheExportsOrderKeepsTheColourColumn) {
  testing_support::LogCapture log;
  const ParsedCsvCase cases[] = {
      {"Farbe,X,Y,Z\nBlue,1,2,3\n7,4,5,6", {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {5, 7}},
      {"couleur;x;y;z\r\nGreen;1,5;2;3\r\n", {{1.5f, 2.0f, 3.0f}}, {3}},
  };
  for (const ParsedCsvCase& c : cases) ExpectParsedCsv(c);
  EXPECT_FALSE(log.Contains("names no colour column")) << log.Text();
  // A first column of numbers is an index: the points have no colour, and
  // the import says so.
  ExpectParsedCsv({"Nummer,X,Y,Z\n1,1,2,3\n2,4,5,6", {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 0}});
  EXPECT_TRUE(log.Contains("Counting points: the header on line 1 names no colour column; every point is Red"));
  ExpectParsedCsv({"\n ,X,Y,Z\n1,10.5,20,3", {{10.5f, 20.0f, 3.0f}}, {0}});
  EXPECT_TRUE(log.Contains("the header on line 2 names no colour column")) << log.Text();
  // A colour in the header's language names nothing the import knows.
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseCsv("Farbe,X,Y,Z\nRot,1,2,3", kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("Could not import counting points: line 2 does not convert (the colour \"Rot\" is none"))
      << log.Text();
}

// A spreadsheet's "Unicode text" is UTF-16, separated by tabs: its points
// were refused as lines of one field.
TEST(CountingExchangeTest, ASpreadsheetsUnicodeTextReadsAsItsUTF8) {
  std::string bytes = "\xFF\xFE";
  for (const char c : std::string("color\tx\ty\tz\r\nBlue\t1\t2\t3\r\n")) bytes += std::string{c, '\0'};
  std::vector<ColorPoint> points;
  ASSERT_TRUE(CountingExchange::ParseCsv(bytes, kUnitExchangeFrame, points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].position, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(points[0].color, 5);
}

TEST(CountingExchangeTest, ASpreadsheetsSemicolonsSeparateFieldsWithDecimalCommas) {
  const ParsedCsvCase cases[] = {
      {"\xEF\xBB\xBF" "color;x;y;z\r\nRed;1,5;2,5;-3,5\r\n", {{1.5f, 2.5f, -3.5f}}, {0}},
      {"Green;1;2;3e1\nBlue;\"4,25\";5;6;\n", {{1.0f, 2.0f, 30.0f}, {4.25f, 5.0f, 6.0f}}, {3, 5}},
      {"# counted by hand\n ;X;Y;Z\n1;0,5;1;2", {{0.5f, 1.0f, 2.0f}}, {0}},
  };
  for (const ParsedCsvCase& c : cases) ExpectParsedCsv(c);
  // A thousands mark leaves no number: refused, not read as a smaller one.
  testing_support::LogCapture log;
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseCsv("Red;1.234,5;2;3", kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("line 1 does not convert (\"1.234.5\" is no number)")) << log.Text();
}

// Python's csv module and spreadsheets write tab-separated tables and put a
// note holding a line break in double quotes: the tabs' lines were refused
// as one field each, and so was a note's second line. A quote that never
// closes, or closes before more text, joins no lines (a damaged file reads
// line by line as before).
TEST(CountingExchangeTest, TabSeparatedLinesAndNotesOfSeveralLinesRead) {
  const ParsedCsvCase cases[] = {
      {"color\tx\ty\tz\r\nRed\t1.5\t2\t3\r\nBlue\t\"4\"\t 5 \t6\r\n",
       {{1.5f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 5}},
      {"Colour\tX\tY\tZ\tNote\nRed\t1\t2\t3\t\nGreen\t4\t5\t6\ta, b\n",
       {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 3}},
      {"color,x,y,z,note\nRed,1,2,3,\"two\nlines\"\nBlue,4,5,6, \"x\r\n\r\ny, \"\"z\"\"\" \r\nCyan,7,8,9,\"\"\n",
       {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}}, {0, 5, 4}},
      {"color\tx\ty\tz\tnote\nRed\t1\t2\t3\t\"tab\there\nand a line\"\nBlue\t4\t5\t6",
       {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 5}},
      {"color,x,y,z,note\nRed,1,2,3,\"cut\nBlue,4,5,6\n", {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 5}},
      {"color,x,y,z,note\nRed,1,2,3,\"a\nBlue,4,5,6,\"b\" c\n", {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {0, 5}},
  };
  for (const ParsedCsvCase& c : cases) ExpectParsedCsv(c);
  // A failing row is named by the line it starts on, as an editor shows it.
  testing_support::LogCapture log;
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseCsv("color,x,y,z,note\r\nRed,1,2,3,\"a\r\nb\rc\"\r\nRed,1,x,3,q",
                                          kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("line 5 does not convert")) << log.Text();
}

// The import replaces every stored point: a point whose colour names
// nothing was left out with a warning while the import said it was done.
TEST(CountingExchangeTest, AColourThatNamesNothingFailsTheWholeImportNamingIt) {
  testing_support::LogCapture log;
  std::vector<ColorPoint> points;
  // Names match case-sensitively.
  EXPECT_FALSE(CountingExchange::ParseCsv("color,x,y,z\nRed,1,2,3\ngreen,1,2,3\n", kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("line 3 does not convert (the colour \"green\" is none of Red, Orange, Yellow, Green, "
                           "Cyan, Blue, Violet and Eraser, nor a number)"))
      << log.Text();
  EXPECT_FALSE(CountingExchange::ParseJson(R"({"countingPoints":[{"color":"Red","x":1,"y":2,"z":3},
                                                {"x":1,"y":2,"z":3}]})",
                                           kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("element 2 does not convert (the colour \"\" is none")) << log.Text();
}

// A line cut short (a file cut mid-record) would lose its point while the
// import said it was done: it refuses the file, naming the line.
TEST(CountingExchangeTest, ALineCutShortFailsTheWholeImport) {
  testing_support::LogCapture log;
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseCsv("color,x,y,z\nRed,1,2,3\nRed,1,2\n", kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("Could not import counting points: line 3 has 3 fields; a point takes 4")) << log.Text();
  EXPECT_FALSE(CountingExchange::ParseVaa3D("##x,y,z\n10,20,30,0,1,,,255,0,0\n11,21\n", glm::vec3(64.0f), points));
  EXPECT_TRUE(log.Contains("Could not import counting points: line 3 has 2 fields; a marker takes x, y and z"))
      << log.Text();
  // A damaged file's endless line is refused at once, not parsed for minutes.
  const std::string endless = std::string(70000, '7') + ",2,3";
  EXPECT_FALSE(CountingExchange::ParseCsv("color,x,y,z\nRed," + endless + "\n", kUnitExchangeFrame, points));
  EXPECT_FALSE(CountingExchange::ParseVaa3D("##x,y,z\n" + endless + "\n", glm::vec3(64.0f), points));
  EXPECT_TRUE(log.Contains("Could not import counting points: line 2 is 70008 characters long; a line takes at most "
                           "65536"))
      << log.Text();
  EXPECT_TRUE(log.Contains("line 2 is 70004 characters long")) << log.Text();
}

TEST(CountingExchangeTest, ANumberThatDoesNotConvertFailsTheWholeImport) {
  testing_support::LogCapture log;
  for (const char* text :
       {"Red,1,2,3\nRed,1,x,3", "Red,1,2,3\n99999999999,1,2,3", "Red,1,2,1e99", "Red,1,2,3\nRed,,1,2,3",
        // A damaged or cut number is not the number it begins with.
        "Red,1,2,3\nRed,1.5x,2,3", "Red,1,2,3\nRed,1,2,3e", "Red,1,2,3\n3x,1,2,3", "Red,1,2,3\n2.5,1,2,3"}) {
    std::vector<ColorPoint> points;
    EXPECT_FALSE(CountingExchange::ParseCsv(text, kUnitExchangeFrame, points)) << text;
  }
  EXPECT_TRUE(log.Contains("line 2 does not convert"));
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseJson(R"({"countingPoints":[{"color":"Red","x":1,"y":2,"z":3},
                                                {"color":"Red","x":"one","y":2,"z":3}]})",
                                           kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("element 2 does not convert"));
  // Nested deeper than the parser goes, as in a damaged or hostile file.
  for (const std::string& text : {std::string("{ not json"), std::string(100000, '[') + std::string(100000, ']')}) {
    testing_support::LogCapture refused;
    EXPECT_FALSE(CountingExchange::ParseJson(text, kUnitExchangeFrame, points));
    EXPECT_TRUE(refused.Contains("Error parsing json file"));
  }
  EXPECT_FALSE(CountingExchange::ParseVaa3D("1,2,z,4", glm::vec3(10.0f), points));
  EXPECT_FALSE(CountingExchange::ParseVaa3D("1,2,3,4\n1,2.5q,3,4", glm::vec3(10.0f), points));
  EXPECT_TRUE(log.Contains("line 2 does not convert (\"2.5q\" is no number)")) << log.Text();
}

// A JSON point must say where it is: a coordinate that was missing or no
// number was read as 0 or 1, and a second document run on after the first
// was never read, while the import said it was done.
TEST(CountingExchangeTest, AJsonPointShortOfItsCoordinatesOrASecondDocumentFailsTheWholeImport) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"countingPoints":[{"color":"Red","x":1,"y":2,"z":3},{"color":"Red","x":1,"y":2}]})",
       "element 2 does not convert (a point's \"z\" is missing)"},
      {R"({"countingPoints":[{"color":"Red","x":true,"y":2,"z":3}]})",
       "element 1 does not convert (a point's \"x\" is not a number)"},
      {R"({"countingPoints":[{"color":"Red","x":1,"y":null,"z":3}]})", "a point's \"y\" is missing"},
      {R"({"countingPoints":[7]})", "element 1 does not convert"},
      {R"({"countingPoints":[{"color":"Red","x":1,"y":2,"z":3}]} {"countingPoints":[]})", "Error parsing json file"},
      {R"({"countingPoints":[{"color":"Red","x":1,"x":5,"y":2,"z":3}]})", "Error parsing json file"},
  };
  for (const auto& [text, message] : cases) {
    testing_support::LogCapture log;
    std::vector<ColorPoint> points;
    EXPECT_FALSE(CountingExchange::ParseJson(text, kUnitExchangeFrame, points)) << text;
    EXPECT_TRUE(log.Contains(message)) << text << "\n" << log.Text();
  }
}

// Files written on Windows (CR LF) and old Macs (CR) name the line an
// editor shows.
TEST(CountingExchangeTest, AFailingLineIsNamedAsAnEditorCountsItWhateverTheLineEnds) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    const std::string line = end;
    testing_support::LogCapture log;
    std::vector<ColorPoint> points;
    EXPECT_FALSE(CountingExchange::ParseCsv("color,x,y,z" + line + "Red,1,2,3" + line + "Red,1,x,3" + line,
                                            kUnitExchangeFrame, points));
    EXPECT_FALSE(CountingExchange::ParseVaa3D("##x,y,z,radius" + line + line + "1,2,3,4" + line + "1,z,3,4" + line,
                                              glm::vec3(10.0f), points));
    EXPECT_TRUE(log.Contains("line 3 does not convert")) << log.Text();
    EXPECT_TRUE(log.Contains("line 4 does not convert")) << log.Text();
  }
}

// "nan" and "inf" convert, but a point there could never be drawn, nor
// exported as a file that imports again: the whole import is refused.
TEST(CountingExchangeTest, APositionThatIsNotFiniteFailsTheWholeImport) {
  testing_support::LogCapture log;
  for (const char* text : {"Red,1,2,3\nRed,nan,2,3", "Red,1,2,3\nGreen,1,-inf,3"}) {
    std::vector<ColorPoint> points;
    EXPECT_FALSE(CountingExchange::ParseCsv(text, kUnitExchangeFrame, points)) << text;
  }
  EXPECT_TRUE(log.Contains("line 2 does not convert (the position is not finite)")) << log.Text();
  std::vector<ColorPoint> points;
  EXPECT_FALSE(CountingExchange::ParseJson(R"({"countingPoints":[{"color":"Red","x":1e39,"y":2,"z":3}]})",
                                           kUnitExchangeFrame, points));
  EXPECT_TRUE(log.Contains("element 1 does not convert (the position is not finite)")) << log.Text();
  EXPECT_FALSE(CountingExchange::ParseVaa3D("1,inf,2,4", glm::vec3(10.0f), points));
  // Finite in the file, but not once in voxels: a large physical position
  // over a small voxel size, or markers of a volume whose size is none.
  const ProjectIO::CoordinateFrame fine(glm::vec3(0.5f), glm::vec3(100.0f));
  testing_support::LogCapture converted;
  EXPECT_FALSE(CountingExchange::ParseCsv("Red,1,2,3\nRed,3e38,2,3", fine, points));
  EXPECT_FALSE(CountingExchange::ParseJson(R"({"countingPoints":[{"color":"Red","x":1,"y":-3e38,"z":3}]})", fine,
                                           points));
  EXPECT_FALSE(CountingExchange::ParseVaa3D("1,2,3,4", glm::vec3(NAN), points));
  EXPECT_TRUE(converted.Contains("line 2 does not convert (the position is not finite)")) << converted.Text();
  EXPECT_TRUE(converted.Contains("element 1 does not convert (the position is not finite)")) << converted.Text();
}

TEST(CountingExchangeTest, ImportedPositionsAreVoxelsAboutTheCentre) {
  // Voxel size 2 in the user's physical frame: a physical 4 is 2 voxels.
  const ProjectIO::CoordinateFrame physical(glm::vec3(2.0f), glm::vec3(100.0f));
  std::vector<ColorPoint> points;
  ASSERT_TRUE(CountingExchange::ParseCsv("Red,4,-6,8", physical, points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].position, glm::vec3(2.0f, -3.0f, 4.0f));
}

TEST(CountingExchangeTest, Vaa3DMarkersAreCentredWithYFlipped) {
  std::vector<ColorPoint> points;
  ASSERT_TRUE(CountingExchange::ParseVaa3D("#x,y,z,radius\n10,20,30,1,a\n0,0,0,1\n\n50,40,30,2,b,c\n1,2,3\n",
                                           glm::vec3(100.0f, 40.0f, 60.0f), points));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].position, glm::vec3(-40.0f, 0.0f, 0.0f));
  EXPECT_EQ(points[1].position, glm::vec3(-50.0f, 20.0f, -30.0f));
  EXPECT_EQ(points[2].position, glm::vec3(0.0f, -20.0f, 0.0f));
  EXPECT_EQ(points[3].position, glm::vec3(-49.0f, 18.0f, -27.0f)) << "x, y and z alone are a marker";
  for (const ColorPoint& point : points) EXPECT_EQ(point.color, 0);
}

}  // namespace
