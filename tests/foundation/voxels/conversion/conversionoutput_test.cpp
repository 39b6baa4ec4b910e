// The stored form of converted projects, pinned: every block record's kind
// and payload, taken in index order, hash to the value the engine has always
// written for these sources. A change to the conversion road (buffers,
// threads, task order, codecs) must keep every byte of every payload.
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "misc/filehelpers/sha256.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfilereader.h"
#include "support/tempfolder.h"

namespace {

using testing_support::TempFolder;

// SHA-256 over (frame, node, kind, payload size, payload) of every stored
// record, in (frame, node) order; independent of where the records lie.
std::string RecordsFingerprint(const boost::filesystem::path& dataFile) {
  ProjectIO::ProjectFileReader reader;
  if (!reader.Open(dataFile)) return "unreadable";
  const ProjectIO::BlockIndexTable& index = reader.GetIndex();
  const int frames = reader.GetHeader().frames;
  const int64_t nodes = static_cast<int64_t>(index.entries.size()) / frames;
  std::string stream;
  for (int frame = 0; frame < frames; ++frame) {
    for (int64_t node = 0; node < nodes; ++node) {
      const uint64_t offset = index.RecordOffset(frame, node);
      if (offset == 0) continue;
      uint8_t head[ProjectIO::Format::kRecordHeaderSize];
      ProjectIO::Format::RecordFrame record;
      if (!reader.ReadAt(offset, head, sizeof head) || !record.Decode(head)) return "damaged";
      std::string payload(static_cast<size_t>(record.size), '\0');
      reader.ReadAt(offset + ProjectIO::Format::RecordHeaderSize(reader.GetHeader().version),
                    payload.data(), payload.size());
      const int32_t fields[4] = {frame, static_cast<int32_t>(node), record.kind, record.size};
      stream.append(reinterpret_cast<const char*>(fields), sizeof fields);
      stream += payload;
    }
  }
  return sha256(stream);
}

std::string ConvertAndFingerprint(const TempFolder& folder, DataProvider source) {
  ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "pinned", false);
  ConversionDriver driver;
  driver.SetInput(std::move(source));
  driver.SetOutput(project);
  if (!driver.Start()) return "failed: " + driver.GetLastError();
  return RecordsFingerprint(folder.Path() / "pinned" / "pinned.vqg");
}

struct PinnedSource {
  const char* name;
  // A TIFF of 300 x 40 x 20 (three levels, blocks of 75 x 10 x 5), or the
  // sample volume (read as boxes).
  bool tiff;
  int bits;
  bool tiled;
  const char* fingerprint;
};

class ConversionOutputTest : public testing::TestWithParam<PinnedSource> {};

TEST_P(ConversionOutputTest, RecordsAreTheOnesTheEngineHasAlwaysWritten) {
  const PinnedSource& pinned = GetParam();
  TempFolder folder;
  DataProvider source;
  if (pinned.tiff) {
    voxel_fixtures::TiffFixture fixture;
    fixture.width = 300;
    fixture.height = 40;
    fixture.pages = 20;
    fixture.bits = pinned.bits;
    fixture.tiled = pinned.tiled;
    const std::string path = (folder / "source.tif").string();
    voxel_fixtures::WriteTIFF(path, fixture);
    source = OpenTIFF(path);
  } else {
    source = DataProvider(std::make_shared<SampleVolumeReader>());
  }
  EXPECT_EQ(ConvertAndFingerprint(folder, source), pinned.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ConversionOutputTest,
    testing::Values(
        PinnedSource{"SampleVolume", false, 16, false,
                     "d03f3795d6319ccfad10a1eaefbb4b8ad5e4c48005103d8442033ade45c97924"},
        PinnedSource{"ThreeLevelTiff16", true, 16, false,
                     "f344e62997564cbcfb7a90b60ed092dccfc818a474d79484026eed8c6426a668"},
        PinnedSource{"ThreeLevelTiledTiff8", true, 8, true,
                     "b210c6205eb6ec0d8cdde9804aa9972fe397896b08defa523cf8f8e4c253a805"},
        PinnedSource{"ThreeLevelTiff32", true, 32, false,
                     "ac414c34d56d3edf18739e003b5d5aa50986b4aafc7814310288f21906f58043"}),
    [](const testing::TestParamInfo<PinnedSource>& info) { return std::string(info.param.name); });

}  // namespace
