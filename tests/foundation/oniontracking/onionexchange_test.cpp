// The onion series CSV: the header and signed lines, the colour names,
// the three line ends, header lines anywhere, and the refusals that keep
// the stored series.
#include "foundation/oniontracking/onionexchange.h"

#include <gtest/gtest.h>

#include "support/logcapture.h"

namespace {

const ProjectIO::CoordinateFrame kUnitOnionFrame{glm::vec3(1.0f), glm::vec3(10.0f)};

StateRecords::OnionPointSeries MakeOnionSeries(const glm::ivec3& colour, std::map<int32_t, glm::vec3> points) {
  StateRecords::OnionPointSeries series;
  series.m_color = colour;
  series.framePositions = std::move(points);
  return series;
}

TEST(OnionExchangeTest, CsvWritesSignedIdsAndFramesWithPaletteNames) {
  const OnionExchange::SeriesMap series{
      {-2, MakeOnionSeries(glm::ivec3(0, 0, 255), {{-1, glm::vec3(1.0f, 2.0f, 3.0f)}})},
      {3, MakeOnionSeries(glm::ivec3(10, 20, 30), {{4, glm::vec3(0.0f)}})},
      {4, MakeOnionSeries(glm::ivec3(0, 0, 255), {})}};
  EXPECT_EQ(OnionExchange::CsvText(series, kUnitOnionFrame),
            "SERIES,COLOR,FRAME,X,Y,Z\n"
            "-2,Blue,-1,1.000000,2.000000,3.000000\n"
            "3,Unknown,4,0.000000,0.000000,0.000000\n");
}

TEST(OnionExchangeTest, AWrittenFileReadsBackWithUnknownColoursBlack) {
  const OnionExchange::SeriesMap series{
      {-2, MakeOnionSeries(glm::ivec3(0, 0, 255), {{-1, glm::vec3(1.0f, 2.0f, 3.0f)}})},
      {3, MakeOnionSeries(glm::ivec3(10, 20, 30), {{4, glm::vec3(5.0f)}})}};
  OnionExchange::SeriesMap read;
  ASSERT_TRUE(OnionExchange::ParseCsv(OnionExchange::CsvText(series, kUnitOnionFrame), kUnitOnionFrame, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at(-2).framePositions, series.at(-2).framePositions);
  EXPECT_EQ(read.at(-2).m_color, glm::ivec3(0, 0, 255));
  EXPECT_EQ(read.at(3).m_color, glm::ivec3(0));
}

TEST(OnionExchangeTest, TheFirstLineOfASeriesGivesItsColour) {
  OnionExchange::SeriesMap read;
  ASSERT_TRUE(OnionExchange::ParseCsv("3,Blue,7,1,2,3\n3,Red,8,4,5,6\n", kUnitOnionFrame, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.at(3).m_color, glm::ivec3(0, 0, 255));
  EXPECT_EQ(read.at(3).framePositions,
            (std::map<int32_t, glm::vec3>{{7, glm::vec3(1, 2, 3)}, {8, glm::vec3(4, 5, 6)}}));
}

TEST(OnionExchangeTest, LineEndsBlankLinesAndHeadersAnywhereReadTheSame) {
  const char* files[] = {
      "SERIES,COLOR,FRAME,X,Y,Z\r\n1,Green,2,1,1,1\r\n\r\n1,Green,3,2,2,2\r\n",
      "SERIES,COLOR,FRAME,X,Y,Z\n1,Green,2,1,1,1\n   \n1,Green,3,2,2,2\n",
      "SERIES,COLOR,FRAME,X,Y,Z\r1,Green,2,1,1,1\r1,Green,3,2,2,2",
      "1,Green,2,1,1,1\nSERIES,COLOR,FRAME,X,Y,Z\n1,Green,3,2,2,2\nSERIES again\n",
  };
  for (const char* text : files) {
    OnionExchange::SeriesMap read;
    ASSERT_TRUE(OnionExchange::ParseCsv(text, kUnitOnionFrame, read)) << text;
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_EQ(read.at(1).framePositions.size(), 2u) << text;
    EXPECT_EQ(read.at(1).m_color, glm::ivec3(0, 240, 15)) << text;
  }
}

// Spreadsheets and scripts write blanks after the commas, a byte order mark
// before the header, or the header in small letters: each point keeps its
// series, colour and frame.
TEST(OnionExchangeTest, BlanksQuotesAByteOrderMarkAndTheHeaderInAnyCaseReadAsTheWriterMeantThem) {
  const char* files[] = {
      "SERIES, COLOR, FRAME, X, Y, Z\n1, Green, 2, 1, 1, 1\n1,\tGreen ,3 , 2, 2, 2 \n",
      "\xEF\xBB\xBFSERIES,COLOR,FRAME,X,Y,Z\r\n1,Green,2,1,1,1\r\n1,Green,3,2,2,2\r\n",
      "series,color,frame,x,y,z\n1,Green,2,1,1,1\n1,Green,3,2,2,2\n",
      // Every field in double quotes, as spreadsheets may write them.
      "\"SERIES\",\"COLOR\",\"FRAME\",\"X\",\"Y\",\"Z\"\n\"1\",\"Green\",\"2\",\"1\",\"1\",\"1\"\n"
      "\"1\", \"Green\" ,\"3\",\"2\",\"2\",\"2\"\n",
      // A spreadsheet that writes decimals after a comma separates by ';'.
      "SERIES;COLOR;FRAME;X;Y;Z\r\n1;Green;2;1,0;1;1\r\n1;Green;3;2;2,00;2\r\n",
      // Tab-separated, as Python's excel-tab dialect writes them.
      "SERIES\tCOLOR\tFRAME\tX\tY\tZ\r\n1\tGreen\t2\t1.0\t1\t1\r\n1\t\"Green\"\t3\t2\t2\t2\r\n",
  };
  for (const char* text : files) {
    OnionExchange::SeriesMap read;
    ASSERT_TRUE(OnionExchange::ParseCsv(text, kUnitOnionFrame, read)) << text;
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_EQ(read.at(1).framePositions,
              (std::map<int32_t, glm::vec3>{{2, glm::vec3(1.0f)}, {3, glm::vec3(2.0f)}}))
        << text;
    EXPECT_EQ(read.at(1).m_color, glm::ivec3(0, 240, 15)) << text;
  }
}

TEST(OnionExchangeTest, BadFieldCountsAndNumbersFailNamingTheLine) {
  struct BadOnionCsv {
    const char* text;
    const char* message;
  };
  const BadOnionCsv cases[] = {
      {"SERIES,COLOR,FRAME,X,Y,Z\n3,Blue,7,1,,3\n", "Invalid number in line 2"},
      {"SERIES,COLOR,FRAME,X,Y,Z\n3,Blue,7,1,2,3,\n",
       "Invalid number of fields in line 2 of imported onion tracking CSV."},
      {"3,Blue,7,1,2\n", "Invalid number of fields in line 1"},
      {"x,Blue,7,1,2,3\n", "Invalid number in line 1"},
      {"3,Blue,99999999999,1,2,3\n", "Invalid number in line 1"},
      // What only begins with a number would be read as another point.
      {"3,Blue,7.5,1,2,3\n", "Invalid number in line 1"},
      {"3x,Blue,7,1,2,3\n", "Invalid number in line 1"},
      {"3,Blue,7,1,2,3q\n", "Invalid number in line 1"},
      {"3,Blue,7,0x10,2,3\n", "Invalid number in line 1"},  // C's hexadecimal, which no table writer means
      // A series holds one point a frame: a second would replace the first.
      {"3,Blue,7,1,2,3\n4,Red,7,1,2,3\n3,Blue,7,4,5,6\n",
       "Line 3 of imported onion tracking CSV gives series 3 a second point at frame 7."},
      // Files written on Windows count their lines as those of LF files.
      {"SERIES,COLOR,FRAME,X,Y,Z\r\n3,Blue,7,1,2,3\r\n3,Blue,8,1,x,3\r\n", "Invalid number in line 3 "},
      {"SERIES,COLOR,FRAME,X,Y,Z\r\n\r\n3,Blue,7,1,2\r\n", "Invalid number of fields in line 3 "},
      {"SERIES,COLOR,FRAME,X,Y,Z\r3,Blue,7,1,2,3\r3,Blue,8,1,x,3\r", "Invalid number in line 3 "},
  };
  for (const BadOnionCsv& c : cases) {
    testing_support::LogCapture log;
    OnionExchange::SeriesMap read;
    EXPECT_FALSE(OnionExchange::ParseCsv(c.text, kUnitOnionFrame, read)) << c.text;
    EXPECT_TRUE(log.Contains(c.message)) << c.text;
  }
}

TEST(OnionExchangeTest, CoordinatesThatAreNoFiniteFloatsAreRefusedOnEveryAxis) {
  const char* cases[] = {"1,Red,0,1e300,2,3\n", "1,Red,0,1,1e300,3\n", "1,Red,0,1,2,1e300\n", "1,Red,0,1,2,-1e300\n",
                         "1,Red,0,nan,2,3\n",   "1,Red,0,1,inf,3\n",   "1,Red,0,1,2,NaN\n"};
  for (const char* text : cases) {
    testing_support::LogCapture log;
    OnionExchange::SeriesMap read;
    EXPECT_FALSE(OnionExchange::ParseCsv(text, kUnitOnionFrame, read)) << text;
    EXPECT_TRUE(read.empty()) << text;
    EXPECT_TRUE(log.Contains("Invalid number in line 1")) << text;
  }
  // Finite in the file, beyond a float once scaled into voxels.
  const ProjectIO::CoordinateFrame tiny{glm::vec3(1e-30f), glm::vec3(10.0f)};
  OnionExchange::SeriesMap read;
  EXPECT_FALSE(OnionExchange::ParseCsv("1,Red,0,1,2,1e20\n", tiny, read));
}

// A damaged file's endless line is refused at once, not parsed for minutes.
TEST(OnionExchangeTest, ALineLongerThanAnyPointsIsRefusedNamingIt) {
  testing_support::LogCapture log;
  OnionExchange::SeriesMap read;
  const std::string text = "SERIES,COLOR,FRAME,X,Y,Z\n1,Red,0,1,2,3\n1,Red,1," + std::string(70000, '7') + ",2,3\n";
  EXPECT_FALSE(OnionExchange::ParseCsv(text, kUnitOnionFrame, read));
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(log.Contains("Line 3 of imported onion tracking CSV is 70012 characters long; a line takes at most "
                           "65536"))
      << log.Text();
}

TEST(OnionExchangeTest, AnEmptyOrHeaderOnlyFileIsRefused) {
  for (const char* text : {"", "SERIES,COLOR,FRAME,X,Y,Z\n", "\r\n  \n"}) {
    testing_support::LogCapture log;
    OnionExchange::SeriesMap read{{1, {}}};
    EXPECT_FALSE(OnionExchange::ParseCsv(text, kUnitOnionFrame, read)) << text;
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(log.Contains("The imported onion tracking CSV holds no points; the stored series are kept."));
  }
}

}  // namespace
