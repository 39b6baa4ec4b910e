// The classroom back end's lists of published files and download
// addresses, read as the file sync reads them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>

#include "online/classroomfilelist.h"
#include "support/logcapture.h"

namespace {

Json::Value ClassroomReply(const std::string& text) {
  Json::Value value;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
  return value;
}

TEST(ClassroomFileListTest, EachPublishedPathGivesItsNameRequestEntryAndChecksumOrIsLeftOut) {
  testing_support::LogCapture log;
  const std::vector<ClassroomPublishedFile> files = ClassroomFileList::ReadPublished(ClassroomReply(
      R"({"class-a/brain.vqg": "q3Zs", "talk.vqp": 7, "a/b/../..": "x", "a/.": "x", "c/x,y.vqg": "x",)"
      R"( "c;d/z.vqg": "x", "class-a/notes": "n"})"));
  ASSERT_EQ(files.size(), 3u);
  // Members come in the reply's sorted order.
  EXPECT_EQ(files[0].RequestEntry(), "class-a;brain.vqg");
  EXPECT_EQ(files[0].stem, "brain");
  EXPECT_EQ(files[0].extension, ".vqg");
  EXPECT_TRUE(files[0].hasChecksum);
  EXPECT_EQ(files[0].checksum, "q3Zs");
  EXPECT_EQ(files[1].RequestEntry(), "class-a;notes");
  EXPECT_EQ(files[1].extension, "");
  // A checksum that is not text matches no copy: the file is fetched.
  EXPECT_EQ(files[2].RequestEntry(), ";talk.vqp");
  EXPECT_FALSE(files[2].hasChecksum);
  // One name with a request separator would have split the request and
  // failed the whole sync on the address count.
  EXPECT_TRUE(log.Contains("The published file c/x,y.vqg holds a separator of the download request"));
  EXPECT_TRUE(log.Contains("The published file c;d/z.vqg holds a separator of the download request"));
  EXPECT_TRUE(log.Contains("The published file a/b/../.. has no plain file name and is skipped"));
  EXPECT_TRUE(log.Contains("The published file a/. has no plain file name and is skipped"));

  EXPECT_TRUE(ClassroomFileList::ReadPublished(ClassroomReply(R"(["a/b.vqg"])")).empty());
  EXPECT_TRUE(ClassroomFileList::ReadPublished(Json::Value()).empty());
}

TEST(ClassroomFileListTest, AddressesComeOnePerFileAskedForOrNotAtAll) {
  testing_support::LogCapture log;
  EXPECT_EQ(ClassroomFileList::ReadAddresses(ClassroomReply(R"(["https://a/1", 2, "https://a/3"])"), 3),
            (std::vector<std::string>{"https://a/1", "", "https://a/3"}));
  EXPECT_FALSE(log.Contains("Wrong number of presigned URLs"));
  for (const char* reply : {R"(["https://a/1"])", R"({"0": "https://a/1", "1": "x"})", "null"}) {
    SCOPED_TRACE(reply);
    EXPECT_TRUE(ClassroomFileList::ReadAddresses(ClassroomReply(reply), 2).empty());
  }
  EXPECT_TRUE(log.Contains("Wrong number of presigned URLs. Aborting sync"));
}

}  // namespace
