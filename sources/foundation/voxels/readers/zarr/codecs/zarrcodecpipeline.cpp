/*
 * Builds the codec chain for a Zarr array and runs it to turn a chunk's stored bytes into a
 * raster. BuildCodecPipeline walks a format-3 list through AddEntry, which adds a codec and
 * reports its stage so that the order can be checked, while ParseCompressorV2 only finds a
 * format-2 compressor and leaves the assembly to its caller. Metadata lists codecs in encoding
 * order, so the two list stages are filled back to front and decoding walks them forwards. Decode
 * and DecodePartial need an array-to-bytes codec and a decoded limit to be set first.
 */
#include "foundation/voxels/readers/zarr/codecs/zarrcodecpipeline.h"

#include <json/json.h>

#include "foundation/voxels/readers/zarr/codecs/blosccodec.h"
#include "foundation/voxels/readers/zarr/codecs/bytescodec.h"
#include "foundation/voxels/readers/zarr/codecs/crc32ccodec.h"
#include "foundation/voxels/readers/zarr/codecs/gzipcodec.h"
#include "foundation/voxels/readers/zarr/codecs/shardingindexedcodec.h"
#include "foundation/voxels/readers/zarr/codecs/transposecodec.h"
#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"
#include "foundation/voxels/readers/zarr/codecs/zlibcodec.h"
#include "foundation/voxels/readers/zarr/codecs/zstdcodec.h"
#include "nqframework/nqbase/nqassert.h"

namespace {

// Where an entry sits in the decoding chain; metadata lists them in this
// order.
enum class Stage { ArrayToArray = 0, ArrayToBytes = 1, BytesToBytes = 2 };

// Null means the name is no bytes-to-bytes codec: AddEntry then tries its other names, while
// ParseCompressorV2 refuses. "zlib" is absent, so a format-3 list that names it is refused.
std::shared_ptr<ZarrBytesToBytesCodec> MakeBytesToBytes(const std::string& name) {
  if (name == "blosc") return std::make_shared<BloscCodec>();
  if (name == "gzip") return std::make_shared<GzipCodec>();
  if (name == "zstd") return std::make_shared<ZstdCodec>();
  if (name == "crc32c") return std::make_shared<Crc32cCodec>();
  return nullptr;
}

// On failure out may already hold the first entries, for example 2 after [2, "y"], so a caller
// must not use it then.
bool ReadOrder(const Json::Value& order, std::vector<int>& out) {
  if (!order.isArray()) return false;
  for (const Json::Value& entry : order) {
    if (!entry.isInt()) return false;
    out.push_back(entry.asInt());
  }
  return true;
}

std::string UnsupportedCompression(const std::string& id) {
  return "This file uses an unsupported compression algorithm: " + id +
         ". Try decompressing it or converting it to blosc with lz4 outside of Velquor.";
}

bool AddTranspose(const Json::Value& configuration, ZarrCodecPipeline& pipeline,
                  ZarrChunkShape& shape, std::string& error) {
  auto codec = std::make_shared<TransposeCodec>();
  std::vector<int> order;
  if (!ReadOrder(ZarrMember(configuration, "order"), order) || !codec->Configure(order))
    return ShowZarrRefusal("Only spacial dimension transposition is supported.", error);
  // A transpose would move z planes across the channel and time planes
  // that share the chunk's depth.
  if (shape.PlaneGroups() > 1) {
    return ShowZarrRefusal(
        "Transposing chunks that span several channels or time points is not supported.", error);
  }
  // Codecs later in the list see the chunk as this transpose leaves it, so the shape is updated
  // before the bytes codec is built. Order [2, 1, 0] turns a z, y, x chunk of 16, 32, 64 into a
  // stored one of 64, 32, 16.
  shape.spatial = codec->StoredShape(shape.spatial);
  pipeline.AddArrayToArray(codec);
  return true;
}

// Adds one "codecs" entry; `stage` is the stage it belongs to.
bool AddEntry(const Json::Value& entry, ZarrCodecPipeline& pipeline, const ZarrSamples& samples,
              ZarrChunkShape& shape, int64_t fill, Stage& stage, std::string& error) {
  const std::string name =
      ZarrMember(entry, "name").isString() ? ZarrMember(entry, "name").asString() : "";
  const Json::Value& configuration = ZarrMember(entry, "configuration");
  if (auto codec = MakeBytesToBytes(name)) {
    stage = Stage::BytesToBytes;
    pipeline.AddBytesToBytes(codec);
    return true;
  }
  if (name == "bytes") {
    stage = Stage::ArrayToBytes;
    if (!CheckChunkBytes(samples, shape.Stored(), error)) return false;
    // An absent "endian", or any value but "big", counts as little-endian.
    pipeline.SetArrayToBytes(std::make_shared<BytesCodec>(
        samples, shape.Stored(), ZarrMember(configuration, "endian") == "big"));
    return true;
  }
  if (name == "sharding_indexed") {
    stage = Stage::ArrayToBytes;
    auto codec = std::make_shared<ShardingIndexedCodec>(samples, shape, fill);
    std::string cause;
    if (!codec->ParseConfiguration(configuration, cause)) {
      NotificationMessage("Invalid sharding configuration.");
      error = "Invalid sharding configuration: " + cause;
      return false;
    }
    pipeline.SetArrayToBytes(codec);
    return true;
  }
  if (name == "transpose") {
    stage = Stage::ArrayToArray;
    return AddTranspose(configuration, pipeline, shape, error);
  }
  return ShowZarrRefusal("This file uses an unsupported zarr codec: " + name + ".", error);
}

}  // namespace

bool ShowZarrRefusal(const std::string& message, std::string& error) {
  NotificationMessage("%s", message.c_str());
  error = message;
  return false;
}

// Up to a quarter of the range, doubling and adding a MiB cannot wrap; beyond it the limit is the
// largest value. For a chunk of 524288 bytes the limit is 1048576 + 1048576 = 2097152.
uint64_t ZarrDecodedLimit(const ZarrSamples& samples, const glm::ivec3& shape) {
  const uint64_t bytes = ZarrChunkBytes(samples, shape);
  return bytes > UINT64_MAX / 4 ? UINT64_MAX : 2 * bytes + (1u << 20);
}

bool CheckChunkBytes(const ZarrSamples& samples, const glm::ivec3& shape, std::string& error) {
  if (ZarrChunkBytes(samples, shape) <= kZarrMostChunkBytes) return true;
  return ShowZarrRefusal("This file uses chunks of more than 1 GiB, which are not supported.",
                         error);
}

// The front insert makes [blosc, crc32c] into crc32c, blosc, so the checksum codec runs before
// blosc decompresses.
void ZarrCodecPipeline::AddBytesToBytes(std::shared_ptr<ZarrBytesToBytesCodec> codec) {
  m_bytesToBytes.insert(m_bytesToBytes.begin(), std::move(codec));
}

void ZarrCodecPipeline::SetArrayToBytes(std::shared_ptr<ZarrArrayToBytesCodec> codec) {
  m_arrayToBytes = std::move(codec);
}

void ZarrCodecPipeline::AddArrayToArray(std::shared_ptr<ZarrArrayToArrayCodec> codec) {
  m_arrayToArray.insert(m_arrayToArray.begin(), std::move(codec));
}

// The codecs share one limit, and the first failure stops the chain. The limit starts at 0, so
// SetDecodedLimit has to be called before decoding.
bool ZarrCodecPipeline::DecodeBytes(ZarrBuffer& buffer, std::string& error) const {
  for (const auto& codec : m_bytesToBytes)
    if (!codec->Decode(buffer, m_decodedLimit, error)) return false;
  return true;
}

Raster ZarrCodecPipeline::ApplyArrayToArray(Raster raster, std::string& error) const {
  for (const auto& codec : m_arrayToArray) {
    if (!codec->Apply(raster)) {
      error = "the chunk cannot be rearranged";
      return Raster();
    }
  }
  return raster;
}

Raster ZarrCodecPipeline::Decode(ZarrBuffer& buffer, std::string& error) const {
  if (!DecodeBytes(buffer, error)) return Raster();
  Raster raster = m_arrayToBytes->Decode(buffer, error);
  if (!raster.Valid()) return raster;
  return ApplyArrayToArray(std::move(raster), error);
}

Raster ZarrCodecPipeline::DecodePartial(ZarrBuffer& buffer, const glm::ivec3& offset,
                                        const glm::ivec3& size, std::string& error) const {
  // A transpose mixes the axes, so the box cannot be handed to the array-to-bytes codec as it is;
  // such chunks are decoded whole and cropped afterwards.
  if (m_arrayToArray.empty()) {
    if (!DecodeBytes(buffer, error)) return Raster();
    return m_arrayToBytes->DecodePartial(buffer, offset, size, error);
  }
  Raster whole = Decode(buffer, error);
  if (!whole.Valid()) return whole;
  if (offset == glm::ivec3(0) && size == whole.GetSize()) return whole;
  return whole.Crop(offset, size);
}

bool BuildCodecPipeline(const Json::Value& codecs, ZarrCodecPipeline& pipeline,
                        const ZarrSamples& samples, ZarrChunkShape& shape, int64_t fill,
                        std::string& error) {
  // Taking the limit before a transpose changes the shape makes no difference, as reordering axes
  // keeps the number of bytes.
  pipeline.SetDecodedLimit(ZarrDecodedLimit(samples, shape.Stored()));
  if (!codecs.isArray()) return ShowZarrRefusal("This file has no list of zarr codecs.", error);
  Stage reached = Stage::ArrayToArray;
  for (const Json::Value& entry : codecs) {
    Stage stage = Stage::ArrayToArray;
    if (!AddEntry(entry, pipeline, samples, shape, fill, stage, error)) return false;
    // Stages may repeat or rise but not fall, and only one array-to-bytes codec is allowed.
    // [transpose, bytes, zstd] gives 0, 1, 2 and passes; [bytes, transpose] falls from 1 to 0 and
    // is refused. The check follows AddEntry, so a refused pipeline is left partly filled.
    const bool misplaced = stage < reached || (stage == Stage::ArrayToBytes && reached == stage);
    if (misplaced) {
      return ShowZarrRefusal("The zarr codecs are not in the order array, bytes, compression.",
                             error);
    }
    reached = stage;
  }
  // An empty list, or one with "zstd" alone, passes the order check yet leaves nothing to turn
  // bytes into samples.
  if (!pipeline.GetArrayToBytes()) {
    return ShowZarrRefusal("The zarr codecs have no \"bytes\" or \"sharding_indexed\" codec.",
                           error);
  }
  return true;
}

bool ParseCompressorV2(const Json::Value& compressor,
                       std::shared_ptr<ZarrBytesToBytesCodec>& result, std::string& error) {
  result.reset();
  // Success with an empty result means that the chunks are stored uncompressed.
  if (compressor.isNull()) return true;
  const std::string id = compressor.isObject() && ZarrMember(compressor, "id").isString()
                             ? ZarrMember(compressor, "id").asString()
                             : "";
  // "zlib" is accepted for format 2 only, and "crc32c" is kept out because MakeBytesToBytes would
  // otherwise take it for a compressor.
  if (id == "zlib") {
    result = std::make_shared<ZlibCodec>();
  } else if (id != "crc32c") {
    result = MakeBytesToBytes(id);
  }
  if (!result) return ShowZarrRefusal(UnsupportedCompression(id), error);
  return true;
}
