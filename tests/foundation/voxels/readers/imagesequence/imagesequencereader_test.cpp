/*
 * Tests the logic shared by image sequence readers without real image files, through a fake
 * subclass that describes and decodes pictures held in a map. Opening takes the volume's format
 * from the first description and, when headers can be read, compares the later files with it.
 * ReadBlock then maps a plane number to a file and a plane within it, calls DecodePlane, and fits
 * or blanks a result of another format. The fake counts its decodes, which lets the tests prove
 * that opening and refused requests decode nothing.
 */
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <optional>

#include "support/logcapture.h"

using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

using Description = ImageSequenceReader::FileDescription;

// A count that no real picture has. It marks the description a reader holds before OpenFiles;
// opening replaces it, even with an empty list.
constexpr auto kUnopenedChannels = static_cast<ProjectIO::Channels>(-1);

// The defaults give one 8-bit plane with a single channel, so a test spells out only what differs.
// Voxel size and unit keep the defaults of the description.
Description Picture(uint32_t width, uint32_t height,
                    ProjectIO::DataType type = ProjectIO::UINT8,
                    ProjectIO::Channels channels = ProjectIO::SingleChannel, int planes = 1) {
  Description description;
  description.width = width;
  description.height = height;
  description.dataType = type;
  description.channels = channels;
  description.planes = planes;
  return description;
}

// A sequence over made-up files: each known path has a description, and its
// plane p decodes to a raster of that description filled with the file's
// value plus p. Unknown paths cannot be described or decoded.
class FakeSequenceReader : public ImageSequenceReader {
 public:
  // The strings return in the messages the tests look for, such as "TEST file second differs in
  // size or format". The picture after them is the description in force until files are opened.
  FakeSequenceReader()
      : ImageSequenceReader({"TEST", "Test files are read in whole planes", "size or format"},
                            Picture(0, 0, ProjectIO::UINT8, kUnopenedChannels)) {}

  // Adding a path again replaces its entry. Paths are only map keys; nothing is read from disk.
  void Add(const std::string& path, const Description& description, uint8_t value) {
    m_files[path] = {description, value};
  }
  // Later files are described from their "headers" when opening.
  void CheckHeaders() { m_checksHeaders = true; }
  int Decodes() const { return m_decodes; }

 private:
  struct File {
    Description description;
    uint8_t value;
  };

  // An unknown path gets a default description, which the base class treats as a file that cannot
  // be described.
  Description DescribeFile(const std::string& path) const override {
    const auto file = m_files.find(path);
    return file == m_files.end() ? Description{} : file->second.description;
  }

  // An empty optional means the format offers no header check, so opening accepts the later files
  // unseen and a mismatch shows up only when the plane is read. Once checking is on, an unknown
  // path returns a default description instead, which counts as a failure.
  std::optional<Description> DescribeHeader(const std::string& path) const override {
    if (!m_checksHeaders) return std::nullopt;
    return DescribeFile(path);
  }

  Raster DecodePlane(const std::string& path, int plane) const override {
    // Counted before the lookup, so a failed attempt to decode counts as well.
    ++m_decodes;
    const auto file = m_files.find(path);
    if (file == m_files.end()) return Raster();
    const Description& d = file->second.description;
    // The raster takes the size and type of this file, not of the volume, so it is left to the
    // base class to handle a mismatch.
    Raster raster = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(d.dataType, d.channels),
        glm::ivec3(static_cast<int>(d.width), static_cast<int>(d.height), 1));
    // The sum is reduced to a byte. Value 10 and plane 2 give 12, so a pixel tells which file and
    // which plane it came from.
    const auto value = static_cast<uint8_t>(file->second.value + plane);
    std::fill_n(raster.GetData(), raster.GetLength(), value);
    return raster;
  }

  std::map<std::string, File> m_files;
  bool m_checksHeaders = false;
  // Mutable because DecodePlane is const, and atomic so the count stays right if planes are
  // decoded on several threads.
  mutable std::atomic<int> m_decodes{0};
};

class ImageSequenceReaderTest : public testing::Test {
 protected:
  Raster ReadPlane(int z) {
    const glm::ivec3 size = reader_.GetSize();
    return reader_.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
  }

  FakeSequenceReader reader_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(ImageSequenceReaderTest, TheFirstFileDescribesTheVolume) {
  EXPECT_EQ(reader_.GetChannelsCount(), -1) << "the unopened description";
  Description first = Picture(6, 4, ProjectIO::UINT16, ProjectIO::ThreeChannels);
  first.voxelDimensions = glm::vec3(0.5f, 0.25f, 2.0f);
  first.voxelUnit = "mm";
  reader_.Add("a", first, 1);
  reader_.Add("b", Picture(9, 9), 2);
  // File "b" has another size and "c" is unknown, yet opening succeeds because header checks are
  // off. The depth is simply three files of one plane each.
  reader_.OpenFiles({"a", "b", "c"});
  EXPECT_EQ(reader_.GetSize(), glm::ivec3(6, 4, 3));
  EXPECT_EQ(reader_.GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(reader_.GetChannelsCount(), ProjectIO::ThreeChannels);
  EXPECT_EQ(reader_.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.0f));
  EXPECT_EQ(reader_.GetVoxelUnit(), "mm");
  EXPECT_EQ(reader_.GetFrameCount(), 1);
  EXPECT_FALSE(reader_.HasSupportOfArbitraryReads());
  EXPECT_EQ(reader_.Decodes(), 0) << "describing decodes no plane";
}

TEST_F(ImageSequenceReaderTest, PlaneZIsFileZAndWrapsPastTheEnd) {
  // The product is cut to a byte: 'a' is 97, and 970 mod 256 is 202. The files "b" and "c" get 212
  // and 222, so the three stay distinct.
  for (const char* name : {"a", "b", "c"}) reader_.Add(name, Picture(3, 2), uint8_t(10 * name[0]));
  reader_.OpenFiles({"a", "b", "c"});
  for (int z : {0, 1, 2, 3, 7}) {
    const Raster plane = ReadPlane(z);
    ASSERT_EQ(plane.GetSize(), glm::ivec3(3, 2, 1)) << z;
    // Plane 7 wraps to 7 % 3 = 1 and must show file "b". The pixel checked is the last of the 3 x
    // 2 plane, which also shows that the plane is filled to its end.
    EXPECT_EQ(plane.GetScanLinePtr(1)[2], uint8_t(10 * ("abc"[z % 3]))) << z;
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ImageSequenceReaderTest, FilesOfSeveralPlanesFollowEachOther) {
  reader_.Add("a", Picture(2, 2, ProjectIO::UINT8, ProjectIO::SingleChannel, 3), 10);
  reader_.Add("b", Picture(2, 2, ProjectIO::UINT8, ProjectIO::SingleChannel, 3), 20);
  reader_.OpenFiles({"a", "b"});
  EXPECT_EQ(reader_.GetSize(), glm::ivec3(2, 2, 6));
  // With three planes to a file, plane 5 is file 5 / 3 = 1, plane 2, giving 20 + 2 = 22. Plane 7
  // wraps around the six planes to 1, the second plane of "a", giving 11.
  const std::pair<int, uint8_t> expected[] = {{0, 10}, {2, 12}, {3, 20}, {5, 22}, {7, 11}};
  for (const auto& [z, value] : expected) EXPECT_EQ(ReadPlane(z).GetData()[0], value) << z;
}

TEST_F(ImageSequenceReaderTest, LaterFileOfAnotherSizeOrTypeGivesAZeroPlaneAndAWarning) {
  struct Case {
    const char* name;
    Description second;
  };
  const Case cases[] = {
      {"wider", Picture(5, 2)},
      {"taller", Picture(4, 3)},
      {"16-bit", Picture(4, 2, ProjectIO::UINT16)},
      {"two channels", Picture(4, 2, ProjectIO::UINT8, ProjectIO::TwoChannels)},
  };
  for (const Case& c : cases) {
    // A capture of its own for each case, so a warning from an earlier case cannot satisfy the
    // check below.
    LogCapture log;
    FakeSequenceReader reader;
    reader.Add("first", Picture(4, 2), 7);
    reader.Add("second", c.second, 9);
    reader.OpenFiles({"first", "second"});
    const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(4, 2, 1), 0);
    ASSERT_TRUE(plane.Valid()) << c.name;
    // The empty plane has the type and size of the first file, not those of the odd one, so
    // callers get the format the volume announced.
    EXPECT_EQ(plane.GetDataType(), Raster::R8) << c.name;
    EXPECT_EQ(plane.GetSize(), glm::ivec3(4, 2, 1)) << c.name;
    EXPECT_EQ(std::count(plane.GetData(), plane.GetData() + plane.GetLength(), 0),
              static_cast<long>(plane.GetLength()))
        << c.name;
    EXPECT_TRUE(log.Contains(
        "TEST file second differs in size or format from the first file; its plane stays empty"))
        << c.name;
  }
}

// A format whose headers can be read checks every later file when opened:
// never a silent zero plane.
TEST_F(ImageSequenceReaderTest, CheckedListsRefuseOddFilesNamingThemOrPadThemWhenAllowed) {
  struct Case {
    const char* name;
    Description second;
    const char* refusal;  // besides the path; "" when odd planes let it in
  };
  // Both size cases are larger than 4 x 2 in one direction, and "wider" is also shorter, so
  // fitting has to crop and pad. Differences in sample type, channels or planes per file, and
  // undescribable files, are refused even when odd planes are allowed.
  const Case cases[] = {
      {"wider", Picture(5, 1), ""},
      {"taller", Picture(3, 3), ""},
      {"16-bit", Picture(4, 2, ProjectIO::UINT16),
       "4 x 2 pixels of 1 16-bit sample, unlike 4 x 2 pixels of 1 8-bit sample in first"},
      {"two channels", Picture(4, 2, ProjectIO::UINT8, ProjectIO::TwoChannels), "of 2 8-bit samples, unlike"},
      {"two planes", Picture(4, 2, ProjectIO::UINT8, ProjectIO::SingleChannel, 2), "in 2 planes, unlike"},
      {"undescribable", Picture(0, 0), "cannot be decoded as TEST (the file is damaged or truncated)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool allowed : {false, true}) {
      LogCapture log;
      FakeSequenceReader reader;
      reader.CheckHeaders();
      reader.SetOddPlanesAllowed(allowed);
      reader.Add("first", Picture(4, 2), 7);
      reader.Add("second", c.second, 9);
      reader.Add("third", Picture(4, 2), 11);
      reader.OpenFiles({"first", "second", "third"});
      // Without permission every case is refused; with it, only those that have a refusal text.
      const bool refused = !allowed || *c.refusal != '\0';
      const std::string said = *c.refusal != '\0' ? c.refusal : "(a series needs planes of one size)";
      // A refusal clears width and height but keeps the depth at the three listed files, so
      // callers should test x or y to see whether opening worked.
      EXPECT_EQ(reader.GetSize(), refused ? glm::ivec3(0, 0, 3) : glm::ivec3(4, 2, 3));
      EXPECT_EQ(reader.GetError().rfind("second: ", 0), refused ? 0u : std::string::npos) << reader.GetError();
      if (refused) {
        EXPECT_THAT(reader.GetError(), HasSubstr(said));
      }
      // An accepted odd file leaves one warning naming it; the third file matches the first and
      // adds none.
      EXPECT_EQ(reader.GetWarnings().size(), refused ? 0u : 1u);
      EXPECT_EQ(reader.Decodes(), 0) << "checking decodes no plane";
      if (refused) continue;
      EXPECT_THAT(reader.GetWarnings()[0], HasSubstr("second: "));
      const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(4, 2, 1), 0);
      ASSERT_EQ(plane.GetSize(), glm::ivec3(4, 2, 1));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          // Pixels keep their position from the top left corner. The 5 x 1 picture fills row 0 and
          // leaves row 1 zero; the 3 x 3 one fills columns 0 to 2 of both rows, and its third row
          // is dropped.
          const bool inside = x < int(c.second.width) && y < int(c.second.height);
          EXPECT_EQ(plane.GetScanLinePtr(y)[x], inside ? 9 : 0) << x << "," << y;
        }
    }
  }
}

TEST_F(ImageSequenceReaderTest, UndecodableLaterFileGivesAZeroPlaneWithoutTheWarning) {
  reader_.Add("first", Picture(4, 2), 7);
  reader_.OpenFiles({"first", "missing"});
  const Raster plane = ReadPlane(1);
  ASSERT_TRUE(plane.Valid());
  EXPECT_EQ(plane.GetSize(), glm::ivec3(4, 2, 1));
  EXPECT_EQ(plane.GetData()[0], 0);
  // A failed decode also yields an empty plane, but it must not be reported as a difference in
  // format, which would mislead the user about the cause.
  EXPECT_FALSE(log_.Contains("differs"));
}

TEST_F(ImageSequenceReaderTest, RequestsOtherThanWholePlanesAreRefusedBeforeDecoding) {
  reader_.Add("a", Picture(4, 2), 1);
  reader_.OpenFiles({"a", "a"});
  // Negative planes are refused although planes past the end wrap around. The second and third
  // requests lie inside the volume, so being in range is not enough: the block has to cover one
  // plane exactly.
  const std::pair<glm::ivec3, glm::ivec3> requests[] = {
      {glm::ivec3(0, 0, 0), glm::ivec3(4, 2, 2)},   // two planes
      {glm::ivec3(1, 0, 0), glm::ivec3(3, 2, 1)},   // part of a plane
      {glm::ivec3(0, 0, 0), glm::ivec3(4, 1, 1)},   // part of a plane
      {glm::ivec3(0, 0, -1), glm::ivec3(4, 2, 1)},  // before the first plane
      {glm::ivec3(0, 0, 0), glm::ivec3(8, 2, 1)},   // wider than the volume
  };
  for (const auto& [offset, size] : requests) {
    EXPECT_FALSE(reader_.ReadBlock(offset, size, 0).Valid());
  }
  EXPECT_EQ(reader_.Decodes(), 0);
  // Each refusal shows one message box, five here, and none of them reaches the decoder.
  ASSERT_EQ(boxes_.Boxes().size(), std::size(requests));
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("Test files are read in whole planes"));
}

TEST_F(ImageSequenceReaderTest, AnEmptyListHasNoPlanes) {
  reader_.OpenFiles({});
  EXPECT_EQ(reader_.GetSize(), glm::ivec3(0));
  EXPECT_EQ(reader_.GetChannelsCount(), 0) << "the unopened description is gone";
  // The requested block matches the volume's width and height of zero, but with no files there is
  // no plane to wrap to, so the request is refused with a box.
  EXPECT_FALSE(reader_.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0).Valid());
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(ImageSequenceReaderTest, AnUndescribableFirstFileLeavesNothingToDecode) {
  reader_.Add("second", Picture(4, 2), 1);
  reader_.OpenFiles({"missing", "second"});
  // The depth still counts both listed files, but the valid second file does not stand in for the
  // first: the volume stays without width or height, and reading its plane fails before decoding.
  EXPECT_EQ(reader_.GetSize(), glm::ivec3(0, 0, 2));
  EXPECT_EQ(reader_.GetChannelsCount(), 0);
  EXPECT_FALSE(ReadPlane(1).Valid());
  EXPECT_EQ(reader_.Decodes(), 0);
}

}  // namespace
