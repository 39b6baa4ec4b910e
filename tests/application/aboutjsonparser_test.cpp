/*
 * Feeds JSON text straight to the parser and reads the result back through the list and the lookup
 * by name, so no licence file is needed. A LogCapture separates two kinds of empty result: text
 * that fails to parse warns, while valid JSON without a usable list stays silent.
 */
#include "aboutjsonparser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/logcapture.h"

using testing::IsEmpty;
using testing_support::LogCapture;

namespace {

// Five elements give four entries: the bare string is dropped, while the second "zlib" and the
// entry with wrongly typed values stay.
const char* kLicenses = R"({
  "version": "1", "revisionDate": "2024-01-01",
  "VelquorLibs": [
    {"name": "zlib", "license": "Zlib", "website": "https://zlib.net"},
    {"name": "GLM", "license": "MIT"},
    {"name": "zlib", "license": "second", "website": "w"},
    {"name": 7, "license": ["MIT"], "website": true},
    "not an object"
  ]
})";

TEST(AboutJSONParserTest, ReadsEntriesInFileOrder) {
  AboutJSONParser parser;
  parser.ParseAboutText(kLicenses);
  const auto list = parser.GetLicenseList();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "zlib");
  EXPECT_EQ(list[0].website, "https://zlib.net");
  EXPECT_EQ(list[1].license, "MIT");
  EXPECT_EQ(list[1].website, "");
  // Numbers and booleans take JsonCpp's conversion; an array reads as empty.
  EXPECT_EQ(list[3].name, "7");
  EXPECT_EQ(list[3].license, "");
  EXPECT_EQ(list[3].website, "true");
}

TEST(AboutJSONParserTest, LooksEntriesUpByExactName) {
  AboutJSONParser parser;
  parser.ParseAboutText(kLicenses);
  // Of the two "zlib" entries the first answers, with "Zlib" and not "second".
  EXPECT_EQ(parser.GetLicenseEntry("zlib").license, "Zlib");
  const auto none = parser.GetLicenseEntry("ZLIB");
  EXPECT_EQ(none.name + none.license + none.website, "");
}

TEST(AboutJSONParserTest, ASecondParseReplacesTheList) {
  AboutJSONParser parser;
  parser.ParseAboutText(kLicenses);
  parser.ParseAboutText(R"({"VelquorLibs": [{"name": "only"}]})");
  ASSERT_EQ(parser.GetLicenseList().size(), 1u);
  EXPECT_EQ(parser.GetLicenseList()[0].name, "only");
}

TEST(AboutJSONParserTest, BrokenDocumentsWarnAndLeaveTheListEmpty) {
  AboutJSONParser parser;
  parser.ParseAboutText(kLicenses);
  LogCapture log;
  parser.ParseAboutText("{\"VelquorLibs\": [");
  EXPECT_THAT(parser.GetLicenseList(), IsEmpty());
  EXPECT_TRUE(log.Contains("W: Failed to parse licenses.json: "));
  EXPECT_TRUE(log.Contains("File:"));

  // Fills the list again, so that the empty list below proves the failed parse cleared it.
  parser.ParseAboutText(kLicenses);
  // The brackets balance; it is their depth of 100000 that JsonCpp refuses, and the parser has to
  // turn that into a warning.
  parser.ParseAboutText("{\"VelquorLibs\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  EXPECT_THAT(parser.GetLicenseList(), IsEmpty());
  EXPECT_TRUE(log.Contains("Exceeded stackLimit"));
}

TEST(AboutJSONParserTest, DocumentsWithoutTheListAreQuietlyEmpty) {
  // All four are valid JSON: an object without the key, two roots that are no objects, and a key
  // holding a number.
  for (const char* document : {"{\"version\": \"2\"}", "[1, 2]", "\"text\"", "{\"VelquorLibs\": 3}"}) {
    LogCapture log;
    AboutJSONParser parser;
    parser.ParseAboutText(document);
    EXPECT_THAT(parser.GetLicenseList(), IsEmpty()) << document;
    EXPECT_FALSE(log.Contains("W: ")) << document;
  }
}

}  // namespace
