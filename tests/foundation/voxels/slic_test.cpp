// Supervoxels of a seeded region: against Debian's scikit-image on a block
// of three separated blobs (segment counts, labels that stay inside the
// seeds and inside one blob, and how compactness shapes the segments),
// and the inputs it refuses or answers with zeros.
#include "foundation/voxels/slic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// The edge of the cubic test block in voxels; the Python script gets the same number as n.
constexpr int kEdge = 64;

struct Blob {
  glm::vec3 centre;
  float radius;
};

// Three spheres well apart, in stripes two voxels wide along x, bright and
// dark, so that intensity matters.
const std::vector<Blob>& Blobs() {
  // The order matters: BlobAt numbers the blobs from 1 by their place in this list. Centres and
  // radii are in voxels.
  static const std::vector<Blob> blobs{{{18.0f, 18.0f, 18.0f}, 12.0f},
                                       {{46.0f, 22.0f, 42.0f}, 13.0f},
                                       {{22.0f, 47.0f, 45.0f}, 11.0f}};
  return blobs;
}

// The blob (1 to 3) a voxel lies in; 0 outside all.
int BlobAt(int x, int y, int z) {
  for (size_t b = 0; b < Blobs().size(); ++b) {
    const glm::vec3 d = glm::vec3(x, y, z) - Blobs()[b].centre;
    // Compares squared distances, which needs no square root, and counts the surface as inside.
    if (d.x * d.x + d.y * d.y + d.z * d.z <= Blobs()[b].radius * Blobs()[b].radius) return static_cast<int>(b) + 1;
  }
  return 0;
}

uint16_t Intensity(int x, int y, int z) {
  // The background stays within 1000 to 1499. The blobs are 3000 or 65000, so a single limit of
  // 2000 separates the two.
  if (BlobAt(x, y, z) == 0) return static_cast<uint16_t>(1000 + (x * 7 + y * 3 + z) % 500);
  // x / 2 is a whole-number division, which makes the stripes two voxels wide: x = 0 and 1 give
  // 3000, x = 2 and 3 give 65000.
  return static_cast<uint16_t>(3000 + 62000 * ((x / 2) % 2));
}

// The fixture with the same voxels in our rasters and in raw files for
// scikit-image (z, y, x order, no padding).
struct BlobBlock {
  // The rasters are filled through a pointer per row, so the code does not assume that rows follow
  // each other without gaps. The byte strings do have no gaps, as the script's reshape needs.
  Raster image = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kEdge));
  Raster seeds = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kEdge));
  std::string imageBytes;
  std::string seedBytes;
  BlobBlock() {
    for (int z = 0; z < kEdge; ++z) {
      for (int y = 0; y < kEdge; ++y) {
        auto* const row = reinterpret_cast<uint16_t*>(image.GetScanLinePtr(y, z));
        uint8_t* const marks = seeds.GetScanLinePtr(y, z);
        for (int x = 0; x < kEdge; ++x) {
          row[x] = Intensity(x, y, z);
          // The limit of 2000 lies between the brightest background, 1499, and the darkest blob
          // voxel, 3000, so the seeds are exactly the blobs.
          marks[x] = row[x] > 2000 ? 1 : 0;
          // Appends the two bytes in the machine's own order, which is how numpy's uint16 reads
          // them back on the same machine.
          imageBytes.append(reinterpret_cast<const char*>(&row[x]), 2);
          seedBytes.push_back(static_cast<char>(marks[x]));
        }
      }
    }
  }
};

// What both implementations are judged by.
struct SegmentStats {
  // The two flags start true and are only ever cleared, by the first voxel or segment that breaks
  // the rule.
  int count = 0;
  bool insideSeeds = true;
  bool singleBlob = true;
  double meanAspect = 0.0;
};

// One pass over the voxels collects, for each label, the set of blobs it touches and its bounding
// box; the figures are then worked out from those two maps. The labels must be 16-bit and of the
// fixture's size.
SegmentStats Judge(const Raster& labels, const Raster& seeds) {
  SegmentStats stats;
  std::map<int, std::set<int>> blobsOf;
  std::map<int, std::pair<glm::ivec3, glm::ivec3>> boxes;
  for (int z = 0; z < kEdge; ++z) {
    for (int y = 0; y < kEdge; ++y) {
      const auto* const row = reinterpret_cast<const uint16_t*>(labels.GetScanLinePtr(y, z));
      const uint8_t* const marks = seeds.GetScanLinePtr(y, z);
      for (int x = 0; x < kEdge; ++x) {
        if (row[x] == 0) continue;
        if (marks[x] == 0) stats.insideSeeds = false;
        // A voxel outside all blobs is entered as 0, so a segment spilling out of its blob also
        // ends up with two entries and fails singleBlob.
        blobsOf[row[x]].insert(BlobAt(x, y, z));
        // A label's first voxel opens a box of just that voxel; later ones find the entry there
        // and stretch it.
        auto [found, fresh] = boxes.try_emplace(row[x], glm::ivec3(x, y, z), glm::ivec3(x, y, z));
        if (!fresh) {
          found->second.first = glm::min(found->second.first, glm::ivec3(x, y, z));
          found->second.second = glm::max(found->second.second, glm::ivec3(x, y, z));
        }
      }
    }
  }
  for (const auto& [label, blobs] : blobsOf) stats.singleBlob = stats.singleBlob && blobs.size() == 1;
  for (const auto& [label, box] : boxes) {
    // Both corners belong to the box, hence the + 1: a segment of one voxel has an extent of 1,
    // and the division below never meets 0.
    const glm::vec3 extent = glm::vec3(box.second - box.first + 1);
    // Shortest side over longest: a cube gives 1, and a box of 2 x 4 x 8 gives 0.25. Thin segments
    // that follow the stripes pull the mean down.
    stats.meanAspect += std::min({extent.x, extent.y, extent.z}) / std::max({extent.x, extent.y, extent.z});
  }
  stats.count = static_cast<int>(boxes.size());
  // The divisor is at least 1, so a raster without labels gives a mean of 0 and not NaN.
  stats.meanAspect /= std::max<size_t>(1, boxes.size());
  return stats;
}

// scikit-image's stats for each compactness, computed in Python the same
// way, in one run of the interpreter.
std::map<float, SegmentStats> ReferenceStats(const testing_support::TempFolder& folder,
                                             const std::vector<float>& compactnesses, const glm::vec3& voxelSize) {
  std::ostringstream script;
  // The arrays are indexed z, y, x, so the spacing is passed in that order too. The script finds
  // the blobs by connected seeds instead of BlobAt, which agrees because the spheres do not touch.
  // It prints one line per compactness, in the order given.
  script << "import sys, numpy as np\n"
            "from skimage.segmentation import slic\n"
            "from scipy import ndimage\n"
            "n = "
         << kEdge
         << "\n"
            "image = np.fromfile(sys.argv[1] + \"/image.raw\", dtype=np.uint16).reshape(n, n, n)\n"
            "seeds = np.fromfile(sys.argv[1] + \"/seeds.raw\", dtype=np.uint8).reshape(n, n, n) > 0\n"
            "blobs, _ = ndimage.label(seeds)\n"
            "for c in [";
  for (float compactness : compactnesses) script << compactness << ", ";
  script << "]:\n"
            "  labels = slic(image, n_segments=200, compactness=c, spacing=["
         << voxelSize.z << ", " << voxelSize.y << ", " << voxelSize.x
         << "], mask=seeds, channel_axis=None, start_label=1)\n"
            "  ids = [i for i in np.unique(labels) if i != 0]\n"
            "  inside = int(not np.any((labels > 0) & ~seeds))\n"
            "  single = int(all(len(np.unique(blobs[labels == i])) == 1 for i in ids))\n"
            "  aspects = []\n"
            "  for box in ndimage.find_objects(labels):\n"
            "    if box is None: continue\n"
            "    e = [s.stop - s.start for s in box]\n"
            "    aspects.append(min(e) / max(e))\n"
            "  print(len(ids), inside, single, sum(aspects) / max(1, len(aspects)))\n";
  std::istringstream output(testing_support::Python3Output(script.str(), folder.Path().string()));
  std::map<float, SegmentStats> all;
  for (float compactness : compactnesses) {
    // Lines are matched to compactnesses purely by order, so this loop must run over the same list
    // as the one that wrote the script.
    SegmentStats& stats = all[compactness];
    // -1 is neither true nor false in the script's output, so a value that could not be read does
    // not turn into a passed check.
    int inside = -1;
    int single = -1;
    output >> stats.count >> inside >> single >> stats.meanAspect;
    EXPECT_TRUE(output) << "python3 with scikit-image printed too little";
    stats.insideSeeds = inside == 1;
    stats.singleBlob = single == 1;
  }
  return all;
}

// Intensities count on the image's own range brought to 0 to 1, so a
// compactness of 1 already lets space outweigh a full stripe's contrast;
// a tenth shows the stripes in both implementations.
TEST(SlicTest, SegmentsTheBlobsLikeScikitImageAndCompactnessMakesThemRounder) {
  const BlobBlock block;
  testing_support::TempFolder folder;
  folder.WriteFile("image.raw", block.imageBytes);
  folder.WriteFile("seeds.raw", block.seedBytes);
  // The voxels are longer along z, so an implementation that ignored the voxel size or mixed up
  // its axes would cut the blobs differently.
  const glm::vec3 voxelSize(1.0f, 1.0f, 1.5f);
  const std::vector<float> compactnesses{0.1f, 10.0f, 100.0f};
  std::map<float, SegmentStats> theirs = ReferenceStats(folder, compactnesses, voxelSize);
  std::map<float, SegmentStats> ours;
  for (float compactness : compactnesses) {
    // The 200 segments asked for match n_segments in the script; the two counts could not be
    // compared otherwise.
    const Raster labels = SLIC(block.image, block.seeds, voxelSize, compactness, 200);
    ASSERT_TRUE(labels.Valid());
    ASSERT_EQ(labels.GetDataType(), Raster::R16);
    ASSERT_EQ(labels.GetSize(), glm::ivec3(kEdge));
    ours[compactness] = Judge(labels, block.seeds);
    SCOPED_TRACE("compactness " + std::to_string(compactness));
    EXPECT_TRUE(ours[compactness].insideSeeds);
    EXPECT_TRUE(ours[compactness].singleBlob);
    EXPECT_TRUE(theirs[compactness].insideSeeds);
    EXPECT_TRUE(theirs[compactness].singleBlob);
  }
  // The two need not agree voxel by voxel, only in the number of segments to within a tenth. The
  // lookups by float work because the keys are the same literals as in the list.
  EXPECT_NEAR(ours[10.0f].count, theirs[10.0f].count, 0.1 * theirs[10.0f].count)
      << "ours " << ours[10.0f].count << ", scikit-image's " << theirs[10.0f].count;
  // The trend is checked for each implementation on its own: from 0.1 to 100 the mean aspect has
  // to rise by more than 0.1.
  EXPECT_GT(ours[100.0f].meanAspect, ours[0.1f].meanAspect + 0.1);
  EXPECT_GT(theirs[100.0f].meanAspect, theirs[0.1f].meanAspect + 0.1);
}

// Two extremes share one check: seeds that all stand alone, and seeds in every other row, which
// form four separate sheets in a small three-channel image.
TEST(SlicTest, EverySeedGetsALabelFromOneUpAndNothingElseDoes) {
  enum Pattern { kCheckerboard, kEveryOtherRow };
  struct Case {
    glm::ivec3 size;
    int segments;
    int channels;
    Pattern pattern;
  };
  // A checkerboard's seeds touch no other seed: 131072 pieces, more than
  // 16 bits of labels hold, so the last label takes the rest.
  for (const Case& c : {Case{glm::ivec3(64), 200000, 1, kCheckerboard}, Case{glm::ivec3(9, 7, 5), 4, 3, kEveryOtherRow}}) {
    SCOPED_TRACE("segments " + std::to_string(c.segments));
    Raster image = Raster::ConstructEmpty(c.channels == 1 ? Raster::R8 : Raster::RGB8, c.size);
    Raster seeds = Raster::ConstructEmpty(Raster::R8, c.size);
    int seeded = 0;
    for (int z = 0; z < c.size.z; ++z) {
      for (int y = 0; y < c.size.y; ++y) {
        uint8_t* const row = image.GetScanLinePtr(y, z);
        // Runs over bytes and not voxels, so all three channels of the RGB image are filled.
        for (int x = 0; x < c.size.x * c.channels; ++x) row[x] = static_cast<uint8_t>((x * 37 + y * 11 + z) % 256);
        for (int x = 0; x < c.size.x; ++x) {
          // Neighbours along an axis differ by 1 in x + y + z, so no two seeds of the checkerboard
          // share a face. Half of the 64 x 64 x 64 voxels are seeds.
          const bool seed = c.pattern == kCheckerboard ? (x + y + z) % 2 == 0 : y % 2 == 0;
          seeds.GetScanLinePtr(y, z)[x] = seed ? 1 : 0;
          seeded += seed ? 1 : 0;
        }
      }
    }
    const Raster labels = SLIC(image, seeds, glm::vec3(1.0f), 10.0f, c.segments);
    ASSERT_TRUE(labels.Valid());
    int labelled = 0;
    uint16_t highest = 0;
    std::set<uint16_t> used;
    bool strayLabel = false;
    for (int z = 0; z < c.size.z; ++z) {
      for (int y = 0; y < c.size.y; ++y) {
        const auto* const row = reinterpret_cast<const uint16_t*>(labels.GetScanLinePtr(y, z));
        for (int x = 0; x < c.size.x; ++x) {
          const bool seed = seeds.GetScanLinePtr(y, z)[x] != 0;
          // Counts seeds with a label, while the next line notes labels without a seed. Both are
          // needed: the count alone would not notice a label outside the seeds.
          labelled += seed && row[x] != 0 ? 1 : 0;
          strayLabel = strayLabel || (!seed && row[x] != 0);
          highest = std::max(highest, row[x]);
          if (row[x] != 0) used.insert(row[x]);
        }
      }
    }
    EXPECT_EQ(labelled, seeded);
    EXPECT_FALSE(strayLabel);
    EXPECT_GE(highest, 1);
    // The labels are distinct and at least 1, so there are as many as the highest one only if none
    // is left out: 1 and 3 alone would be two labels with a highest of 3.
    EXPECT_EQ(used.size(), highest) << "labels run from 1 without gaps";
    if (c.pattern == kCheckerboard) {
      // The largest number 16 bits hold. The pieces beyond it share this label, so none wraps
      // round to 0 and loses its label.
      EXPECT_EQ(highest, 65535);
    }
  }
}

TEST(SlicTest, UnusableInputsGiveAnEmptyRasterAndNoSeedsGiveZeros) {
  const Raster image = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8));
  const Raster seeds = Raster::ConstructEmpty(Raster::R8, glm::ivec3(8));
  struct Case {
    const char* what;
    Raster image, seeds;
    glm::vec3 voxelSize;
    float compactness;
    int segments;
  };
  // Each case spoils one argument of the call further down, which succeeds, so a refusal can only
  // come from that argument.
  const std::vector<Case> refused{
      {"no image", Raster(), seeds, glm::vec3(1.0f), 10.0f, 5},
      {"sizes differ", image, Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 8, 7)), glm::vec3(1.0f), 10.0f, 5},
      {"16-bit seeds", image, Raster::ConstructEmpty(Raster::R16, glm::ivec3(8)), glm::vec3(1.0f), 10.0f, 5},
      {"half floats", Raster::ConstructEmpty(Raster::RHF, glm::ivec3(8)), seeds, glm::vec3(1.0f), 10.0f, 5},
      {"zero compactness", image, seeds, glm::vec3(1.0f), 0.0f, 5},
      {"no segments", image, seeds, glm::vec3(1.0f), 10.0f, 0},
      {"flat voxels", image, seeds, glm::vec3(1.0f, 0.0f, 1.0f), 10.0f, 5}};
  for (const Case& c : refused) EXPECT_FALSE(SLIC(c.image, c.seeds, c.voxelSize, c.compactness, c.segments).Valid()) << c.what;
  // Having no seeds is a valid question with an empty answer: a raster of the full size with every
  // label 0, unlike the invalid raster of a refused input.
  const Raster zeros = SLIC(image, seeds, glm::vec3(1.0f), 10.0f, 5);
  ASSERT_TRUE(zeros.Valid());
  EXPECT_EQ(zeros.GetSize(), glm::ivec3(8));
  EXPECT_EQ(zeros.GetDataType(), Raster::R16);
  EXPECT_TRUE(std::all_of(zeros.GetData(), zeros.GetData() + zeros.GetLength(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
