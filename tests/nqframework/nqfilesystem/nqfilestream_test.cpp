#include "nqframework/nqfilesystem/nqfilestream.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/ziptestsupport.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"

namespace {

using testing_support::TempFolder;

// A missing name falls through to the local application data, so the user
// folders point into a temporary home for the length of each test.
class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      setenv(name, (home_ / name).c_str(), 1);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // For the rest of the test.
  void MountFontArchive() {
    const std::string archive = ziptest::BuildArchive([](NQ::ZipWriter& writer) {
      writer.AddDirectory("fonts/");
      writer.AddFile(std::string("fonts/face.ttf"), ziptest::HandleOver("0123456789"), 8);
    });
    fontArchive_ = std::make_unique<testing_support::ScopedMount>(
        std::make_shared<NQ::ZipReader>(ziptest::HandleOver(archive, "data.nq")));
  }
  std::string Read(FILE* stream, size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(FileHandleStreamRead(bytes.data(), 1, size, stream));
    return bytes;
  }

  testing_support::RestoredMounts mounts_;
  TempFolder home_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<testing_support::ScopedMount> fontArchive_;
};

TEST_F(FileStreamTest, FontOnlyInTheArchiveReadsSeeksAndTells) {
  MountFontArchive();
  FILE* stream = FileHandleStreamOpen("fonts/face.ttf", "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Read(stream, 4), "0123");
  EXPECT_EQ(FileHandleStreamSeek(stream, -3, 2), 0);
  EXPECT_EQ(FileHandleStreamTell(stream), 7u);
  EXPECT_EQ(Read(stream, 10), "789");
  EXPECT_EQ(FileHandleStreamSeek(stream, 2, 0), 0);
  EXPECT_EQ(FileHandleStreamSeek(stream, 3, 1), 0);
  EXPECT_EQ(Read(stream, 2), "56");
  EXPECT_EQ(FileHandleStreamSeek(stream, 0, 3), 1);
  EXPECT_EQ(FileHandleStreamSeek(stream, -1, 0), 1);
  EXPECT_EQ(FileHandleStreamTell(stream), 7u);
  // Two-byte elements: the result counts bytes.
  FileHandleStreamSeek(stream, 0, 0);
  char pairs[4];
  EXPECT_EQ(FileHandleStreamRead(pairs, 2, 2, stream), 4u);
  EXPECT_EQ(FileHandleStreamRead(pairs, SIZE_MAX, 2, stream), 0u);
  EXPECT_EQ(FileHandleStreamClose(stream), 0);
}

TEST_F(FileStreamTest, WorkingFolderFilesOpenWithTheirModes) {
  const std::string path = (home_ / "written.bin").string();
  FILE* created = FileHandleStreamOpen(path.c_str(), "w");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(FileHandleStreamClose(created), 0);
  EXPECT_TRUE(boost::filesystem::exists(path));

  home_.WriteFile("existing.bin", "abc");
  FILE* reading = FileHandleStreamOpen((home_ / "existing.bin").c_str(), "rb");
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(Read(reading, 3), "abc");
  EXPECT_EQ(FileHandleStreamClose(reading), 0);
}

TEST_F(FileStreamTest, MissingFilesGiveNoStream) {
  EXPECT_EQ(FileHandleStreamOpen("fonts/missing.ttf", "rb"), nullptr);
  EXPECT_EQ(FileHandleStreamOpen(nullptr, "rb"), nullptr);
}

TEST_F(FileStreamTest, CloseHandsOtherStreamsToTheCRuntime) {
  FILE* plain = fopen(home_.WriteFile("plain.bin", "x").c_str(), "rb");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(FileHandleStreamClose(plain), 0);
}

}  // namespace
