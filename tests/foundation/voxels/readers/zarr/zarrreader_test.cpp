/*
 * Checks a Zarr reader end to end. A test describes an image as a JSON recipe, has a fixture
 * writer turn it into files in a temporary folder, opens the metadata file and compares blocks
 * with a value computed from frame, channel, z, y and x. The failure tests then cut, flip or
 * rewrite files on disk, or give metadata that must be refused, and compare the refusal text, the
 * last message box or the log. Recipes are glued together from string fragments, so where a
 * fragment begins or ends with a comma or brace matters. Recipes list axes slowest first (z, y,
 * x), while the reader's sizes and offsets are (x, y, z).
 */
#include "foundation/voxels/readers/zarr/zarrreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <json/json.h>
#include <zlib.h>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "foundation/voxels/readers/zarr/codecs/crc32c.h"
#include "foundation/voxels/readers/zarr/codecs/shardingindexedcodec.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::ExpectedSample;
using voxel_fixtures::PatternValue;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;

namespace {

// Samples as the fixture script stores them.
struct Samples {
  // Width in bytes after reading, not on disk: the 64-bit cases below give 4, since the expected
  // value is worked out for the narrowed sample. An empty initialiser therefore stands for
  // unsigned 16-bit integers.
  int bytes = 2;
  bool isSigned = false;
  bool isFloat = false;
};

// Every voxel of `raster` (read at `offset` of `frame` with `channels`)
// inside `volume` holds the pattern; a five-axis image has frames and
// channels, a three-axis image neither.
void ExpectPattern(const Raster& raster, const glm::ivec3& offset, int frame,
                   const std::vector<int>& channels, const glm::ivec3& volume,
                   const Samples& samples) {
  // A fatal assertion in a void helper leaves the helper, not the test that called it. The first
  // wrong voxel is reported and the caller goes on to its next check, so one failure does not
  // flood the output with thousands of lines.
  ASSERT_TRUE(raster.Valid());
  // `channels` holds image channel numbers in the order the raster stores them, so its length must
  // equal the raster's channel count. With {1}, raster channel 0 is compared with the pattern of
  // image channel 1.
  ASSERT_EQ(Raster::GetChannelCount(raster.GetDataType()), static_cast<int>(channels.size()));
  const glm::ivec3 size = raster.GetSize();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) {
        // The raster counts from its own corner and the pattern from the image's corner, so the
        // offset is added before the pattern is looked up.
        const glm::ivec3 p = offset + glm::ivec3(x, y, z);
        // A block may reach past the image, and voxels out there are not compared. For a block of
        // 13 x 9 x 14 at (5, 6, 7) in a volume of 17 x 18 x 20, x runs to 17 and z to 20, so the
        // last column and the last plane are skipped; y stops at 14 and is compared in full.
        if (p.x >= volume.x || p.y >= volume.y || p.z >= volume.z) continue;
        for (size_t k = 0; k < channels.size(); ++k)
          ASSERT_EQ(SampleAt(raster, x, y, z, int(k)),
                    ExpectedSample(PatternValue(frame, channels[k], p.z, p.y, p.x), samples.bytes,
                                   samples.isSigned, samples.isFloat))
              << "voxel (" << p.x << ", " << p.y << ", " << p.z << ") channel " << channels[k];
      }
}

// A box's text without the line end the box adds.
std::string Line(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// GoogleTest builds a new fixture object for each test, so the folder, the log and the boxes start
// afresh every time. Within one test they are shared: two images written under one name land in
// the same folder, and the boxes of successive opens pile up.
class ZarrReaderTest : public testing::Test {
 protected:
  // Writes the image described by `recipe` into its own folder and returns
  // the path of its metadata file (".zattrs" or "zarr.json").
  std::string Write(const std::string& name, const std::string& recipe) {
    const std::string folder = folder_.Path(name);
    // EXPECT is used because a function that returns a value cannot use the ASSERT macros. A
    // failed write is recorded together with its recipe, and a path is still returned.
    EXPECT_TRUE(voxel_fixtures::WriteZarrFixture(folder, recipe)) << recipe;
    const std::string v3 = folder + "/zarr.json";
    // The choice rests on what lies in the folder, not on the recipe: a "zarr.json" there wins,
    // otherwise the format-2 name is returned without checking that the file exists.
    return std::filesystem::exists(v3) ? v3 : folder + "/.zattrs";
  }
  void WriteText(const std::string& path, const std::string& text) {
    // Parent folders are made first because an output stream creates a file but no directories.
    // Folders that already exist are no error, so the same call also overwrites a file inside an
    // image written earlier.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a reader opened on the next line sees the whole text.
    std::ofstream(path) << text;
  }
  std::string LastBox() const {
    const auto boxes = boxes_.Boxes();
    // Without any box the result is empty, so a comparison with an expected message fails instead
    // of reading past an empty list. Callers compare straight after the open they mean, since a
    // later box takes its place.
    return boxes.empty() ? "" : Line(boxes.back().text);
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

// Five axes, 17 x 18 x 20 voxels in chunks of 6 x 7 x 8 (edge chunks
// partly outside), two frames, three channels.
std::string FiveAxes(const std::string& format2Fields) {
  // The fixed part ends in a comma, so the argument must hold at least one JSON member and no
  // braces. The chunk grid is 3 x 3 x 3 per channel and frame: in x the chunks start at 0, 6 and
  // 12, and the last one covers 5 voxels of the volume with its 6; in y the last covers 4 of 7, in
  // z 4 of 8.
  return R"({"format": 2, "axes": ["t", "c", "z", "y", "x"], "shape": [2, 3, 20, 18, 17],
             "chunks": [1, 1, 8, 7, 6], "labels": ["red", "green", "blue"], )" +
         format2Fields + "}";
}

TEST_F(ZarrReaderTest, EveryFormat2CompressorReadsBackVoxelForVoxel) {
  // Each name is also the folder the image is written to, so names must differ. The last field
  // describes the samples as read: {} is unsigned 16-bit, {1} unsigned 8-bit, {4, true} signed
  // 32-bit and {4, false, true} a 32-bit float, which is also what the "<f8" cases expect.
  const struct {
    const char* name;
    std::string fields;
    Samples samples;
  } cases[] = {
      {"raw", R"("dtype": "<u2", "compressor": null)", {}},
      {"blosc-lz4",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1})",
       {}},
      {"blosc-lz4hc",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "lz4hc", "clevel": 5, "shuffle": 0})",
       {}},
      {"blosc-blosclz",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "blosclz", "clevel": 5, "shuffle": 2})",
       {}},
      {"blosc-zlib",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "zlib", "clevel": 5, "shuffle": 1})",
       {}},
      {"blosc-zstd",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "zstd", "clevel": 5, "shuffle": 2})",
       {}},
      {"blosc-snappy",
       R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "snappy", "clevel": 5, "shuffle": 1})",
       {}},
      {"gzip", R"("dtype": "<u2", "compressor": {"id": "gzip", "level": 6})", {}},
      {"zlib", R"("dtype": "<u2", "compressor": {"id": "zlib", "level": 6})", {}},
      {"zstd", R"("dtype": "<u2", "compressor": {"id": "zstd", "level": 3})", {}},
      {"big-endian", R"("dtype": ">u2", "compressor": {"id": "zstd", "level": 3})", {}},
      {"slash", R"("dtype": "<u2", "compressor": null, "separator": "/")", {}},
      {"bytes", R"("dtype": "|u1", "compressor": {"id": "gzip", "level": 1})", {1}},
      {"signed", R"("dtype": "<i2", "compressor": null)", {2, true}},
      {"int32", R"("dtype": ">i4", "compressor": null)", {4, true}},
      {"float",
       R"("dtype": "<f4", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1})",
       {4, false, true}},
      // 64-bit samples, NumPy's default, are read narrowed to 32 bits.
      {"double",
       R"("dtype": "<f8", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1})",
       {4, false, true}},
      {"big-endian double", R"("dtype": ">f8", "compressor": {"id": "zlib", "level": 6})",
       {4, false, true}},
      {"half", R"("dtype": "<f2", "compressor": {"id": "zstd", "level": 3})", {2, false, true}},
      {"big-endian half", R"("dtype": ">f2", "compressor": null)", {2, false, true}},
      {"int64", R"("dtype": "<i8", "compressor": {"id": "gzip", "level": 6})", {4, true}},
      {"big-endian uint64", R"("dtype": ">u8", "compressor": null, "separator": "/")", {4}},
      {"fortran", R"("dtype": "<u2", "compressor": {"id": "zstd", "level": 3}, "order": "F")", {}},
      {"fortran double", R"("dtype": ">f8", "compressor": null, "order": "F")", {4, false, true}},
  };
  const glm::ivec3 volume(17, 18, 20);
  for (const auto& c : cases) {
    // Adds the case's name to any failure reported below it, which a bare voxel position would not
    // identify.
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.name, FiveAxes(c.fields))));
    EXPECT_EQ(reader.GetSize(), volume);
    EXPECT_EQ(reader.GetFrameCount(), 2);
    EXPECT_EQ(reader.GetChannelsCount(), 3);
    // Reads the second frame, so a reader that ignored the time index in the chunk key would
    // return the first frame's pattern and fail. The box covers the whole volume and with it all
    // 27 chunks of each of the three channels.
    ExpectPattern(reader.ReadBlock(glm::ivec3(0), volume, 1), glm::ivec3(0), 1, {0, 1, 2}, volume,
                  c.samples);
    // A box across chunk borders and past the volume's end.
    ExpectPattern(reader.ReadBlock(glm::ivec3(5, 6, 7), glm::ivec3(13, 9, 14), 0),
                  glm::ivec3(5, 6, 7), 0, {0, 1, 2}, volume, c.samples);
  }
}

// The "codecs" of a sharded array whose inner chunks have `inner` (all
// axes), their index at `location`, compressed by `compressor`.
std::string ZarrShardedCodecs(const std::string& inner, const std::string& location,
                          const std::string& compressor) {
  // Returns one JSON member without braces or a trailing comma, so callers put it last and close
  // the recipe themselves. `inner` and `compressor` are pasted as JSON, `location` is put in
  // quotes here. The index carries a checksum: a chunk of [2, 2, 8, 32, 32] with inner chunks of
  // [1, 1, 4, 16, 16] has 2 x 2 x 2 x 2 x 2 = 32 entries, so 32 x 16 + 4 = 516 bytes of index.
  return R"("codecs": [{"name": "sharding_indexed", "configuration": {"chunk_shape": )" + inner +
         R"(, "index_location": ")" + location + R"(", "codecs": [{"name": "bytes"}, )" +
         compressor + R"(], "index_codecs": [{"name": "bytes"}, {"name": "crc32c"}]}}])";
}

// Chunks that span channels and time points, as zarr-python and the
// format-3 encoder write them: every plane read takes its channel's and
// time point's planes of the chunk, at chunk borders and at the volume's
// edge; in shards too, whose inner chunks may span them as well.
TEST_F(ZarrReaderTest, ChunksSpanningChannelsAndTimeReadVoxelForVoxel) {
  const std::string gzip = R"({"name": "gzip", "configuration": {"level": 1}})";
  const std::string zstd = R"({"name": "zstd", "configuration": {"level": 1}})";
  const std::string blosc =
      R"({"name": "blosc", "configuration": {"cname": "lz4", "shuffle": "shuffle"}})";
  // Left open after a comma, for the codecs and the closing brace to follow. Chunks overhang the
  // image on purpose: three time points in chunks of two leave the second chunk half outside, and
  // 30 x 20 x 7 voxels sit in a chunk of 32 x 32 x 8.
  const std::string tczyx = R"({"format": 3, "axes": ["t", "c", "z", "y", "x"],
      "shape": [3, 2, 7, 20, 30], "chunks": [2, 2, 8, 32, 32], "dtype": "uint16", )";
  const struct {
    const char* name;
    std::string recipe;
    int frames;
  } cases[] = {
      {"czyx blosc", R"({"format": 2, "axes": ["c", "z", "y", "x"], "shape": [2, 12, 40, 50],
          "chunks": [2, 12, 32, 32], "dtype": "<u2",
          "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1}})", 1},
      {"tczyx zstd", R"({"format": 2, "axes": ["t", "c", "z", "y", "x"], "shape": [3, 2, 7, 20, 30],
          "chunks": [2, 2, 3, 16, 16], "dtype": "<u2", "compressor": {"id": "zstd", "level": 3}})", 3},
      {"tczyx gzip", R"({"format": 2, "axes": ["t", "c", "z", "y", "x"], "shape": [3, 2, 7, 20, 30],
          "chunks": [3, 1, 7, 16, 16], "dtype": "<u2", "compressor": {"id": "gzip", "level": 6}})", 3},
      {"czyx format 3", R"({"format": 3, "axes": ["c", "z", "y", "x"], "shape": [2, 12, 40, 50],
          "chunks": [2, 12, 32, 32], "dtype": "uint16", "codecs": [{"name": "bytes"},
          {"name": "zstd", "configuration": {"level": 1}}]})", 1},
      {"tczyx format 3 sharded", tczyx + ZarrShardedCodecs("[1, 1, 4, 16, 16]", "end", gzip) + "}", 3},
      {"inner chunks spanning time and channels",
       tczyx + ZarrShardedCodecs("[2, 2, 4, 16, 16]", "end", zstd) + "}", 3},
      {"inner chunks spanning channels, index first",
       tczyx + ZarrShardedCodecs("[1, 2, 8, 16, 16]", "start", blosc) + "}", 3},
      {"inner chunks spanning time", tczyx + ZarrShardedCodecs("[2, 1, 8, 32, 16]", "end", gzip) + "}",
       3},
      {"czyx inner chunks spanning channels",
       R"({"format": 3, "axes": ["c", "z", "y", "x"], "shape": [2, 12, 40, 50],
          "chunks": [2, 12, 32, 32], "dtype": "uint16", )" +
           ZarrShardedCodecs("[2, 4, 16, 16]", "end", blosc) + "}",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.name, c.recipe)));
    const glm::ivec3 volume = reader.GetSize();
    // The shapes differ in their time axis, so the frame count comes from the table; the channel
    // axis has length 2 in every recipe, so that number is fixed.
    ASSERT_EQ(reader.GetFrameCount(), c.frames);
    ASSERT_EQ(reader.GetChannelsCount(), 2);
    for (int frame = 0; frame < c.frames; ++frame) {
      // Reads one plane at a time, so a chunk several planes deep is asked for each plane
      // separately. Picking the wrong plane, channel slot or time slot within the chunk then shows
      // at once as a wrong pattern value.
      for (int z = 0; z < volume.z; ++z) {
        ExpectPattern(reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(volume.x, volume.y, 1), frame),
                      glm::ivec3(0, 0, z), frame, {0, 1}, volume, {});
      }
    }
    // With channel 0 deselected the block has a single channel, which must come from the second
    // channel slot of the chunks. The last frame is used because its slot varies: frame 2 is slot
    // 0 of the second chunk where chunks hold two time points, but slot 2 of the first where they
    // hold three.
    reader.SetIncludedChannels({1});
    ExpectPattern(reader.ReadBlock(glm::ivec3(5, 6, 1), glm::ivec3(30, 20, 4), c.frames - 1),
                  glm::ivec3(5, 6, 1), c.frames - 1, {1}, volume, {});
    std::filesystem::remove_all(folder_.Path(c.name));
  }
}

// Inner chunks that span channels and time points and are not stored read
// as the fill value in every plane they hold; their neighbours as stored.
TEST_F(ZarrReaderTest, AbsentInnerChunksSpanningChannelsAndTimeReadAsTheFillValue) {
  ZarrReader reader;
  // The missing inner chunk is given as (z, y, x) = (1, 0, 1) in a grid of 2 x 2 x 2 inner chunks
  // of 16 x 16 x 4 voxels. It spans both channels and both frames, so a single absent entry
  // empties the same box in four volumes. The index has no checksum codec here, unlike the other
  // sharded images.
  ASSERT_TRUE(reader.OpenFile(Write("absent", R"({"format": 3, "axes": ["t", "c", "z", "y", "x"],
      "shape": [2, 2, 8, 32, 32], "chunks": [2, 2, 8, 32, 32], "dtype": "uint16", "fill": 7, )" +
      std::string(R"("codecs": [{"name": "sharding_indexed", "configuration": {
      "chunk_shape": [2, 2, 4, 16, 16], "_missing_inner": [[1, 0, 1]],
      "codecs": [{"name": "bytes"}],
      "index_codecs": [{"name": "bytes"}]}}]})"))));
  for (int frame = 0; frame < 2; ++frame) {
    const Raster block = reader.ReadBlock(glm::ivec3(0), glm::ivec3(32, 32, 8), frame);
    ASSERT_TRUE(block.Valid());
    // The first two points are opposite corners of the absent box. The other three lie one step
    // outside it, in x, y and z in turn, so a box off by one voxel along any axis is caught.
    for (int channel = 0; channel < 2; ++channel)
      for (const glm::ivec3 p : {glm::ivec3(16, 0, 4), glm::ivec3(31, 15, 7), glm::ivec3(15, 0, 4),
                                 glm::ivec3(16, 16, 4), glm::ivec3(16, 0, 3)}) {
        // The absent box in voxels: x from 16 to 31, y from 0 to 15 and z from 4 to 7, whatever
        // the channel or frame.
        const bool absent = p.x >= 16 && p.y < 16 && p.z >= 4;
        EXPECT_EQ(SampleAt(block, p.x, p.y, p.z, channel),
                  absent ? 7.0
                         : ExpectedSample(PatternValue(frame, channel, p.z, p.y, p.x), 2, false,
                                          false))
            << "frame " << frame << " channel " << channel << " voxel " << p.x << ", " << p.y
            << ", " << p.z;
      }
  }
}

// A format-3 image of three axes, 40 x 36 x 34 voxels in chunks of 16 x 12
// x 10, with the given data type and codec list.
std::string ThreeAxesV3(const std::string& dtype, const std::string& codecs,
                        const std::string& extra = "") {
  // `codecs` is a whole JSON array, while `extra` follows it and must begin with a comma if it is
  // not empty. The grid has 3 chunks in x (the last covering 8 of 16 voxels), exactly 3 in y, and
  // 4 in z (the last covering 4 of 10).
  return R"({"format": 3, "axes": ["z", "y", "x"], "shape": [34, 36, 40], "chunks": [10, 12, 16],
             "dtype": ")" +
         dtype + R"(", "codecs": )" + codecs + extra + "}";
}

// The metadata lists codecs in the order they were applied when writing, so reading has to undo
// them from last to first. For bytes, zstd, crc32c the checksum is verified and stripped, then the
// data is decompressed, and the bytes become samples last.
TEST_F(ZarrReaderTest, Format3CodecListsDecodeInReverse) {
  const std::string blosc =
      R"({"name": "blosc", "configuration": {"cname": "lz4", "clevel": 5, "shuffle": "shuffle", "typesize": 2, "blocksize": 0}})";
  const struct {
    const char* name;
    std::string dtype;
    std::string codecs;
    Samples samples;
    // Cases that leave this out get an empty string, which adds nothing to the recipe. Those that
    // set it start with a comma, because it is appended straight after the codec list.
    std::string extra = "";
  } cases[] = {
      {"bytes", "uint16", R"([{"name": "bytes", "configuration": {"endian": "little"}}])", {}},
      {"bytes-bare", "uint16", R"([{"name": "bytes"}])", {}},
      {"big-endian", "uint16", R"([{"name": "bytes", "configuration": {"endian": "big"}}])", {}},
      {"gzip",
       "uint16",
       R"([{"name": "bytes"}, {"name": "gzip", "configuration": {"level": 5}}])",
       {}},
      {"zstd-crc",
       "uint32",
       R"([{"name": "bytes"}, {"name": "zstd", "configuration": {"level": 1}}, {"name": "crc32c"}])",
       {4}},
      {"transpose-blosc-crc",
       "uint16",
       R"([{"name": "transpose", "configuration": {"order": [2, 1, 0]}}, {"name": "bytes"}, )" +
           blosc + R"(, {"name": "crc32c"}])",
       {}},
      {"int8", "int8", R"([{"name": "bytes"}])", {1, true}},
      {"int16", "int16", R"([{"name": "bytes", "configuration": {"endian": "big"}}])", {2, true}},
      {"int32", "int32", R"([{"name": "bytes"}])", {4, true}},
      {"float32",
       "float32",
       R"([{"name": "bytes"}, {"name": "gzip", "configuration": {"level": 1}}])",
       {4, false, true}},
      {"float64", "float64", R"([{"name": "bytes", "configuration": {"endian": "big"}}, {"name": "crc32c"}])",
       {4, false, true}},
      {"float16", "float16", R"([{"name": "bytes"}, {"name": "zstd", "configuration": {"level": 1}}])",
       {2, false, true}},
      {"int64-transposed", "int64",
       R"([{"name": "transpose", "configuration": {"order": [2, 0, 1]}}, {"name": "bytes"}])", {4, true}},
      {"uint64-sharded", "uint64",
       R"([{"name": "sharding_indexed", "configuration": {"chunk_shape": [5, 6, 8],
           "codecs": [{"name": "bytes"}, {"name": "gzip", "configuration": {"level": 1}}],
           "index_codecs": [{"name": "bytes"}, {"name": "crc32c"}]}}])",
       {4}},
      {"v2-keys",
       "uint16",
       R"([{"name": "bytes"}])",
       {},
       R"(, "key_encoding": {"name": "v2", "configuration": {"separator": "."}})"},
      {"dot-keys",
       "uint16",
       R"([{"name": "bytes"}])",
       {},
       R"(, "key_encoding": {"name": "default", "configuration": {"separator": "."}})"},
  };
  const glm::ivec3 volume(40, 36, 34);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.name, ThreeAxesV3(c.dtype, c.codecs, c.extra))));
    EXPECT_EQ(reader.GetFormat(), 3);
    EXPECT_EQ(reader.GetSize(), volume);
    ExpectPattern(reader.ReadBlock(glm::ivec3(0), volume, 0), glm::ivec3(0), 0, {0}, volume,
                  c.samples);
    // Starts on the last voxel of the first chunk along each axis and ends on the first voxel of
    // the third: x from 15 to 32 with chunks of 16, y from 11 to 24 with chunks of 12, z from 9 to
    // 20 with chunks of 10. One small read thus takes pieces of 27 chunks, some a single voxel
    // thick.
    ExpectPattern(reader.ReadBlock(glm::ivec3(15, 11, 9), glm::ivec3(18, 14, 12), 0),
                  glm::ivec3(15, 11, 9), 0, {0}, volume, c.samples);
  }
}

TEST_F(ZarrReaderTest, EverySpatialTransposeMatchesNumpy) {
  // The six permutations of the last three axes, with time and channel left in place, which the
  // reader requires of a transpose.
  const char* orders[] = {"[0, 1, 2, 3, 4]", "[0, 1, 2, 4, 3]", "[0, 1, 3, 2, 4]",
                          "[0, 1, 3, 4, 2]", "[0, 1, 4, 2, 3]", "[0, 1, 4, 3, 2]"};
  // The volume and its chunks of 6 x 5 x 4 have three different lengths. With equal sides, a
  // mixed-up permutation would still fit the buffer and be harder to tell from a right one.
  const glm::ivec3 volume(11, 9, 7);
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    const std::string recipe =
        std::string(R"({"format": 3, "axes": ["t", "c", "z", "y", "x"], "shape": [1, 2, 7, 9, 11],
                       "chunks": [1, 1, 4, 5, 6], "dtype": "uint16", "codecs": [
                       {"name": "transpose", "configuration": {"order": )") +
        order + R"(}}, {"name": "bytes"}]})";
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write("transpose", recipe)));
    ExpectPattern(reader.ReadBlock(glm::ivec3(0), volume, 0), glm::ivec3(0), 0, {0, 1}, volume, {});
    // Crosses a chunk border on each axis: x from 3 to 7 passes 6, y from 2 to 7 passes 5 and z
    // from 1 to 4 passes 4.
    ExpectPattern(reader.ReadBlock(glm::ivec3(3, 2, 1), glm::ivec3(5, 6, 4), 0),
                  glm::ivec3(3, 2, 1), 0, {0, 1}, volume, {});
    // All orders write to the same folder name, so the image is removed before the next order is
    // written and no file of one order can be taken for another's.
    std::filesystem::remove_all(folder_.Path("transpose"));
  }
  ZarrReader moved;
  // This order swaps the time and channel axes. It is refused although both have chunk length 1,
  // so the check looks at the order itself and not at whether the swap would move any sample.
  EXPECT_FALSE(
      moved.OpenFile(Write("moved", std::string(R"({"format": 3, "axes": ["t", "c", "z", "y", "x"],
      "shape": [1, 2, 7, 9, 11], "chunks": [1, 1, 4, 5, 6], "dtype": "uint16", "nodata": true,
      "codecs": [{"name": "transpose", "configuration": {"order": [1, 0, 2, 3, 4]}}, {"name": "bytes"}]})"))));
  EXPECT_EQ(LastBox(), "Only spacial dimension transposition is supported.");
}

// OME 0.1 and 0.2 name no axes (all five are implied), and 0.2 stores
// nested chunk keys that ".zarray" may not name.
TEST_F(ZarrReaderTest, OlderOmeVersionsReadWithTheirImpliedAxesAndKeys) {
  const struct {
    const char* version;
    const char* separator;
  } cases[] = {{"0.1", "."}, {"0.2", "/"}};
  const glm::ivec3 volume(17, 18, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ZarrReader reader;
    // The version serves as the folder name and as a recipe field. With no axis list to go by, 2
    // frames, 3 channels and a matching pattern can come out only if the five axes are taken as t,
    // c, z, y, x.
    ASSERT_TRUE(reader.OpenFile(Write(
        c.version, FiveAxes(std::string(R"("dtype": "<u2", "compressor": {"id": "zlib", "level": 1},
            "axes_override": null, "zarray_patch": {"dimension_separator": null}, "version": ")") +
                            c.version + R"(", "separator": ")" + c.separator + R"(")"))));
    EXPECT_EQ(reader.GetFrameCount(), 2);
    EXPECT_EQ(reader.GetChannelsCount(), 3);
    ExpectPattern(reader.ReadBlock(glm::ivec3(0), volume, 1), glm::ivec3(0), 1, {0, 1, 2}, volume, {});
  }
}

// A folder of images in groups 0, 1, ... (as bioformats2raw writes them)
// opens its first image, warning that there are more; a folder whose first
// image is missing is refused saying so.
TEST_F(ZarrReaderTest, AFolderOfImagesOpensItsFirst) {
  const glm::ivec3 volume(40, 36, 34);
  const struct {
    const char* name;
    std::string image;  // recipe
    const char* group;  // file name
    const char* groupText;
  } cases[] = {
      {"format 2",
       R"({"format": 2, "axes": ["z", "y", "x"], "shape": [34, 36, 40], "chunks": [10, 12, 16],
           "dtype": "<u2", "compressor": {"id": "zstd", "level": 1}})",
       ".zattrs", R"({"bioformats2raw.layout": 3})"},
      {"format 3", ThreeAxesV3("uint16", R"([{"name": "bytes"}])"), "zarr.json",
       R"({"zarr_format": 3, "node_type": "group",
           "attributes": {"ome": {"version": "0.5", "bioformats2raw.layout": 3}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = folder_.Path(c.name);
    // Two equal images go into the numbered subfolders; the metadata file of the folder above them
    // is then written by hand, since it holds the layout marker and no image description of its
    // own.
    Write(std::string(c.name) + "/0", c.image);
    Write(std::string(c.name) + "/1", c.image);
    const std::string metadata = root + "/" + c.group;
    WriteText(metadata, c.groupText);
    // Declared inside the loop, so each case looks at a capture begun for it and not at the
    // warning of the case before.
    LogCapture log;
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(metadata)) << reader.GetRefusal();
    EXPECT_EQ(reader.GetSize(), volume);
    ExpectPattern(reader.ReadBlock(glm::ivec3(0), volume, 0), glm::ivec3(0), 0, {0}, volume, {});
    EXPECT_TRUE(log.Contains(metadata + ": the folder holds several images (0, 1, ...); the first, 0, is read"))
        << log.Text();
    // Image 1 stays in place, so the refusal below also shows that the reader does not move on to
    // the next image when the first is gone.
    std::filesystem::remove_all(root + "/0");
    ZarrReader missing;
    EXPECT_FALSE(missing.OpenFile(metadata));
    // The missing file is named relative to the folder of the file that was opened, here
    // "0/.zattrs" or "0/zarr.json", and not by its full path.
    EXPECT_EQ(missing.GetRefusal(), "0/" + std::string(c.group) + ": The folder's first image (0) is missing.");
  }
}

// Images of one plane store only y and x after their time and channel
// axes: they read as one plane deep, their channels and time points as
// such (not as planes), their chunk keys without a z index.
TEST_F(ZarrReaderTest, ImagesOfOnePlaneReadAsOnePlaneDeep) {
  const struct {
    const char* name;
    std::string recipe;
    // Given as (x, y, z), so the recipe's shape [25, 35] for y and x becomes (35, 25, 1).
    glm::ivec3 size;
    int frames;
    int channels;
  } cases[] = {
      {"yx", R"({"format": 2, "axes": ["y", "x"], "shape": [25, 35], "chunks": [10, 16],
          "dtype": "<u2", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1}})",
       {35, 25, 1}, 1, 1},
      {"cyx", R"({"format": 2, "axes": ["c", "y", "x"], "shape": [3, 20, 30], "chunks": [1, 8, 16],
          "dtype": "|u1", "compressor": {"id": "zlib", "level": 5}, "separator": "/"})",
       {30, 20, 1}, 1, 3},
      {"tyx", R"({"format": 3, "axes": ["t", "y", "x"], "shape": [2, 20, 30], "chunks": [1, 8, 16],
          "dtype": "uint16", "codecs": [{"name": "bytes"}]})",
       {30, 20, 1}, 2, 1},
      {"tcyx sharded", R"({"format": 3, "axes": ["t", "c", "y", "x"], "shape": [2, 2, 20, 30],
          "chunks": [1, 2, 16, 32], "dtype": "uint16", )" +
           ZarrShardedCodecs("[1, 1, 8, 16]", "end", R"({"name": "gzip", "configuration": {"level": 1}})") +
           "}",
       {30, 20, 1}, 2, 2},
      {"cyx transposed", R"({"format": 3, "axes": ["c", "y", "x"], "shape": [2, 20, 30],
          "chunks": [1, 8, 16], "dtype": "uint16", "codecs": [
          {"name": "transpose", "configuration": {"order": [0, 2, 1]}}, {"name": "bytes"}]})",
       {30, 20, 1}, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.name, c.recipe)));
    EXPECT_EQ(reader.GetSize(), c.size);
    EXPECT_EQ(reader.GetFrameCount(), c.frames);
    ASSERT_EQ(reader.GetChannelsCount(), c.channels);
    std::vector<int> channels;
    for (int k = 0; k < c.channels; ++k) channels.push_back(k);
    // The case named "cyx" is the one image with 8-bit samples, so the expected width is picked by
    // its name; a further 8-bit case would have to be added to this condition.
    for (int frame = 0; frame < c.frames; ++frame)
      ExpectPattern(reader.ReadBlock(glm::ivec3(0), c.size, frame), glm::ivec3(0), frame, channels,
                    c.size, {std::string(c.name) == "cyx" ? 1 : 2});
  }
  ZarrReader scaled;
  ASSERT_TRUE(scaled.OpenFile(Write("scaled", R"({"format": 2, "axes": ["c", "y", "x"], "shape": [2, 4, 6],
      "chunks": [1, 4, 6], "dtype": "<u2", "nodata": true, "unit": "micrometer", "scale": [1, 0.5, 0.25]})")));
  // The scale is listed in axis order c, y, x, so 0.25 belongs to x and 0.5 to y. The image has no
  // z axis to take a scale from, and its depth comes out as 1.
  EXPECT_EQ(scaled.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 1.0f));
  // The micro sign as the single byte 0xB5, as in Latin-1. The hex escape ends before the "m"
  // because "m" is no hex digit.
  EXPECT_EQ(scaled.GetVoxelUnit(), "\xB5m");
}

// Two by two by two shards of 64 voxels, inner chunks of 32, index codecs
// [bytes, crc32c].
std::string Sharded(const std::string& location, const std::string& extra = "") {
  // `extra` lands inside the sharding configuration, after the index codecs, and has to begin with
  // a comma. A member of the recipe itself cannot be added this way. With 2 x 2 x 2 inner chunks
  // per shard the index takes 8 x 16 + 4 = 132 bytes, the number used throughout the shard tests
  // below.
  return R"({"format": 3, "axes": ["z", "y", "x"], "shape": [128, 128, 128], "chunks": [64, 64, 64],
             "dtype": "uint16", "fill": 7, "codecs": [{"name": "sharding_indexed", "configuration": {
             "chunk_shape": [32, 32, 32], "index_location": ")" +
         location +
         R"(", "codecs": [{"name": "bytes"}, {"name": "zstd", "configuration": {"level": 1}}],
             "index_codecs": [{"name": "bytes", "configuration": {"endian": "little"}}, {"name": "crc32c"}])" +
         extra + "}}]}";
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
  // cannot be opened yields an empty vector and no error, so callers that go on to index into the
  // result depend on the file being there.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(ZarrReaderTest, ShardIndexSitsAtEitherEndAndPartsDecodeFromEightInnerChunks) {
  const glm::ivec3 volume(128);
  for (const char* location : {"end", "start"}) {
    SCOPED_TRACE(location);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(location, Sharded(location))));
    // The eight inner chunks of shard (0, 0, 0) around (32, 32, 32), each
    // in its part of 4 or 6 voxels.
    ExpectPattern(reader.ReadBlock(glm::ivec3(28), glm::ivec3(10), 0), glm::ivec3(28), 0, {0},
                  volume, {});
    // Crosses x, y and z = 64, the border between shards, so the block is put together from all
    // eight shards with one inner chunk from each: in x, voxels 50 to 63 come from the second
    // inner chunk of one shard and 64 to 79 from the first of the next.
    ExpectPattern(reader.ReadBlock(glm::ivec3(50, 60, 62), glm::ivec3(30, 9, 5), 0),
                  glm::ivec3(50, 60, 62), 0, {0}, volume, {});

    // The index is 8 entries of 16 bytes and a 4-byte checksum, at the
    // shard's start or end; the inner chunks fill the rest exactly.
    const std::vector<uint8_t> shard = ReadFile(folder_.Path(std::string(location) + "/0/c/0/1/0"));
    ZarrBuffer bytes(shard.begin(), shard.end());
    Json::Value codecs;
    // Builds the codec pipeline from the metadata on disk, so the index is parsed by the same
    // settings the reader was given and not by a copy of them in this test.
    std::ifstream(folder_.Path(std::string(location) + "/0/zarr.json")) >> codecs;
    ZarrCodecPipeline pipeline;
    ZarrChunkShape shape{glm::ivec3(64), {}};
    std::string error;
    ASSERT_TRUE(BuildCodecPipeline(codecs["codecs"], pipeline, ProjectIO::UINT16, shape, 7, error));
    // The cast gives null if the pipeline's array-to-bytes codec is of another type, so the
    // pointer is checked before use.
    auto sharding = std::dynamic_pointer_cast<ShardingIndexedCodec>(pipeline.GetArrayToBytes());
    ASSERT_TRUE(sharding);
    EXPECT_EQ(sharding->GetIndexBytes(), 132u);
    std::vector<ShardingIndexedCodec::Entry> index;
    ASSERT_TRUE(sharding->ReadIndex(bytes, index, error)) << error;
    ASSERT_EQ(index.size(), 8u);
    // The minimum starts from the largest 64-bit value, so the first entry replaces it.
    uint64_t stored = 0, lowest = ~uint64_t{0};
    // The comma operator makes both updates one loop body: the sum of the stored lengths and the
    // smallest offset.
    for (const auto& entry : index) stored += entry.bytes, lowest = std::min(lowest, entry.offset);
    EXPECT_EQ(stored + 132, shard.size());
    // Offsets count from the start of the shard file even when the index comes first, so the
    // lowest inner chunk then begins right behind the index at 132, and at 0 when the index comes
    // last.
    EXPECT_EQ(lowest, std::string(location) == "start" ? 132u : 0u);
  }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Opening for output empties the file first, so writing fewer bytes really shortens it. The
  // stream closes at the end of the statement, and the new contents are there for the next read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(ZarrReaderTest, MissingChunksReadAsTheFillValueAndDamagedShardsFailNamingTheFile) {
  // "omit" belongs to the recipe itself and Sharded() has no argument for that, so the opening
  // brace is swapped for a brace followed by the new member. The missing inner chunk is given as
  // (z, y, x) = (0, 0, 1), the second one along x.
  const std::string metadata = Write("shards", Sharded("end", R"(, "_missing_inner": [[0, 0, 1]])")
                                                   .replace(0, 1, R"({"omit": [[1, 1, 1]], )"));
  ZarrReader reader;
  // This reader stays open while the shard file is changed below. Shard (0, 0, 0) has been read
  // from successfully by then, so the failures expected later show that a read looks at the file
  // as it is now and not at what an earlier read found.
  ASSERT_TRUE(reader.OpenFile(metadata));
  // Inner chunk (1, 0, 0) of every shard is not stored; shard (1, 1, 1)
  // not at all.
  const Raster inner = reader.ReadBlock(glm::ivec3(30, 0, 0), glm::ivec3(6, 2, 2), 0);
  ASSERT_TRUE(inner.Valid());
  // The block starts at x = 30, so index 1 is voxel 31, the last one of the stored inner chunk,
  // and index 2 is voxel 32, the first of the missing one. The two checks sit on either side of
  // the border.
  EXPECT_EQ(SampleAt(inner, 1, 0, 0),
            ExpectedSample(PatternValue(0, 0, 0, 0, 31), 2, false, false));
  EXPECT_EQ(SampleAt(inner, 2, 1, 1), 7.0);
  EXPECT_EQ(SampleAt(inner, 5, 1, 1), 7.0);
  // Exactly the omitted shard. Having no file is not an error: the read succeeds and both far
  // corners hold the fill value.
  const Raster shard = reader.ReadBlock(glm::ivec3(64), glm::ivec3(64), 0);
  ASSERT_TRUE(shard.Valid());
  EXPECT_EQ(SampleAt(shard, 0, 0, 0), 7.0);
  EXPECT_EQ(SampleAt(shard, 63, 63, 63), 7.0);

  // An index entry that points past the shard, with its checksum made
  // right again, fails any read of the shard, even of chunks before it;
  // then a checksum that does not match; then a shard shorter than its
  // index.
  const std::string path = folder_.Path("shards/0/c/0/0/0");
  std::vector<uint8_t> bytes = ReadFile(path);
  // The index is at the end of this shard, so it starts 132 bytes before the end of the file.
  const size_t index = bytes.size() - 132;
  // The offset itself still lies inside the file; it is offset plus length that runs over the end.
  // In a shard of 1000 bytes it would be 990, and an inner chunk of 200 bytes would then end at
  // 1190, the length the message has to name.
  const uint64_t past = bytes.size() - 10;
  uint64_t stored = 0;
  // An entry is an offset of 8 bytes followed by a length of 8. Entry 2 is changed because entry 1
  // is the inner chunk that was never stored. Its length is kept, as the expected message needs
  // it, and the offset alone is overwritten. Copying integers in and out like this relies on a
  // little-endian machine, the byte order of the index.
  std::memcpy(&stored, bytes.data() + index + 16 * 2 + 8, 8);
  std::memcpy(bytes.data() + index + 16 * 2, &past, 8);
  // The checksum covers the 128 bytes of entries and sits right behind them. Without renewing it
  // the read would stop at the checksum and never reach the range check meant here.
  const uint32_t crc = Crc32c(bytes.data() + index, 128);
  std::memcpy(bytes.data() + index + 128, &crc, 4);
  WriteFile(path, bytes);
  // Touches the first inner chunk only, whose own entry is untouched. It fails all the same,
  // because the whole index is checked before any inner chunk is used.
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0).Valid());
  const std::string cut = path + ": the shard is truncated: it ends at byte " +
                          std::to_string(bytes.size()) + "; the header promises " +
                          std::to_string(past + stored);
  EXPECT_TRUE(log_.Contains(cut)) << log_.Text();
  EXPECT_EQ(reader.GetRefusal(), cut);
  // Changes an entry but not the checksum. Entry 2 still points past the end, so getting the
  // checksum message shows that the checksum is verified before the entries are looked at.
  bytes[index + 3] ^= 1;
  WriteFile(path, bytes);
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0).Valid());
  EXPECT_TRUE(log_.Contains(path + ": shard index: the CRC-32C checksum does not match"));
  // Fewer bytes than the index alone needs, so the length promised in the message is that of the
  // index, 132.
  bytes.resize(100);
  WriteFile(path, bytes);
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0).Valid());
  EXPECT_TRUE(log_.Contains(
      path + ": the shard is truncated: it ends at byte 100; the header promises 132"));
}

// How a chunk cut short is named: by the bytes its header promises, or,
// for a compressed stream that states no length, by where it stops.
enum class ZarrCutPromise { ChunkBytes, FileBytes, StreamEnd };

TEST_F(ZarrReaderTest, ChunksCutShortFailTheReadNamingTheTruncation) {
  const struct {
    const char* name;
    std::string recipe;
    const char* chunk;  // below the image's folder
    ZarrCutPromise promise;
  } cases[] = {
      {"raw", ThreeAxesV3("uint16", R"([{"name": "bytes"}])"), "0/c/0/0/0",
       ZarrCutPromise::ChunkBytes},
      {"gzip",
       ThreeAxesV3("uint16",
                   R"([{"name": "bytes"}, {"name": "gzip", "configuration": {"level": 5}}])"),
       "0/c/0/1/0", ZarrCutPromise::StreamEnd},
      {"zstd",
       ThreeAxesV3("uint16",
                   R"([{"name": "bytes"}, {"name": "zstd", "configuration": {"level": 5}}])"),
       "0/c/0/1/0", ZarrCutPromise::StreamEnd},
      {"blosc",
       FiveAxes(
           R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1})"),
       "0/1.0.1.1.1", ZarrCutPromise::FileBytes},
      {"zlib", FiveAxes(R"("dtype": "<u2", "compressor": {"id": "zlib", "level": 5})"),
       "0/1.2.0.0.0", ZarrCutPromise::StreamEnd},
      {"format 2 raw", FiveAxes(R"("dtype": "<u2", "compressor": null)"), "0/1.2.2.2.2",
       ZarrCutPromise::ChunkBytes},
  };
  for (const auto& c : cases) {
    const std::string chunk = folder_.Path(std::string(c.name) + "/" + c.chunk);
    const std::string metadata = Write(c.name, c.recipe);
    const std::vector<uint8_t> whole = ReadFile(chunk);
    // Guards against an empty or missing chunk file: cutting it would change nothing, and the
    // failures below would then have another cause.
    ASSERT_GT(whole.size(), 8u) << c.name;
    for (const double kept : {0.25, 0.5, 0.99}) {
      SCOPED_TRACE(std::string(c.name) + " kept " + std::to_string(kept));
      // Rounds down, so even 0.99 removes at least one byte. An uncompressed chunk of 3840 bytes
      // is cut to 960, 1920 and 3801 bytes.
      const size_t length = static_cast<size_t>(whole.size() * kept);
      WriteFile(chunk, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
      // A new reader for each cut, since GetRefusal() is compared whole and must come from this
      // read.
      ZarrReader reader;
      ASSERT_TRUE(reader.OpenFile(metadata));
      // The five-axis cases damage a chunk whose key starts with time index 1, so the last frame
      // has to be read to reach it. Images without a time axis have one frame, and the same
      // expression gives 0.
      EXPECT_FALSE(
          reader.ReadBlock(glm::ivec3(0), reader.GetSize(), reader.GetFrameCount() - 1).Valid());
      // The size of a decoded chunk of 16-bit samples: 2 x 6 x 7 x 8 = 672 bytes for the five-axis
      // images, 2 x 16 x 12 x 10 = 3840 for the others. Edge chunks count in full: chunk 1.2.2.2.2
      // covers just 5 x 4 x 4 voxels of the volume and is still expected to hold 672 bytes.
      const uint64_t chunkBytes = 2 * uint64_t(reader.GetChunkSize().x) *
                                  reader.GetChunkSize().y * reader.GetChunkSize().z;
      const std::string end = "the chunk is truncated: it ends at byte " + std::to_string(length);
      // Raw chunks are measured against the decoded size, Blosc against the length of the intact
      // file, which its header records. The gzip, zstd and zlib cases have no promised length to
      // quote, so their message says only where the data stops.
      const std::string cause =
          c.promise == ZarrCutPromise::StreamEnd
              ? end + " before the stream's end"
              : end + "; the header promises " +
                    std::to_string(c.promise == ZarrCutPromise::FileBytes ? whole.size()
                                                                          : chunkBytes);
      EXPECT_EQ(reader.GetRefusal(), chunk + ": " + cause);
    }
    // Other damage is named as what it is.
    std::vector<uint8_t> flipped = whole;
    // Any byte is a legal sample in an uncompressed chunk, so the flipped bit alone would go
    // unnoticed there. The extra byte makes such a chunk one byte too long, which must be refused
    // but not called truncated.
    flipped[flipped.size() / 2] ^= 0x40;
    flipped.push_back(0);
    WriteFile(chunk, flipped);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(metadata));
    EXPECT_FALSE(
        reader.ReadBlock(glm::ivec3(0), reader.GetSize(), reader.GetFrameCount() - 1).Valid());
    EXPECT_THAT(reader.GetRefusal(), HasSubstr(chunk + ": "));
    EXPECT_THAT(reader.GetRefusal(), testing::Not(HasSubstr("truncated")));
  }
  // A whole zlib stream of half a chunk: the chunk decodes short.
  const std::string zlibChunk = folder_.Path("zlib/0/0.0.0.0.0");
  // One byte per voxel where the samples need two: 336 of the 672 bytes a chunk holds.
  std::vector<uint8_t> half(6 * 7 * 8);
  std::vector<uint8_t> packed(compressBound(half.size()));
  // In and out value of compress2(): it goes in as the room available and comes back as the length
  // used. The buffer is then trimmed to it, as bytes left over behind the stream would be a
  // different kind of damage.
  uLongf packedLength = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedLength, half.data(), half.size(), 6), Z_OK);
  packed.resize(packedLength);
  WriteFile(zlibChunk, packed);
  ZarrReader shortZlib;
  ASSERT_TRUE(shortZlib.OpenFile(folder_.Path("zlib/.zattrs")));
  EXPECT_FALSE(shortZlib.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
  // Here the byte counts are those of the decoded data. The stream ends properly, so the shortfall
  // shows only once the 336 decoded bytes are compared with the chunk's size.
  EXPECT_EQ(shortZlib.GetRefusal(),
            zlibChunk + ": the chunk is truncated: it ends at byte 336; the header promises 672");

  ZarrReader crc;
  ASSERT_TRUE(crc.OpenFile(
      Write("crc", ThreeAxesV3("uint16", R"([{"name": "bytes"}, {"name": "crc32c"}])"))));
  const std::string chunk = folder_.Path("crc/0/c/1/1/1");
  std::vector<uint8_t> bytes = ReadFile(chunk);
  // The chunk is stored uncompressed and keeps its length, so the checksum is the only thing that
  // can reveal the flipped bit.
  bytes[bytes.size() / 2] ^= 0x40;
  WriteFile(chunk, bytes);
  EXPECT_FALSE(crc.ReadBlock(glm::ivec3(0), crc.GetSize(), 0).Valid());
  EXPECT_EQ(crc.GetRefusal(), chunk + ": the CRC-32C checksum does not match");
}

// A shard cut short is named by the bytes its index promises, before any
// inner chunk is read: at 25, 50 and 99 % of its length.
TEST_F(ZarrReaderTest, ShardsCutShortFailTheReadNamingTheTruncation) {
  // With the index at the start, each of the three cuts below leaves it whole, so the reader can
  // still work out how long the shard ought to be.
  const std::string metadata = Write("cut", Sharded("start"));
  // The key runs z, y, x, so shard 1/0/1 begins at voxel (64, 0, 64), the offset that the reads
  // below use.
  const std::string shard = folder_.Path("cut/0/c/1/0/1");
  const std::vector<uint8_t> whole = ReadFile(shard);
  for (const double kept : {0.25, 0.5, 0.99}) {
    SCOPED_TRACE(kept);
    const size_t length = static_cast<size_t>(whole.size() * kept);
    WriteFile(shard, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(metadata));
    // Only the shard's first inner chunk, which is whole.
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(64, 0, 64), glm::ivec3(4), 0).Valid());
    // The furthest end of an inner chunk according to the index. As the inner chunks fill the
    // shard up to its end, that equals the length of the intact file.
    EXPECT_EQ(reader.GetRefusal(), shard + ": the shard is truncated: it ends at byte " +
                                       std::to_string(length) + "; the header promises " +
                                       std::to_string(whole.size()));
  }
  // This cuts into the index itself, so nothing is known of the inner chunks and the promised
  // length is the index's 132 bytes.
  WriteFile(shard, std::vector<uint8_t>(whole.begin(), whole.begin() + 40));
  ZarrReader reader;
  ASSERT_TRUE(reader.OpenFile(metadata));
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(64, 0, 64), glm::ivec3(4), 0).Valid());
  EXPECT_EQ(reader.GetRefusal(),
            shard + ": the shard is truncated: it ends at byte 40; the header promises 132");
}

TEST_F(ZarrReaderTest, ABloscHeaderClaimingGigabytesFailsWithoutAllocating) {
  ZarrReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(
      "blosc",
      FiveAxes(
          R"("dtype": "<u2", "compressor": {"id": "blosc", "cname": "lz4", "clevel": 5, "shuffle": 1})"))));
  const std::string chunk = folder_.Path("blosc/0/0.0.0.0.0");
  std::vector<uint8_t> bytes = ReadFile(chunk);
  // 2147483392, just under 2 GiB, where a chunk of this image decodes to 672 bytes. The size
  // claimed by the header has to be held against the chunk's known size before it is used.
  const uint32_t huge = 0x7FFFFF00u;
  std::memcpy(bytes.data() + 4, &huge, 4);  // the uncompressed size
  WriteFile(chunk, bytes);
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
  // The cause after the path is left open; what matters is that the chunk's file is named.
  EXPECT_TRUE(log_.Contains(chunk + ": "));
}

TEST_F(ZarrReaderTest, UnsupportedCodecsAreRefusedWithTheirMessages) {
  ZarrReader zlib3;
  EXPECT_FALSE(zlib3.OpenFile(
      Write("zlib3",
            ThreeAxesV3("uint16",
                        R"([{"name": "bytes"}, {"name": "zlib", "configuration": {"level": 1}}])",
                        R"(, "nodata": true)"))));
  // The box gives the bare cause, while the refusal puts the metadata file in front of it,
  // relative to the folder that was opened.
  EXPECT_EQ(LastBox(), "This file uses an unsupported zarr codec: zlib.");
  EXPECT_EQ(zlib3.GetRefusal(), "0/zarr.json: This file uses an unsupported zarr codec: zlib.");
  ZarrReader lz4;
  EXPECT_FALSE(lz4.OpenFile(
      Write("lz4", FiveAxes(R"("dtype": "<u2", "compressor": {"id": "lz4"}, "nodata": true)"))));
  EXPECT_EQ(LastBox(),
            "This file uses an unsupported compression algorithm: lz4. Try decompressing it or "
            "converting it to blosc with lz4 outside of Velquor.");
  // A refused open leaves no size behind, although this image's shape was readable.
  EXPECT_EQ(lz4.GetSize(), glm::ivec3(0));
  // The codec list has its own order rule: "bytes" turns the array into bytes and "gzip" works on
  // bytes, so gzip cannot come first. The next case has no codec that makes bytes at all.
  ZarrReader unsorted;
  EXPECT_FALSE(unsorted.OpenFile(Write(
      "unsorted",
      ThreeAxesV3("uint16", R"([{"name": "gzip"}, {"name": "bytes"}])", R"(, "nodata": true)"))));
  ZarrReader noBytes;
  EXPECT_FALSE(noBytes.OpenFile(
      Write("nobytes", ThreeAxesV3("uint16", R"([{"name": "gzip"}])", R"(, "nodata": true)"))));
  // The shard shape is [10, 12, 16] and the inner shape [4, 5, 6]: 10 leaves 2, 12 leaves 2 and 16
  // leaves 4, so no axis divides evenly. The box stays short, and the refusal adds the reason.
  ZarrReader uneven;
  EXPECT_FALSE(uneven.OpenFile(Write(
      "uneven",
      ThreeAxesV3(
          "uint16",
          R"([{"name": "sharding_indexed", "configuration": {"chunk_shape": [4, 5, 6], "codecs": [{"name": "bytes"}],
          "index_codecs": [{"name": "bytes"}]}}])",
          R"(, "nodata": true)"))));
  EXPECT_EQ(LastBox(), "Invalid sharding configuration.");
  EXPECT_EQ(uneven.GetRefusal(),
            "0/zarr.json: Invalid sharding configuration: the inner chunk shape does not divide "
            "the shard shape");
}

TEST_F(ZarrReaderTest, OmeMetadataGivesSizeFramesChannelsNamesVoxelSizeAndUnit) {
  ZarrReader reader;
  ASSERT_TRUE(reader.OpenFile(Write("big", R"({"format": 3, "axes": ["t", "c", "z", "y", "x"],
      "shape": [3, 6, 100, 200, 300], "chunks": [1, 1, 50, 100, 100], "dtype": "uint16", "nodata": true,
      "codecs": [{"name": "bytes"}], "labels": ["a", "", "c", "d", "e", "f"], "unit": "micrometer",
      "scale": [1, 1, 0.5, 0.2, 0.2], "dataset_scale": [1, 1, 2, 2, 2]})")));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(300, 200, 100));
  EXPECT_EQ(reader.GetFrameCount(), 3);
  // Six channels are stored but at most four are read at a time.
  EXPECT_EQ(reader.GetChannelsCount(), 4);
  // An empty label is replaced by a name that counts from one, so the channel with index 1 becomes
  // "Channel 2". The warning below counts from zero: "channels 4 to 5" are the fifth and sixth.
  EXPECT_THAT(reader.GetChannelNames(), ElementsAre("a", "Channel 2", "c", "d"));
  EXPECT_TRUE(log_.Contains("W:") && log_.Contains("big/zarr.json: the image has 6 channels; the first four are "
                                                   "read and channels 4 to 5 are left out"))
      << log_.Text();
  // The scale of the image and that of the dataset are multiplied: 0.2 x 2 = 0.4 in x and y, 0.5 x
  // 2 = 1 in z.
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.4f, 0.4f, 1.0f));
  EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
  EXPECT_TRUE(reader.HasSupportOfArbitraryReads());
  // The default of four is not a limit on which channels can be chosen: channel 5 was left out at
  // open and can be selected now. The order asked for is kept, so "f" comes before "c".
  reader.SetIncludedChannels({5, 2});
  EXPECT_THAT(reader.GetChannelNames(), ElementsAre("f", "c"));

  const struct {
    const char* axes;
    int frames;
    int channels;
  } fourAxes[] = {{R"(["t", "z", "y", "x"])", 5, 1}, {R"(["c", "z", "y", "x"])", 1, 4}};
  // The same shape [5, 4, 6, 8] is read both ways. With a leading "t" it has 5 frames; with a
  // leading "c" it has 5 channels, of which 4 are kept. The warning must appear in the second case
  // and must be absent in the first, which the last comparison checks in one line.
  for (const auto& c : fourAxes) {
    LogCapture log;
    ZarrReader four;
    ASSERT_TRUE(four.OpenFile(Write(
        std::string("four") + std::to_string(c.frames),
        std::string(R"({"format": 2, "dtype": "<u2", "axes": )") + c.axes +
            R"(, "shape": [5, 4, 6, 8], "chunks": [1, 1, 6, 8], "nodata": true, "unit": "inch"})")));
    EXPECT_EQ(four.GetFrameCount(), c.frames) << c.axes;
    EXPECT_EQ(four.GetChannelsCount(), c.channels) << c.axes;
    // An inch is a unit the reader does not pass on, so the unit comes back empty and the open
    // still succeeds.
    EXPECT_EQ(four.GetVoxelUnit(), "") << c.axes;
    EXPECT_FALSE(four.HasSupportOfArbitraryReads());
    EXPECT_EQ(log.Contains("the first four are read and channel 4 is left out"), c.channels == 4) << c.axes;
  }

  // Angstroms, as cryo-EM images measure, are stated in nanometres.
  ZarrReader angstroms;
  ASSERT_TRUE(angstroms.OpenFile(Write("angstrom", R"({"format": 2, "dtype": "<u2", "axes": ["z", "y", "x"],
      "shape": [4, 6, 8], "chunks": [4, 6, 8], "nodata": true, "unit": "angstrom", "scale": [20, 5, 2.5]})")));
  // Ten angstroms make a nanometre, so the scale of 20, 5 and 2.5 for z, y, x becomes 2, 0.5 and
  // 0.25, given here as (x, y, z).
  EXPECT_EQ(angstroms.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 2.0f));
  EXPECT_EQ(angstroms.GetVoxelUnit(), "nm");
}

TEST_F(ZarrReaderTest, SelectedChannelsSignedSamplesAndFillValues) {
  ZarrReader reader;
  // The two set voxels hold the extremes of a signed 16-bit sample, at [channel, z, y, x].
  ASSERT_TRUE(reader.OpenFile(Write("channels", R"({"format": 3, "axes": ["c", "z", "y", "x"],
      "shape": [4, 5, 6, 7], "chunks": [1, 5, 3, 4], "dtype": "int16", "codecs": [{"name": "bytes"}],
      "set": [[[3, 0, 0, 0], -32768], [[1, 0, 0, 1], 32767]]})")));
  reader.SetIncludedChannels({1, 3});
  EXPECT_EQ(reader.GetChannelsCount(), 2);
  const Raster block = reader.ReadBlock(glm::ivec3(0), glm::ivec3(7, 6, 5), 0);
  ASSERT_TRUE(block.Valid());
  // Two selected channels make a two-channel raster, with image channel 1 in its first place and
  // channel 3 in its second.
  EXPECT_EQ(block.GetDataType(), Raster::RG16);
  // Signed samples are read shifted up by 32768 into the unsigned range, which keeps their order:
  // -32768 becomes 0, and 32767 in the next check becomes 65535.
  EXPECT_EQ(SampleAt(block, 0, 0, 0, 1), 0.0);
  EXPECT_EQ(SampleAt(block, 1, 0, 0, 0), 65535.0);
  EXPECT_EQ(SampleAt(block, 4, 5, 3, 0),
            ExpectedSample(PatternValue(0, 1, 3, 5, 4), 2, true, false));
  EXPECT_EQ(SampleAt(block, 4, 5, 3, 1),
            ExpectedSample(PatternValue(0, 3, 3, 5, 4), 2, true, false));
  // Three selections that must be turned down without touching the current one: an empty list, a
  // list of five with channel 0 twice, and channel 4 of an image whose channels run from 0 to 3.
  // The count of 2 afterwards is still that of {1, 3}.
  reader.SetIncludedChannels({});
  reader.SetIncludedChannels({0, 1, 2, 3, 0});
  reader.SetIncludedChannels({4});
  EXPECT_EQ(reader.GetChannelsCount(), 2);

  const struct {
    const char* name;
    std::string recipe;
    // Fill values go through the same conversion as stored samples: -5 as a signed 16-bit value
    // gives 32768 - 5 = 32763, and -1 as a 64-bit integer gives 2147483648 - 1 = 2147483647. A
    // null fill reads as 0.
    double fill;  // as read
    Samples samples;
  } fills[] = {
      {"fill7", R"({"format": 2, "dtype": "<u2", "fill": 7, "omit": [[0, 0, 0]],)", 7.0, {}},
      {"fill7v3",
       R"({"format": 3, "dtype": "uint16", "fill": 7, "omit": [[0, 0, 0]], "codecs": [{"name": "bytes"}],)",
       7.0,
       {}},
      {"fillnan",
       R"({"format": 3, "dtype": "float32", "fill": "NaN", "omit": [[0, 0, 0]], "codecs": [{"name": "bytes"}],)",
       NAN,
       {4, false, true}},
      {"fillnull",
       R"({"format": 2, "dtype": "<f4", "fill": null, "omit": [[0, 0, 0]],)",
       0.0,
       {4, false, true}},
      {"fillsigned",
       R"({"format": 2, "dtype": "<i2", "fill": -5, "omit": [[0, 0, 0]],)",
       32763.0,
       {2, true}},
      {"fillhalf", R"({"format": 2, "dtype": "<f2", "fill": 7.5, "omit": [[0, 0, 0]],)", 7.5,
       {2, false, true}},
      {"fillnan64",
       R"({"format": 3, "dtype": "float64", "fill": "NaN", "omit": [[0, 0, 0]], "codecs": [{"name": "bytes"}],)",
       NAN,
       {4, false, true}},
      {"fillint64", R"({"format": 2, "dtype": "<i8", "fill": -1, "omit": [[0, 0, 0]],)", 2147483647.0,
       {4, true}},
  };
  for (const auto& c : fills) {
    SCOPED_TRACE(c.name);
    ZarrReader filled;
    // The recipes in the table end in a comma and are completed here. Chunks are 2 x 2 x 2 and
    // chunk (0, 0, 0) is not written, so voxel (1, 1, 1) has to be filled, while voxel (2, 0, 0)
    // lies in the stored neighbour and keeps the pattern.
    ASSERT_TRUE(filled.OpenFile(Write(
        c.name, c.recipe + R"( "axes": ["z", "y", "x"], "shape": [4, 4, 4], "chunks": [2, 2, 2]})")));
    const Raster cube = filled.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    ASSERT_TRUE(cube.Valid());
    // NaN is not equal to itself, so an equality check could never pass for it.
    if (std::isnan(c.fill))
      EXPECT_TRUE(std::isnan(SampleAt(cube, 1, 1, 1)));
    else
      EXPECT_EQ(SampleAt(cube, 1, 1, 1), c.fill);
    EXPECT_EQ(SampleAt(cube, 2, 0, 0), ExpectedSample(PatternValue(0, 0, 0, 0, 2), c.samples.bytes,
                                                      c.samples.isSigned, c.samples.isFloat));
  }
}

// 64-bit samples read as 32-bit ones: floats beyond a float's range become
// infinite, NaN stays NaN; an integer that does not fit fails the read of
// its chunk, naming the value and the chunk, while the other chunks read.
TEST_F(ZarrReaderTest, SixtyFourBitSamplesNarrowOrFailNamingTheValue) {
  // Shared by all images of this test and without its closing brace, so that more members can
  // follow.
  const std::string cube = R"( "axes": ["z", "y", "x"], "shape": [4, 4, 4], "chunks": [2, 2, 2])";
  ZarrReader doubles;
  // The positions of the set values are [z, y, x]: 1e300 is at voxel (0, 0, 0), -1e300 at x = 1,
  // NaN at y = 1 and 0.1 at z = 1.
  ASSERT_TRUE(doubles.OpenFile(Write("doubles", R"({"format": 2, "dtype": "<f8",)" + cube +
                                                    R"(, "set": [[[0, 0, 0], 1e300], [[0, 0, 1], -1e300],
                                                    [[0, 1, 0], NaN], [[1, 0, 0], 0.1]]})")));
  EXPECT_EQ(doubles.GetDataType(), ProjectIO::FLOAT);
  const Raster floats = doubles.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
  ASSERT_TRUE(floats.Valid());
  EXPECT_EQ(SampleAt(floats, 0, 0, 0), INFINITY);
  EXPECT_EQ(SampleAt(floats, 1, 0, 0), -INFINITY);
  EXPECT_TRUE(std::isnan(SampleAt(floats, 0, 1, 0)));
  // 0.1 has no exact binary form, so the nearest float widened back to double differs from the
  // double 0.1. The comparison is with the narrowed value.
  EXPECT_EQ(SampleAt(floats, 0, 0, 1), double(0.1f));

  // Each image holds one value at the edge of what is allowed and one beyond it. 4294967295 is the
  // largest unsigned 32-bit integer and 4294967296 one too many. -5 is read shifted by 2147483648
  // as 2147483643, while -3000000000 is below the smallest signed 32-bit integer, -2147483648. The
  // unfit values are at [3, 3, 3] and [2, 3, 3], both in the last chunk.
  const struct {
    const char* name;
    std::string recipe;
    glm::ivec3 voxel;  // of a value that fits
    double read;       // as read
    const char* cause;  // of the chunk (1, 1, 1), holding one that does not
  } integers[] = {
      {"uint64", R"({"format": 2, "dtype": "<u8", "set": [[[0, 0, 0], 4294967295],
           [[3, 3, 3], 4294967296]],)", glm::ivec3(0), 4294967295.0,
       "0/1.1.1: a sample of 4294967296 does not fit the 32-bit integers that uint64 samples are "
       "read as"},
      {"int64", R"({"format": 3, "dtype": "int64", "codecs": [{"name": "bytes"}],
           "set": [[[0, 0, 1], -5], [[2, 3, 3], -3000000000]],)", glm::ivec3(1, 0, 0),
       2147483643.0,
       "0/c/1/1/1: a sample of -3000000000 does not fit the 32-bit integers that int64 samples are "
       "read as"},
  };
  for (const auto& c : integers) {
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.name, c.recipe + cube + "}")));
    // Holds for the signed image as well, because its samples are shifted into the unsigned range.
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT32);
    // Reads chunk (0, 0, 0) alone. Samples are judged when their chunk is decoded, so the unfit
    // value in chunk (1, 1, 1) does not spoil this read; the full read further down reaches it and
    // fails.
    const Raster fits = reader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0);
    ASSERT_TRUE(fits.Valid());
    EXPECT_EQ(SampleAt(fits, c.voxel.x, c.voxel.y, c.voxel.z), c.read);
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(reader.GetRefusal(), folder_.Path(std::string(c.name) + "/") + c.cause);
  }
  ZarrReader unfit;
  // The fill value is 2 to the power of 40. It belongs to the whole image and not to one chunk, so
  // it is refused at open.
  EXPECT_FALSE(unfit.OpenFile(
      Write("unfit", R"({"format": 2, "dtype": "<u8", "fill": 1099511627776, "nodata": true,)" + cube + "}")));
  EXPECT_EQ(LastBox(),
            "The Zarr fill value 1099511627776 does not fit the 32-bit integers that uint64 samples "
            "are read as.");
}

TEST_F(ZarrReaderTest, MetadataThatCannotBeReadIsRefusedWithAMessage) {
  // The messages are searched for as substrings of the last box, so some give a telling part only.
  // The recipes end in a comma and share the axes, shape and chunks added in the loop, so a case
  // has to break something by its own fields, such as a patched array shape of two numbers against
  // three axes.
  const struct {
    const char* name;
    std::string recipe;
    const char* message;
  } cases[] = {
      {"up", R"({"format": 3, "path": "../x", "dtype": "uint16", "codecs": [{"name": "bytes"}],)",
       "leaves the image's folder"},
      {"f16", R"({"format": 2, "dtype": "<u2", "zarray_patch": {"dtype": "<f16"},)",
       "This file uses an unsupported data type: <f16. Try converting it to <f4."},
      {"i16", R"({"format": 2, "dtype": "<u2", "zarray_patch": {"dtype": "<i16"},)",
       "This file uses an unsupported data type: <i16. Try converting it to <u2."},
      {"complex", R"({"format": 2, "dtype": "<c8",)",
       "Velquor only supports integer and floating point data types."},
      {"object", R"({"format": 2, "dtype": "<u2", "zarray_patch": {"dtype": "|O"},)",
       "Invalid data type: |O. Ensure that the data type follows the Numpy array protocol type "
       "string (typestr) format."},
      {"order", R"({"format": 2, "dtype": "<u2", "zarray_patch": {"order": "K"},)",
       "Unsupported chunk order: K"},
      {"filters",
       R"({"format": 2, "dtype": "<u2", "zarray_patch": {"filters": [{"id": "delta", "dtype": "<u2"}]},)",
       "filters"},
      {"separator",
       R"({"format": 2, "dtype": "<u2", "zarray_patch": {"dimension_separator": "_"},)",
       "separator"},
      {"separatornumber",
       R"({"format": 2, "dtype": "<u2", "zarray_patch": {"dimension_separator": 3},)",
       "Unsupported chunk key separator: ?"},
      {"keyseparatornumber",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}],
          "key_encoding": {"name": "default", "configuration": {"separator": 3}},)",
       "Unsupported chunk key separator: ?"},
      {"complex64", R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}],
          "array_patch": {"data_type": "complex64"},)",
       "unsupported data type: complex64"},
      {"grid",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "array_patch": {"chunk_grid": {"name": "rectilinear"}},)",
       "Unsupported chunk grid type: rectilinear"},
      {"fillword",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "array_patch": {"fill_value": "seven"},)",
       "fill value"},
      {"noaxes",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "axes_override": null,)",
       "two to five axes"},
      {"oneaxis", R"({"format": 2, "dtype": "<u2", "axes_override": ["x"],)", "two to five axes"},
      {"nospace", R"({"format": 2, "dtype": "<u2", "axes_override": ["t", "c", "c"],)",
       "two to five axes, y and x among them"},
      {"scale", R"({"format": 2, "dtype": "<u2", "scale": ["a", "b", "c"],)", "scale"},
      {"shape",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "array_patch": {"shape": [4, 4]},)",
       "OME-Zarr axes are different from Zarr shape."},
      {"badshape",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "array_patch": {"shape": [4, -4, "x"]},)",
       "positive whole numbers"},
      {"encoding",
       R"({"format": 3, "dtype": "uint16", "codecs": [{"name": "bytes"}], "key_encoding": {"name": "v9"},)",
       "Unsupported chunk key encoding: v9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarrReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(
        c.name,
        c.recipe +
            R"( "axes": ["z", "y", "x"], "shape": [4, 4, 4], "chunks": [2, 2, 2], "nodata": true})")));
    // Whatever had been parsed before the fault was found, the reader must report no size.
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
    EXPECT_THAT(LastBox(), HasSubstr(c.message));
  }
  // Hand-written metadata: not JSON, a group without OME attributes, an
  // array given for the group, metadata of the wrong shape.
  WriteText(folder_.Path("text/.zattrs"), "{ not json");
  WriteText(folder_.Path("plain/zarr.json"),
            R"({"zarr_format": 3, "node_type": "group", "attributes": {}})");
  WriteText(folder_.Path("odd/.zattrs"), R"({"multiscales": 5})");
  WriteText(folder_.Path("odder/.zattrs"),
            R"({"multiscales": [{"datasets": [{"path": 3}], "axes": [1, 2, 3]}]})");
  WriteText(folder_.Path("odder/.zarray"), R"({"dtype": 7, "shape": "x"})");
  WriteText(folder_.Path("root/.zattrs"),
            R"({"multiscales": [{"datasets": [{"path": "/tmp"}], "axes": ["z", "y", "x"]}]})");
  // The last path has no file at all. Each path is tried with the reader and with OpenZarr(), and
  // both must turn it down without throwing.
  for (const char* path : {"text/.zattrs", "plain/zarr.json", "odd/.zattrs", "odder/.zattrs",
                           "root/.zattrs", "missing/.zattrs"}) {
    ZarrReader reader;
    EXPECT_FALSE(reader.OpenFile(folder_.Path(path))) << path;
    EXPECT_FALSE(OpenZarr(folder_.Path(path)).Valid()) << path;
  }
  // Gathers the boxes of the whole test, those of the table above included, so the checks ask
  // whether a message is among them and not in which place.
  std::vector<std::string> texts;
  for (const auto& box : boxes_.Boxes()) texts.push_back(Line(box.text));
  EXPECT_THAT(texts, testing::Contains(
                         "Please open the group level zarr.json which contains the ome metadata."));
  // An absolute dataset path is refused in the same way as the "../x" in the table: both would
  // lead out of the image's folder.
  EXPECT_THAT(texts, testing::Contains("The dataset path /tmp leaves the image's folder."));
  EXPECT_THAT(texts, testing::Contains(HasSubstr("Invalid data type: .")));
}

// `text` with the JSON document it holds changed by `edit`.
std::string EditedZarrJson(const std::string& text,
                           const std::function<void(Json::Value&)>& edit) {
  Json::Value root;
  // The text is parsed, changed and written out again, so the result is always well-formed JSON.
  // Cases that use this therefore reach the checks on keys and values, not the syntax check.
  std::istringstream(text) >> root;
  edit(root);
  return Json::FastWriter().write(root);
}

// Each cause of refusing an image at open, in the one line the refusal
// gives: the metadata file (unless it is the file opened) and its cause.
TEST_F(ZarrReaderTest, EveryOpenRefusalNamesItsCauseAndItsFile) {
  const std::string v2 = FiveAxes(R"("dtype": "<u2", "compressor": null, "nodata": true)");
  const std::string v3 = ThreeAxesV3("uint16", R"([{"name": "bytes"}])", R"(, "nodata": true)");
  // The three helpers return a function from a file's text to its damaged text. The inner lambda
  // outlives the call that makes it, so it captures its arguments by value; the pointers among
  // them are to string literals, which last as long as the program.
  auto cut = [](double kept) {
    return [kept](const std::string& text) { return text.substr(0, size_t(text.size() * kept)); };
  };
  auto without = [](const char* key) {
    return [key](const std::string& text) {
      return EditedZarrJson(text, [key](Json::Value& root) { root.removeMember(key); });
    };
  };
  auto with = [](const char* key, const char* json) {
    return [key, json](const std::string& text) {
      return EditedZarrJson(text, [key, json](Json::Value& root) {
        // Indexing adds the key if it is absent and replaces its value if it is there. The value
        // is parsed as JSON, so a string has to bring its own quotes, as in R"("group")".
        std::istringstream(json) >> root[key];
      });
    };
  };
  // A recipe that is refused as it stands uses a `damage` that returns the text unchanged. In the
  // syntax case the expected column counts from one: on the line with two spaces, the quoted key,
  // a colon, a space and 3, the first comma is character 19 and the surplus one is 20.
  const struct {
    const char* name;
    std::string recipe;
    const char* file;  // below the image's folder
    std::function<std::string(const std::string&)> damage;
    const char* refusal;  // {N}: the damaged file's length
  } cases[] = {
      {"zarray cut", v2, "0/.zarray", cut(0.5),
       "0/.zarray: the file is truncated: it ends at byte {N} before its JSON document's end"},
      {"zattrs cut", v2, ".zattrs", cut(0.99),
       "the file is truncated: it ends at byte {N} before its JSON document's end"},
      {"group cut", v3, "zarr.json", cut(0.25),
       "the file is truncated: it ends at byte {N} before its JSON document's end"},
      {"array cut", v3, "0/zarr.json", cut(0.99),
       "0/zarr.json: the file is truncated: it ends at byte {N} before its JSON document's end"},
      {"syntax", v3, "0/zarr.json",
       [](const std::string&) { return std::string("{\n  \"zarr_format\": 3,,\n}"); },
       "0/zarr.json: the file is not valid JSON: line 2, column 20: Missing '}' or object member "
       "name"},
      {"no dtype", v2, "0/.zarray", without("dtype"), "0/.zarray: the \"dtype\" key is missing"},
      {"no chunks", v2, "0/.zarray", without("chunks"), "0/.zarray: the \"chunks\" key is missing"},
      {"no codecs", v3, "0/zarr.json", without("codecs"),
       "0/zarr.json: the \"codecs\" key is missing"},
      {"no data_type", v3, "0/zarr.json", without("data_type"),
       "0/zarr.json: the \"data_type\" key is missing"},
      {"no key encoding", v3, "0/zarr.json", without("chunk_key_encoding"),
       "0/zarr.json: the \"chunk_key_encoding\" key is missing"},
      {"no multiscales", v2, ".zattrs", without("multiscales"),
       "the \"multiscales\" key is missing"},
      {"filters", v2, "0/.zarray", with("filters", R"([{"id": "delta"}, {"id": "quantize"}])"),
       "0/.zarray: This file uses the Zarr filters delta, quantize, which are not supported."},
      {"fortran across channels",
       R"({"format": 2, "axes": ["c", "z", "y", "x"], "shape": [2, 7, 9, 11],
           "chunks": [2, 4, 5, 6], "dtype": "<u2", "nodata": true})",
       "0/.zarray", with("order", R"("F")"),
       "0/.zarray: This file stores chunks that span several channels or time points in Fortran "
       "order, which is not supported."},
      {"float128", v2, "0/.zarray", with("dtype", R"("<f16")"),
       "0/.zarray: This file uses an unsupported data type: <f16. Try converting it to <f4."},
      {"lz4", v2, "0/.zarray", with("compressor", R"({"id": "lz4"})"),
       "0/.zarray: This file uses an unsupported compression algorithm: lz4. Try decompressing "
       "it or converting it to blosc with lz4 outside of Velquor."},
      {"codec", v3, "0/zarr.json", with("codecs", R"([{"name": "bytes"}, {"name": "lz4"}])"),
       "0/zarr.json: This file uses an unsupported zarr codec: lz4."},
      {"group for array", v3, "0/zarr.json", with("node_type", R"("group")"),
       "0/zarr.json: The array metadata is not the metadata of an array."},
      {"transpose across channels",
       R"({"format": 3, "axes": ["c", "z", "y", "x"], "shape": [2, 7, 9, 11],
           "chunks": [2, 4, 5, 6], "dtype": "uint16", "nodata": true,
           "codecs": [{"name": "transpose", "configuration": {"order": [0, 3, 2, 1]}},
           {"name": "bytes"}]})",
       "0/zarr.json", [](const std::string& text) { return text; },
       "0/zarr.json: Transposing chunks that span several channels or time points is not "
       "supported."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string metadata = Write(c.name, c.recipe);
    const std::string path = folder_.Path(std::string(c.name) + "/" + c.file);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // The damage works on the text the fixture writer produced, so a case states just its one
    // difference from an image that is otherwise sound.
    const std::string damaged = c.damage(std::string(bytes.begin(), bytes.end()));
    WriteText(path, damaged);
    ZarrReader reader;
    EXPECT_FALSE(reader.OpenFile(metadata));
    std::string refusal = c.refusal;
    // The length of the metadata is not known when the table is written, so the marker is filled
    // in here: a file of 400 bytes cut at 0.25 has to be reported as ending at byte 100.
    if (refusal.find("{N}") != std::string::npos)
      refusal.replace(refusal.find("{N}"), 3, std::to_string(damaged.size()));
    EXPECT_EQ(reader.GetRefusal(), refusal);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  }
}

TEST_F(ZarrReaderTest, EightThreadsReadWhatOneThreadReads) {
  ZarrReader reader;
  ASSERT_TRUE(reader.OpenFile(Write("threads", Sharded("end"))));
  std::vector<glm::ivec3> offsets;
  // Multiples of 37, 53 and 29 modulo 100 scatter the boxes so that they overlap and share shards.
  // Some reach past the volume of 128: box 8 starts at x = 8 x 37 mod 100 = 96 and is 40 wide, so
  // it ends at 136.
  for (int i = 0; i < 12; ++i)
    offsets.push_back(glm::ivec3((i * 37) % 100, (i * 53) % 100, (i * 29) % 100));
  std::vector<Raster> expected;
  // The reference blocks are read one after another before any thread starts, with the same reader
  // the threads will share.
  for (const glm::ivec3& offset : offsets)
    expected.push_back(reader.ReadBlock(offset, glm::ivec3(40, 30, 20), 0));
  // Threads only count mismatches, atomically, and the one check is made after they have finished.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run. The
    // rest is captured by reference and stays alive until the threads are joined.
    threads.emplace_back([&, t] {
      for (size_t n = 0; n < offsets.size(); ++n) {
        // Each thread starts at a different box and wraps round: thread 3 reads 3, 4, and so on to
        // 11, then 0, 1, 2. At any moment the threads thus tend to work on different boxes, while
        // each still reads all twelve.
        const size_t i = (n + t) % offsets.size();
        const Raster block = reader.ReadBlock(offsets[i], glm::ivec3(40, 30, 20), 0);
        // Validity comes first, so the data of a failed read is never compared. The bytes are
        // compared over the whole block, so voxels past the volume's end have to come out the same
        // in every read too.
        if (!block.Valid() ||
            std::memcmp(block.GetData(), expected[i].GetData(), block.GetLength()) != 0)
          ++mismatches;
      }
    });
  }
  // The threads use local variables of this test, so they must end before the count is read and
  // before those variables go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(ZarrReaderTest, ConvertInputTakesTheImageFolderOrEitherMetadataFile) {
  const std::string v2 = Write(
      "v2",
      FiveAxes(
          R"("dtype": "<u2", "compressor": null, "unit": "micrometer", "scale": [1, 1, 2, 0.5, 0.5])"));
  const std::string v3 = Write("v3", ThreeAxesV3("uint8", R"([{"name": "bytes"}])"));
  // For either format the metadata file and the folder that holds it must open the same way.
  for (const std::string& path : {v2, folder_.Path("v2"), v3, folder_.Path("v3")}) {
    VolumeInput input;
    ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
    EXPECT_GT(input.GetProvider().GetSize().x, 0);
  }
  VolumeInput input;
  ASSERT_TRUE(input.Open(folder_.Path("v2"), false, false));
  // The scale [1, 1, 2, 0.5, 0.5] is in axis order, so the text gives x and y first and z last.
  // The micro sign is a character of its encoding here, not the single byte that GetVoxelUnit()
  // returned above.
  EXPECT_EQ(DescribeVolumeInput(folder_.Path("v2"), input.GetProvider()),
            "OME-Zarr, 16-bit integer samples, 3 channels, 2 frames, voxel 0.5 x 0.5 x 2 \u00B5m");
  VolumeInput refused;
  // Removes the array's metadata but leaves the group's, so the open gets as far as the dataset
  // before it fails.
  std::filesystem::remove(folder_.Path("v3/0/zarr.json"));
  EXPECT_FALSE(refused.Open(folder_.Path("v3"), false, false));
  // Although a folder was passed in, the error starts with the full path of the metadata file
  // found in it, followed by the reader's own refusal with its relative path.
  EXPECT_EQ(refused.GetError(),
            folder_.Path("v3/zarr.json") +
                ": 0/zarr.json: Array level zarr.json containing essential array metadata is "
                "missing.");
}

TEST_F(ZarrReaderTest, TheConvertedProjectMatchesTheImage) {
  // Brings the harder properties together in one image: signed samples, two frames, two channels,
  // shards with Blosc-compressed inner chunks, and a different voxel size on each axis. The 50 x
  // 40 x 30 voxels do not fill the 2 x 2 x 2 shards of 32 x 32 x 16, so the last shard on each
  // axis is partly outside.
  const std::string metadata = Write("sharded", R"({"format": 3, "axes": ["t", "c", "z", "y", "x"],
      "shape": [2, 2, 30, 40, 50], "chunks": [1, 1, 16, 32, 32], "dtype": "int16", "unit": "micrometer",
      "scale": [1, 1, 2, 0.5, 0.25], "codecs": [{"name": "sharding_indexed", "configuration": {
      "chunk_shape": [1, 1, 8, 16, 16], "codecs": [{"name": "bytes"}, {"name": "blosc", "configuration":
      {"cname": "lz4", "shuffle": "shuffle"}}], "index_codecs": [{"name": "bytes"}, {"name": "crc32c"}]}}]})");
  // The unit expected of the project uses the Greek letter mu, U+03BC, which looks like the micro
  // sign U+00B5 in the input's description but is a different character, so the two must not be
  // interchanged.
  voxel_fixtures::ExpectConversionMatchesSource(OpenZarr(metadata), folder_.Path("projects"),
                                                "\u03BCm");
}

}  // namespace
