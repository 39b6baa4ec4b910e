// The OBJ text with its continued lines joined, read a megabyte at a time:
// each way a line can be continued (or not), with the backslash placed on
// either side of a chunk's end and the line end after it.
#include "foundation/meshset/objcontinuedlines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/tempfolder.h"

namespace {

std::string ReadJoined(const std::string& path) {
  ObjContinuedLines joined(path);
  std::ostringstream read;
  read << &joined;
  return read.str();
}

TEST(ObjContinuedLines, EveryContinuationReadsAsOneBlankWhereverAChunkEnds) {
  constexpr size_t kChunk = size_t(1) << 20;
  const struct {
    const char* what;
    std::string written;
    std::string read;
  } cases[] = {
      {"LF", "f 1\\\n2 3\n", "f 1 2 3\n"},
      {"CR LF", "f 1\\\r\n2 3\r\n", "f 1 2 3\r\n"},
      {"CR alone", "f 1\\\r2 3\r", "f 1 2 3\r"},
      {"two lines on", "f 1\\\n2\\\n3\n", "f 1 2 3\n"},
      {"an empty line continued", "v 1 2\\\n\\\n3\n", "v 1 2  3\n"},
      {"a backslash before the continuing one", "a\\\\\nb\n", "a\\ b\n"},
      {"a backslash inside a line", "map_Kd a\\b.png\n", "map_Kd a\\b.png\n"},
      {"a backslash ending the file", "f 1 2 3\\", "f 1 2 3\\"},
      {"a backslash and CR ending the file", "f 1 2 3\\\r", "f 1 2 3 "},
  };
  testing_support::TempFolder folder;
  for (const auto& c : cases) {
    // The case's first backslash from three bytes before the first chunk's
    // end to two after.
    for (size_t at = kChunk - 3; at <= kChunk + 2; ++at) {
      SCOPED_TRACE(std::string(c.what) + ", the backslash at " + std::to_string(at));
      const std::string lead(at - c.written.find('\\'), 'x');
      const std::string path = folder.WriteFile("t.obj", lead + c.written).string();
      const std::string read = ReadJoined(path);
      ASSERT_EQ(read.size(), lead.size() + c.read.size());
      EXPECT_EQ(read.substr(lead.size()), c.read);
    }
  }
  // A UTF-8 byte order mark is left out at the file's start only.
  const struct {
    std::string written;
    std::string read;
  } marks[] = {
      {"\xEF\xBB\xBFv 1 2 3\n", "v 1 2 3\n"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBBv\n", "\xEF\xBBv\n"},
      {"v\n\xEF\xBB\xBF\n", "v\n\xEF\xBB\xBF\n"},
  };
  for (const auto& m : marks) EXPECT_EQ(ReadJoined(folder.WriteFile("m.obj", m.written).string()), m.read);
  EXPECT_EQ(ReadJoined((folder / "missing.obj").string()), "");
  EXPECT_FALSE(ObjContinuedLines((folder / "missing.obj").string()).IsOpen());
}

}  // namespace
