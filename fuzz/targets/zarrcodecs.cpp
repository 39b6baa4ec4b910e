// Feeds one input as a stored Zarr chunk to one of a set of codec
// pipelines (the first byte chooses which): the whole chunk and a box
// inside it are decoded.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/zarr/codecs/zarrcodecpipeline.h"
#include "fuzzinput.h"

namespace {

// Wrapped alone in an array, this becomes the codec list of the format-2 pipeline, which gets its
// compressor separately.
constexpr const char* kBytes = R"({"name": "bytes", "configuration": {"endian": "little"}})";

// Format-3 codec lists for chunks of 16 x 12 x 8 16-bit samples.
const char* const kCodecLists[] = {
    R"([{"name": "bytes", "configuration": {"endian": "big"}}, {"name": "blosc", "configuration": {"cname": "lz4"}}])",
    R"([{"name": "bytes"}, {"name": "gzip", "configuration": {"level": 1}}])",
    R"([{"name": "bytes"}, {"name": "zstd", "configuration": {"level": 1}}, {"name": "crc32c"}])",
    R"([{"name": "transpose", "configuration": {"order": [1, 2, 0]}}, {"name": "bytes"}, {"name": "crc32c"}])",
    R"([{"name": "sharding_indexed", "configuration": {"chunk_shape": [4, 6, 8],
        "codecs": [{"name": "bytes"}, {"name": "blosc", "configuration": {"cname": "zstd"}}],
        "index_codecs": [{"name": "bytes"}, {"name": "crc32c"}]}}])",
    R"([{"name": "sharding_indexed", "configuration": {"chunk_shape": [8, 6, 4], "index_location": "start",
        "codecs": [{"name": "bytes", "configuration": {"endian": "big"}}, {"name": "gzip"}],
        "index_codecs": [{"name": "bytes", "configuration": {"endian": "big"}}]}}])",
};

// The parse outcome and error text are dropped, since the documents come from this file's own
// constants and not from the fuzz input.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
  return value;
}

// Holds the pipelines that built, in the order of kCodecLists, with the format-2 zlib one last.
// The fuzz input only selects among them and never shapes a codec list.
struct Pipelines {
  std::vector<std::unique_ptr<ZarrCodecPipeline>> all;
  Pipelines() {
    velquor_fuzz::Quiet();
    for (const char* text : kCodecLists) {
      const Json::Value codecs = Parse(text);
      auto pipeline = std::make_unique<ZarrCodecPipeline>();
      // Declared inside the loop, so each list starts from the same 16 x 12 x 8 chunk.
      ZarrChunkShape shape{glm::ivec3(16, 12, 8), {}};
      std::string error;
      // A list that does not build is left out, which shifts the positions of those after it and
      // so changes which pipeline a given first byte picks.
      if (BuildCodecPipeline(codecs, *pipeline, ProjectIO::UINT16, shape, 3, error))
        all.push_back(std::move(pipeline));
    }
    // The format-2 zlib compressor, which format 3 does not name.
    Json::Value zlib;
    zlib["id"] = "zlib";
    std::shared_ptr<ZarrBytesToBytesCodec> compressor;
    std::string error;
    ParseCompressorV2(zlib, compressor, error);
    const Json::Value codecs = Parse(std::string("[") + kBytes + "]");
    auto pipeline = std::make_unique<ZarrCodecPipeline>();
    ZarrChunkShape shape{glm::ivec3(16, 12, 8), {}};
    BuildCodecPipeline(codecs, *pipeline, ProjectIO::UINT16, shape, 0, error);
    // Added after the build, as the format-3 list names only the bytes codec.
    pipeline->AddBytesToBytes(compressor);
    all.push_back(std::move(pipeline));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and reused for all later ones, so the cost of setting up codecs is
  // paid once per process.
  static const Pipelines pipelines;
  if (size < 1 || pipelines.all.empty()) return 0;
  // With all seven pipelines built, a first byte of 9 gives 9 % 7 = 2, the zstd and crc32c list.
  const ZarrCodecPipeline& pipeline = *pipelines.all[data[0] % pipelines.all.size()];
  std::string error;
  ZarrBuffer whole(data + 1, data + size);
  pipeline.Decode(whole, error);
  // A fresh copy of the stored bytes, so the partial decode does not depend on what Decode did to
  // its buffer.
  ZarrBuffer part(data + 1, data + size);
  // Origin (3, 5, 2) and size (9, 4, 5) end at (12, 9, 7), inside the chunk. The box crosses inner
  // chunk borders at x = 8 and y = 6 in both sharded lists.
  pipeline.DecodePartial(part, glm::ivec3(3, 5, 2), glm::ivec3(9, 4, 5), error);
  return 0;
}
