// The scene objects and histogram range of Imaris files (HDF5Reader).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/voxels/readers/hdf5/hdf5reader.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using voxel_fixtures::TempFolder;

namespace {

class HDF5ReaderSceneTest : public testing::Test {
 protected:
  // An 8 x 8 x 4 image of `channels` channels and `frames` frames with
  // ExtMin (-5, 0, 5) and the data sets of `datasets` (recipe JSON).
  void Open(const std::string& datasets, int frames = 1, int channels = 1) {
    const std::string path = folder_.Path("scene" + std::to_string(files_++) + ".ims");
    const std::string recipe = R"({"size": [8, 8, 4], "ext_min": [-5, 0, 5], "ext_max": [3, 8, 9],
        "frames": )" + std::to_string(frames) + R"(, "channels": )" + std::to_string(channels) +
                               R"(, "datasets": {)" + datasets + "}}";
    ASSERT_TRUE(voxel_fixtures::WriteImarisFixture(path, recipe));
    reader_ = std::make_unique<HDF5Reader>();
    ASSERT_TRUE(reader_->OpenFile(path));
  }

  TempFolder folder_;
  int files_ = 0;
  std::unique_ptr<HDF5Reader> reader_;
};

// Groups are read up to the first missing number, a group that cannot be
// read leaves no list, and points move with the image's origin.
TEST_F(HDF5ReaderSceneTest, PointSetsUpToTheFirstMissingGroupRelativeToExtMin) {
  Open(R"("Scene/Content/Points0/CoordsXYZR": ["f4", [[10, 20, 30, 1], [0, 0, 0, 2]]],
          "Scene/Content/Points1/CoordsXYZR": ["f4", [[-5, 1, 5, 1]]],
          "Scene/Content/Points3/CoordsXYZR": ["f4", [[1, 1, 1, 1]]])");
  const auto lists = reader_->GetCounts();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_THAT(lists[0], ElementsAre(glm::vec3(15, 20, 25), glm::vec3(5, 0, -5)));
  EXPECT_THAT(lists[1], ElementsAre(glm::vec3(0, 1, 0)));
}

TEST_F(HDF5ReaderSceneTest, RowsOfAnotherWidthAreLeftOut) {
  Open(R"("Scene/Content/Points0/CoordsXYZR": ["f4", [[10, 20, 30]]],
          "Scene/Content/Points1/CoordsXYZR": ["f4", [[1, 2, 3, 4]]],
          "Scene/Content/Filaments0/Graphs/Vertices": ["f4", [[1, 2, 3, 4]]],
          "Scene/Content/Filaments0/Graphs/Segments": ["i8", [[0, 0]]])");
  testing_support::LogCapture log;
  const auto lists = reader_->GetCounts();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_THAT(lists[0], ElementsAre(glm::vec3(6, 2, -2)));
  EXPECT_TRUE(reader_->GetSWCGraph().Empty());
  EXPECT_TRUE(log.Contains("does not hold rows of 3 values") || log.Contains("rows of 4 values"))
      << log.Text();
}

// Two filament groups in one graph: the second group's rows are numbered
// after the first group's, and its segments follow them; a segment naming a
// row its group does not have is dropped.
TEST_F(HDF5ReaderSceneTest, FilamentGroupsShareOneGraphWithOffsetIds) {
  Open(R"("Scene/Content/Filaments0/Graphs/Vertices": ["f4", [[10, 20, 30, 1.5, 9], [11, 20, 30, 1, 9]]],
          "Scene/Content/Filaments0/Graphs/Segments": ["i8", [[0, 1]]],
          "Scene/Content/Filaments1/Graphs/Vertices": ["f4", [[0, 0, 0, 2, 9], [1, 0, 0, 2, 9], [2, 0, 0, 2, 9]]],
          "Scene/Content/Filaments1/Graphs/Segments": ["i8", [[0, 1], [1, 2], [2, 3], [-1, 0]]])");
  testing_support::LogCapture log;
  const SWCP::Graph graph = reader_->GetSWCGraph();
  ASSERT_EQ(graph.vertices.size(), 5u);
  EXPECT_EQ(graph.vertices[0].id, 0);
  EXPECT_EQ(graph.vertices[0].x, 15.0);
  EXPECT_EQ(graph.vertices[0].y, 20.0);
  EXPECT_EQ(graph.vertices[0].z, 25.0);
  EXPECT_EQ(graph.vertices[0].radius, 1.5f);
  EXPECT_EQ(graph.vertices[0].type, 0);
  EXPECT_EQ(graph.vertices[2].id, 2);
  EXPECT_EQ(graph.vertices[4].id, 4);
  EXPECT_EQ(graph.vertices[4].x, 7.0);
  EXPECT_EQ(graph.vertices[4].z, -5.0);
  std::vector<std::pair<int64_t, int64_t>> edges;
  for (const SWCP::Edge& edge : graph.edges) edges.emplace_back(edge.idParent, edge.idChild);
  EXPECT_THAT(edges, ElementsAre(std::pair<int64_t, int64_t>(0, 1), std::pair<int64_t, int64_t>(2, 3),
                                 std::pair<int64_t, int64_t>(3, 4)));
  EXPECT_TRUE(log.Contains("2 segments name vertices")) << log.Text();
  EXPECT_TRUE(graph.rootIDs.empty());
}

TEST_F(HDF5ReaderSceneTest, AFileWithoutASceneHasNoPointsAndAnEmptyGraph) {
  Open("");
  EXPECT_TRUE(reader_->GetCounts().empty());
  EXPECT_TRUE(reader_->GetSWCGraph().Empty());
}

TEST_F(HDF5ReaderSceneTest, HistogramRangeIsTheTopBinUsedOverBinsLessOne) {
  struct Case {
    std::string histograms;
    float usage;
  };
  auto bins = [](int count, int top) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + (i == top || i == 0 ? "3" : "0");
    return text + "]";
  };
  const std::string frame0 = "DataSet/ResolutionLevel 0/TimePoint 0/Channel ";
  const std::string frame1 = "DataSet/ResolutionLevel 0/TimePoint 1/Channel ";
  const Case cases[] = {
      {"\"" + frame0 + "0/Histogram\": [\"u8\", " + bins(256, 127) + "]", 127.0f / 255.0f},
      // Every frame and channel counts: the highest use wins.
      {"\"" + frame0 + "0/Histogram\": [\"u8\", " + bins(256, 10) + "], \"" + frame1 +
           "1/Histogram\": [\"i4\", " + bins(256, 255) + "]",
       1.0f},
      // Histograms of other bin counts are scaled by theirs.
      {"\"" + frame0 + "1/Histogram\": [\"u4\", " + bins(1024, 511) + "]", 511.0f / 1023.0f},
      {"\"" + frame0 + "0/Histogram\": [\"u8\", " + bins(256, 0) + "]", 0.0f},
      {"", 0.0f},
  };
  for (const Case& test : cases) {
    Open(test.histograms, 2, 2);
    EXPECT_NEAR(reader_->GetDataRangeUsage(), test.usage, 1e-6f) << test.histograms.substr(0, 80);
  }
  EXPECT_NEAR(127.0f / 255.0f, 0.498f, 0.001f);
}

// Only the channels read count, after a block read of others as before.
TEST_F(HDF5ReaderSceneTest, HistogramRangeCountsTheChannelsSelected) {
  const std::string frame0 = "DataSet/ResolutionLevel 0/TimePoint 0/Channel ";
  Open("\"" + frame0 + "0/Histogram\": [\"u8\", [3, 3, 0, 0, 0]], \"" + frame0 +
           "1/Histogram\": [\"u8\", [3, 0, 0, 0, 3]]",
       1, 2);
  EXPECT_NEAR(reader_->GetDataRangeUsage(), 1.0f, 1e-6f);
  reader_->SetIncludedChannels({0});
  EXPECT_NEAR(reader_->GetDataRangeUsage(), 0.25f, 1e-6f);
  reader_->SetIncludedChannels({1});
  ASSERT_TRUE(reader_->ReadBlock(glm::ivec3(0), glm::ivec3(2), 0).Valid());
  reader_->SetIncludedChannels({0});
  EXPECT_NEAR(reader_->GetDataRangeUsage(), 0.25f, 1e-6f);
}

}  // namespace
