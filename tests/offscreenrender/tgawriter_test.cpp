// The cube faces' TGA form: the 18-byte header, then blue, green, red.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "offscreenrender/tgawriter.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

TEST(TGAWriter, WritesTheHeaderAndThePixelsInBGROrder) {
  testing_support::TempFolder folder;
  const std::string path = (folder / "face.tga").string();
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_TRUE(WriteTGA(path, 3, 2, rgb));
  const std::string bytes = folder.ReadFile("face.tga");
  ASSERT_EQ(bytes.size(), 18u + 18u);
  const std::string header(bytes.data(), 18);
  const std::string expected("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x18\0", 18);
  EXPECT_EQ(header, expected);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 24), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(TGAWriter, RefusesDataThatDoesNotMatchTheSize) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  EXPECT_FALSE(WriteTGA((folder / "short.tga").string(), 4, 4, std::vector<uint8_t>(10)));
  EXPECT_FALSE(WriteTGA((folder / "none.tga").string(), 0, 4, {}));
  EXPECT_TRUE(log.Contains("does not match"));
  EXPECT_FALSE(WriteTGA((folder / "missing" / "face.tga").string(), 1, 1, {1, 2, 3}));
  EXPECT_TRUE(log.Contains("Could not write"));
}

// A face the disk cannot take whole (a write or the close failing part
// way) is refused with its file and the cause, and the face written there
// before stays whole, with nothing beside it.
TEST(TGAWriter, AFaceTheDiskCannotTakeLeavesTheEarlierOne) {
  using Operation = testing_support::FaultStorage::Operation;
  for (const Operation failing : {Operation::kWrite, Operation::kSync}) {
    testing_support::TempFolder folder;
    const std::string path = folder.WriteFile("face.tga", "an earlier face").string();
    testing_support::LogCapture log;
    {
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      faults.FailNth(failing, 1, ENOSPC);
      EXPECT_FALSE(WriteTGA(path, 1, 1, {1, 2, 3}));
    }
    EXPECT_TRUE(log.Contains("Could not write " + path + ": " + std::strerror(ENOSPC))) << log.Text();
    EXPECT_EQ(folder.ReadFile("face.tga"), "an earlier face");
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folder.Path()), {}), 1);
  }
}

}  // namespace
