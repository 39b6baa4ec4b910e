// Organ segmentation with stand-ins of the external script, run by
// Debian's python3: the 43 entries of its command line, the labels it
// leaves becoming the project's mask with NumPy's voxel counts, and the
// failures (a failed run, a run that leaves no result, even when an old
// result lies there, labels of another size or kind) that must leave the
// painted mask as it was.
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/mat4x4.hpp>

#include "foundation/voxels/maskedproject.h"
#include "foundation/voxels/writers/tiffstackwriter.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/pyramidnumbering.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr const char* kSegmentationStandInFolder = "totalSegmentatorRunner";

// Reads in binary mode so that two results compare byte for byte. A file that cannot be opened
// gives an empty string, so a caller must rule that out before it takes equality as proof.
std::string FileBytesOf(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Voxels per id in the full-resolution blocks of a mask laid out as the
// project is.
std::map<uint16_t, int64_t> CountMaskIds(const ProjectIO::Project& project) {
  std::map<uint16_t, int64_t> counts;
  ProjectIO::MaskFile mask;
  const int treeK = project.GetTreeK();
  const int height = project.GetPyramidHeight();
  // A mask that cannot be set up or opened yields an empty map, which then fails the comparison
  // with the expected counts.
  if (!mask.Init(project.GetPathToVqkFile(), treeK, project.GetBlockSize(), 1, height) ||
      mask.Open(false) == ProjectIO::MaskFile::OpenResult::kBroken) {
    return counts;
  }
  const glm::ivec3 padded = mask.GetPaddedBlockSize();
  const int side = voxel_fixtures::kMaskedSide;
  // The step is one padded block along each axis, so each block that begins inside the volume is
  // visited once.
  for (int z = 0; z < side; z += padded.z)
    for (int y = 0; y < side; y += padded.y)
      for (int x = 0; x < side; x += padded.x) {
        // Half a voxel is added so that the lookup point lies inside the block's first voxel and
        // not on the border between two blocks.
        const int64_t node = ProjectIO::PyramidNumbering::NodeAtPoint(treeK, padded, height, glm::vec3(x, y, z) + 0.5f);
        // A block without a record adds nothing to the counts, just as a block full of zeros
        // would.
        if (!mask.HasRecord(0, node)) continue;
        const glm::ivec3 origin = ProjectIO::PyramidNumbering::FullResolutionOffset(treeK, padded, height, node);
        const Raster block = mask.ReadBlock(0, node);
        const auto* ids = reinterpret_cast<const uint16_t*>(block.GetData());
        // Blocks can reach past the volume, so each axis also stops at `side`; voxels in the
        // padding are not counted.
        for (int k = 0; k < padded.z && origin.z + k < side; ++k)
          for (int j = 0; j < padded.y && origin.y + j < side; ++j)
            for (int i = 0; i < padded.x && origin.x + i < side; ++i) {
              // x runs fastest, then y, then z: in a block 16 wide, voxel (1, 2, 0) is entry 1 +
              // 16 * 2 = 33.
              const uint16_t id = ids[i + padded.x * (j + padded.y * k)];
              // Id 0 means unlabelled. It is skipped here and in the NumPy count, so the two maps
              // can be compared directly.
              if (id != 0) ++counts[id];
            }
      }
  return counts;
}

class CTScanOrganSegmenterTest : public testing::Test {
 protected:
  CTScanOrganSegmenterTest()
      : m_project(voxel_fixtures::MakeMaskedProject(m_projects, ProjectIO::UINT8, ProjectIO::SingleChannel, 1, "liver")),
        m_projectFile(m_projects / "liver" / "liver.vqg"),
        m_result(CTScanOrganSegmenter::ResultFile()) {
    boost::filesystem::create_directories(m_scripts.Path() / kSegmentationStandInFolder);
  }
  // The stand-in records its argv, then runs `body` with RESULT bound to
  // the result path.
  void WriteStandIn(const testing_support::TempFolder& home, const std::string& body) const {
    // An existing folder is accepted, so a test can call this again to replace the script between
    // runs.
    boost::filesystem::create_directories(home.Path() / kSegmentationStandInFolder);
    // The arguments are dumped before `body` runs, so they are on disk even if the body exits with
    // an error. Bodies can use json, os and sys without importing them, but must import numpy and
    // tifffile themselves.
    home.WriteFile(std::string(kSegmentationStandInFolder) + "/generateTotalSegmentatorMask.py",
                   "import json, os, sys\n"
                   "RESULT = '" + m_result.string() + "'\n"
                   "json.dump(sys.argv, open('" + (m_scripts / "argv.json").string() + "', 'w'))\n" + body);
  }
  // The null first argument takes the place of the engine core, so no open project takes part. The
  // vector's components reach the script as --bias, --scale, --bitsPerPixel and --vqrBias, in that
  // order.
  bool Segment(const testing_support::TempFolder& home) {
    CTScanOrganSegmenter segmenter(nullptr, ScriptRunner(home.Path().string()));
    return segmenter.CreateTotalSegmentatorMask(m_projectFile, glm::mat4(1.0f), glm::vec4(10.0f, 2.0f, 16.0f, -1024.0f));
  }
  // Lets Python decode the JSON and print one entry per line, which keeps spaces and quotes but
  // would split an entry that contains a line break.
  std::vector<std::string> RecordedArguments() const {
    return testing_support::CommandOutputLines("/usr/bin/python3 -c 'import json, sys\nfor a in json.load(open(sys.argv[1])): print(a)' " +
                                               (m_scripts / "argv.json").string());
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MessageBoxRecorder m_boxes;
  // Must stay declared before m_project and m_projectFile: members are initialised in declaration
  // order, and both are built from this folder.
  testing_support::TempFolder m_projects;
  testing_support::TempFolder m_scripts;
  ProjectIO::Project m_project;
  boost::filesystem::path m_projectFile;
  boost::filesystem::path m_result;
};

TEST_F(CTScanOrganSegmenterTest, TheScriptGetsTheTransformParametersAndHomeAsFortyThreeEntries) {
  // The home folder reaches the script as one entry, however it is named.
  testing_support::TempFolder parent;
  // A shell would split this name at its spaces and end the command at the semicolon; the quotes
  // would be lost too.
  const boost::filesystem::path hostile = parent / "it's a \"home\"; rm -rf x";
  boost::filesystem::create_directories(hostile / kSegmentationStandInFolder);
  std::ofstream(hostile / kSegmentationStandInFolder / "generateTotalSegmentatorMask.py")
      << "import json, sys\njson.dump(sys.argv, open('" << (m_scripts / "argv.json").string() << "', 'w'))\nsys.exit(1)\n";
  // The script writes its arguments and only then exits with 1, so the call fails but the record
  // can still be checked.
  CTScanOrganSegmenter segmenter(nullptr, ScriptRunner(hostile.string()));
  EXPECT_FALSE(segmenter.CreateTotalSegmentatorMask(m_projectFile, glm::mat4(1.0f), glm::vec4(10.0f, 2.0f, 16.0f, -1024.0f)));

  std::vector<std::string> expected = {(hostile / kSegmentationStandInFolder / "generateTotalSegmentatorMask.py").string()};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      expected.push_back("--a" + std::to_string(column) + std::to_string(row));
      expected.push_back(column == row ? "1.000000" : "0.000000");
    }
  for (const char* entry : {"--bias", "10.000000", "--scale", "2.000000", "--bitsPerPixel", "16.000000", "--vqrBias",
                            "-1024.000000", "--pyLocation"}) {
    expected.push_back(entry);
  }
  expected.push_back(hostile.string());
  // One script path, 16 matrix entries as name and value (32), four parameters as name and value
  // (8), and --pyLocation with the home folder (2) make 43.
  ASSERT_EQ(expected.size(), 43u);
  EXPECT_EQ(RecordedArguments(), expected);
}

TEST_F(CTScanOrganSegmenterTest, TheScriptsLabelsBecomeTheProjectsMask) {
  // The three boxes do not overlap, so the counts can be worked out by hand: id 1 has 4 * 32 * 32
  // = 4096 voxels, id 2 has 10 * 4 * 27 = 1080 and id 3 has 7 * 7 * 7 = 343.
  WriteStandIn(m_scripts,
               "import numpy, tifffile\n"
               "labels = numpy.zeros((32, 32, 32), numpy.uint16)\n"
               "labels[0:4, :, :] = 1\n"
               "labels[10:20, 5:9, 3:30] = 2\n"
               "labels[25:, 25:, 25:] = 3\n"
               "os.makedirs(os.path.dirname(RESULT), exist_ok=True)\n"
               "tifffile.imwrite(RESULT, labels)\n");
  ASSERT_TRUE(Segment(m_scripts)) << m_log.Text();

  std::vector<uint16_t> ids;
  m_project.GetAllMaskIDs(ids, "");
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
  std::map<uint16_t, int64_t> expected;
  // The expected counts come from the label file itself, so it must still exist after the
  // segmentation.
  for (const std::string& line : testing_support::CommandOutputLines(
           "/usr/bin/python3 -c 'import numpy, sys, tifffile\n"
           "ids, counts = numpy.unique(tifffile.imread(sys.argv[1]), return_counts=True)\n"
           "for i, c in zip(ids, counts):\n  print(i, c) if i else None' " + m_result.string())) {
    std::istringstream fields(line);
    int id = 0;
    int64_t count = 0;
    fields >> id >> count;
    expected[static_cast<uint16_t>(id)] = count;
  }
  ASSERT_EQ(expected.size(), 3u) << "python3-numpy and python3-tifffile are needed";
  EXPECT_EQ(CountMaskIds(m_project), expected);
  // Nothing of the conversion is left beside the mask, and no box was shown.
  EXPECT_FALSE(boost::filesystem::exists(m_projects / "liver" / "liver.segmentation.vqk"));
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(CTScanOrganSegmenterTest, AFailedRunLeavesThePaintedMaskAsItWas) {
  const struct {
    const char* name;
    const char* body;
    bool staleResult;
  } cases[] = {
      {"the script fails", "sys.exit(1)\n", false},
      {"success without a result", "sys.exit(0)\n", false},
      {"success beside an old result", "sys.exit(0)\n", true},
      {"a result that is no image", "open(RESULT, 'w').write('not a tiff')\n", false},
      // Labels the project's mask reader would refuse, over the painted mask.
      {"labels of another size",
       "import numpy, tifffile\ntifffile.imwrite(RESULT, numpy.ones((16, 32, 32), numpy.uint16))\n", false},
      {"labels that are no ids",
       "import numpy, tifffile\ntifffile.imwrite(RESULT, numpy.full((32, 32, 32), 1.5, numpy.float32))\n", false},
  };
  const boost::filesystem::path mask = m_projects / "liver" / "liver.vqk";
  const std::string before = FileBytesOf(mask);
  ASSERT_FALSE(before.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The body that writes plain text opens RESULT without creating its folder, and the old result
    // below needs the folder as well.
    boost::filesystem::create_directories(m_result.parent_path());
    if (c.staleResult) {
      // A whole volume of id 9 from an earlier run.
      const std::vector<uint16_t> old(32 * 32 * 32, 9);
      // These labels have a size and type the project accepts, so a run that took them would
      // succeed and overwrite the painted mask.
      ASSERT_EQ(WriteTIFFStack16(old.data(), 32, 32, 32, {}, m_result.string()), 0);
    }
    WriteStandIn(m_scripts, c.body);
    // The recorder keeps the boxes of earlier cases, so each case checks for exactly one more than
    // before.
    const size_t boxes = m_boxes.Boxes().size();
    EXPECT_FALSE(Segment(m_scripts));
    ASSERT_EQ(m_boxes.Boxes().size(), boxes + 1);
    EXPECT_THAT(m_boxes.Boxes().back().text, testing::StartsWith("Inference failed"));
    EXPECT_EQ(FileBytesOf(mask), before);
    EXPECT_FALSE(boost::filesystem::exists(m_projects / "liver" / "liver.segmentation.vqk"));
  }
}

}  // namespace
