#include "misc/filehelpers/stringutils.h"

#include <gtest/gtest.h>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

namespace {

TEST(StringUtilsTest, Str2ipPacksFourPartsMostSignificantFirst) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"192.168.1.20", 0xC0A80114u},
      {"10.0.0.1", 0x0A000001u},
      {"1.2.3", 0x01020300u},
      {"1.256.3.4", 0x01000304u},
      {"", 0u},
      {"1.2.3.4.5", 0x01020304u},
      {"x.2.y.4", 0x00020004u},
      {"255.255.255.255", 0xFFFFFFFFu},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(str2ip(text), address) << text;
}

TEST(StringUtilsTest, ReadFileToStringReadsFromThePositionToTheEndAndKeepsThePosition) {
  const std::string bytes = "0123456789";
  NQ::FileHandle file(new NQ::MemoryFile(bytes.data(), bytes.size()));
  EXPECT_EQ(ReadFileToString(file), bytes);
  EXPECT_EQ(file.Tell(), 0u);
  file.Seek(4);
  EXPECT_EQ(ReadFileToString(file), "456789");
  EXPECT_EQ(file.Tell(), 4u);
  file.Seek(20);
  EXPECT_EQ(ReadFileToString(file), "");
  EXPECT_EQ(ReadFileToString(NQ::FileHandle()), "");
}

TEST(StringUtilsTest, TextLinesEndAtLfCrLfOrALoneCr) {
  using Lines = std::vector<std::string>;
  const std::pair<const char*, Lines> cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b", ""}},
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"a\rb\r", {"a", "b", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TextLines(text), lines) << testing::PrintToString(text);
}

TEST(CsvFieldTest, QuotesOnlyWhatWouldSplitOrEndAFieldAndDoublesInnerQuotes) {
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a, b"), "\"a, b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvField("carriage\rreturn"), "\"carriage\rreturn\"");
}

}  // namespace
