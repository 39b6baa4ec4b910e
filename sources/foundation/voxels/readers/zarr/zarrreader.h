#pragma once
// ZarrReader: an OME-Zarr image in a local folder, Zarr format 2 (".zattrs"
// and ".zarray", one file per chunk) or format 3 ("zarr.json", one file per
// chunk or per shard). Only the first multiscale's first dataset (the full
// resolution) is read; of a folder of images (groups 0, 1, ..., as
// bioformats2raw writes them) the first image, with a warning when there
// are more. The last three axes are x (last), y and z; a fourth
// axis before them is channels, or time when the OME axes call it time;
// five axes are time, channels, z, y, x. An image of one plane (y and x
// after its time and channel axes, as OME names them) is read as one plane
// deep (ZarrArrayWithUnitAxis). At most four channels are read at
// once (the first four after opening, the others left out with a warning;
// SetIncludedChannels chooses others).
// A chunk may span several channels and time points: its samples are those
// of a chunk whose depth is its z extent times its channel and time
// extents (the C order of its axes), which the codecs decode as such and of
// which a read takes the planes of its channel and time point.
//
// Opening reads the metadata only; a failure is shown as a notification
// (the messages are the engine's, see the .cpp), kept as the refusal
// (OpenRefusal: the message, after the metadata file it concerns relative
// to the image's folder unless it is the file opened) and leaves the
// reader empty (size x 0). Among the causes: a metadata file cut short or
// not valid JSON (with the position), a required key missing (named), a
// data type, codec, compressor, order or filter that is not supported. A
// dataset path that leaves the image's folder (absolute or with "..") is
// refused.
//
// ReadBlock reads, every time, each chunk file the box overlaps (nothing is
// cached) and decodes only the part it needs. A missing chunk file reads
// as the fill value; a chunk that cannot be read or decoded fails the whole
// read (an empty Raster) and its cause, after the chunk file's path, is
// kept as the refusal when none is kept yet: a chunk cut short says so with
// its byte counts ("the chunk is truncated: it ends at byte N; the header
// promises M", or "... before the stream's end" for a compressed stream). Signed samples are
// offset to unsigned order (int16 -32768 reads 0). Reads may run on any
// number of threads at once; the reader takes no locks, since after
// opening it only reads its members. OpenFile and SetIncludedChannels must
// not run during reads.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "foundation/voxels/readers/zarr/codecs/zarrcodecpipeline.h"

class ZarrReader : public IReader, public OpenRefusal {
 public:
  ZarrReader() = default;

  // `path` is the image's ".zattrs" (format 2) or its group "zarr.json"
  // (format 3). Call once, before reading.
  bool OpenFile(std::string path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_volumeSize; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  ProjectIO::Channels GetChannelsCount() const override {
    return static_cast<ProjectIO::Channels>(m_channelCount);
  }
  // Whole planes only when a chunk is one slice deep.
  bool HasSupportOfArbitraryReads() const override { return m_chunkSize.z > 1; }
  // The omero labels of the included channels; "Channel N" (N from 1) for
  // a channel without one.
  std::vector<std::string> GetChannelNames() override;
  // One to four channels of the image; any other list is refused (logged)
  // and changes nothing.
  void SetIncludedChannels(const std::vector<int>& channels) override;
  std::string GetVoxelUnit() const override { return m_voxelUnit; }
  // Signed samples are stored shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;

  int GetFormat() const { return m_format; }
  glm::ivec3 GetChunkSize() const { return m_chunkSize; }

 private:
  // `cause` after the metadata file being read, unless that is the file
  // opened.
  std::string Located(const std::string& cause) const;
  // Shows `message` and keeps it, located, as the refusal; false.
  bool Reject(const std::string& message);
  // Whether `object` has `key`; else refused naming the key.
  bool Require(const Json::Value& object, const char* key);
  // `path` parsed; refused when it is cut short, not JSON, or missing
  // (with `missingMessage` when given).
  bool ReadMetadata(const std::string& path, Json::Value& root, const char* missingMessage);
  // Reads into `group` the metadata file `name` of image 0 of a folder of
  // images and makes its folder the chunk folder; warns when there are more.
  bool ReadFirstImage(const char* name, Json::Value& group);
  bool OpenFormat2(const std::string& path);
  bool OpenFormat3(const std::string& path);
  bool ParseOmeMetadata(const Json::Value& ome);
  // "version" and "axes" (implied for OME 0.1 and 0.2, which name none).
  bool ParseMultiscaleAxes(const Json::Value& multiscale);
  bool ParseAxes(const Json::Value& axes);
  bool ParseScales(const Json::Value& multiscale, const Json::Value& dataset);
  bool CheckShape(const Json::Value& shape);
  bool ParseChunkShape(const Json::Value& chunks);
  bool ParseDataTypeV2(const std::string& dtype);
  // "order", "filters" and "dimension_separator".
  bool ParseLayoutV2(const Json::Value& root);
  // A chunk key separator, `fallback` when absent; "." and "/" are read.
  bool ParseSeparator(const Json::Value& separator, const char* fallback);
  // Fortran order stores a chunk's first axis fastest: its bytes are those
  // of the chunk with every axis reversed, which for a chunk of one channel
  // and time point is a transpose of its spatial axes. `shape` becomes the
  // stored shape.
  bool AddFortranOrder(ZarrChunkShape& shape);
  // The array's root as stored (without the unit z axis of one plane).
  bool ParseArrayMetadataV2(const Json::Value& array);
  // "zarr_format", "node_type" and the keys every array must have.
  bool ParseNodeV3(const Json::Value& root);
  bool ParseDataTypeV3(const Json::Value& dataType);
  // root["fill_value"] of the array's samples.
  bool ParseFillValue(const Json::Value& value);
  ZarrSamples Samples() const { return {m_dataType, m_wide}; }
  bool ParseArrayMetadataV3(const Json::Value& array);
  bool ParseChunkKeyEncoding(const Json::Value& encoding);
  // The chunk's spatial extents and its extents along time and channels.
  ZarrChunkShape ChunkShape() const;
  // The chunk file holding channel `channel` of `frame` at chunk `chunk`
  // (x y z indices).
  std::string ChunkPath(int frame, int channel, const glm::ivec3& chunk) const;
  // The stored planes of the chunk ahead of the first of that channel and
  // time point.
  int PlanesBefore(int frame, int channel) const;
  // The part [from, from + count) of the chunk at `path`; empty with
  // `error` set when the file cannot be read or decoded.
  Raster ReadChunk(const std::string& path, const glm::ivec3& from, const glm::ivec3& count,
                   std::string& error) const;
  void Reset();

  int m_fileChannels = 1;  // channels of the image
  int m_channelCount = 1;  // channels read (the included ones)
  int m_frameCount = 1;
  std::vector<std::string> m_channelNames;
  glm::vec3 m_voxelSize{1.0f};
  std::string m_voxelUnit;
  float m_unitFactor = 1.0f;  // OME scales times this are in m_voxelUnit
  ProjectIO::DataType m_dataType = ProjectIO::HALF_FLOAT;
  ZarrSamples::Wide m_wide = ZarrSamples::Wide::None;  // 64-bit samples, read narrowed
  int m_format = 2;
  std::string m_imageFolder;   // the folder of the file opened, ending in '/'
  std::string m_groupPath;     // the file opened
  std::string m_metadataPath;  // the metadata file being read
  std::string m_chunkFolder;   // the array's folder, ending in '/'
  std::string m_keyPrefix;    // put before every chunk key ("c/" for format 3)
  glm::ivec3 m_volumeSize{0};
  glm::ivec3 m_chunkSize{0};  // the spatial extents of a chunk
  int m_chunkFrames = 1;      // time points in one chunk
  int m_chunkChannels = 1;    // channels in one chunk
  std::vector<int> m_chunkLeading;  // the chunk's extents before z, slowest first
  std::string m_omeVersion;  // the multiscale's "version"
  int m_axisCount = 0;  // with the unit z axis of an image of one plane
  int m_unitZAt = -1;   // where that axis is inserted among the stored ones, or -1
  bool m_firstAxisIsTime = false;  // of four axes
  std::string m_separator = "/";
  bool m_hasChannelAxis = false;
  bool m_hasTimeAxis = false;
  bool m_isSigned = false;
  int64_t m_fillValue = 0;
  ZarrCodecPipeline m_pipeline;
};
