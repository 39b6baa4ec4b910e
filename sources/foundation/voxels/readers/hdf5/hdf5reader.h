#pragma once
// HDF5Reader: Imaris-style HDF5 files (".ims"): a pyramid of up to eight
// resolution levels ("DataSet/ResolutionLevel L"), each with time points
// ("TimePoint T"), each with channels ("Channel C"), each one 3-D data set
// "Data" of dimensions (z, y, x), which may be padded beyond the image's
// size. "DataSetInfo/Image" gives the size ("X", "Y", "Z"), the physical
// extent and the unit, "DataSetInfo/TimeInfo" the number of time points
// (those past it are left out with a warning naming them) and
// "DataSetInfo/Channel C" each channel's name; every attribute is text.
//
// OpenFile reads that metadata and checks that the full-resolution data
// set of every time point and channel is there and can be read: a file cut
// short (shorter than its superblock's end-of-file address, or than a data
// set's contiguous samples reach), a missing data set, one smaller than
// the image's size, one compressed with a filter the HDF5 library lacks or
// one of another sample type than the first fails the open. So does a file it
// cannot read otherwise (not HDF5, a missing group or attribute, a size
// that is not a positive number, an unsupported sample type). A failed
// open logs one error naming the file, keeps the cause (GetRefusal: "the
// file is truncated: it ends at byte N; the header promises M", "...: HDF5
// filter 32004 (lz4) is not supported") and leaves the reader empty (size
// x 0). Nothing here throws.
//
// The HDF5 library is not safe on damaged files: it may crash, or allocate
// whatever a damaged header claims. So the file is opened and read in a
// process of the reader's own (ReaderProcess running an ImarisFile), and
// this class only passes requests to it. When that process fails, the
// open or the read fails like any other (logged, naming the file and how
// the process ended), and so does every later read.
//
// Reads: any box at any resolution level. Parts of the box outside the data
// set are zero; signed samples are offset to unsigned order (int16 -32768
// reads 0); a failed HDF5 read fails the whole read (empty Raster). At most
// four channels are read at once: the first four, or the selection.
//
// Beside the image an Imaris file may keep scene objects ("Scene/Content"):
// point sets ("Points0", "Points1", ...: "CoordsXYZR", rows of X, Y, Z, R)
// and filament graphs ("Filaments0", ...: "Graphs/Vertices", rows of X, Y,
// Z, R and one more value; "Graphs/Segments", rows of two vertex row
// numbers). GetCounts, GetSWCGraph and GetDataRangeUsage read them and the
// histograms for the hosts; a data set whose rows are not of the expected
// width, or that cannot be read, is left out (logged).
//
// Threads: ReadBlock and ReadBlockOfChannel may run on several threads at
// once; the reader's process serves one request at a time. OpenFile and
// SetIncludedChannels must not run during reads. The reader is not copied.
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "swcmanager/swcgraph.h"

class ReaderProcess;
namespace NQSerialisation {
struct Serialiser;
}

class HDF5Reader : public IReader, public OpenRefusal {
 public:
  HDF5Reader();
  ~HDF5Reader() override;
  HDF5Reader(const HDF5Reader&) = delete;
  HDF5Reader& operator=(const HDF5Reader&) = delete;

  // The point sets of the scene, one list per "Points" + n group read, n
  // counted from 0 up to the first missing group; positions relative to the
  // image's lower extent (the origin shift added), in the file's units.
  virtual std::vector<std::vector<glm::vec3>> GetCounts();
  // The filaments of the scene as one graph: vertices (type 0, positions as
  // the points') and edges by vertex id. Each group's vertex rows are
  // numbered after those of the groups before it, so group 1's row 0 has the
  // id of group 0's vertex count; a segment naming a row its group does not
  // have is left out.
  virtual SWCP::Graph GetSWCGraph();
  // The share of the value range the full-resolution histograms of every
  // frame and channel read use: h / (n - 1) for the highest bin h holding a
  // count of a histogram of n bins; 0 when none holds one.
  virtual float GetDataRangeUsage() const;

  // Call once, before reading. False when the file cannot be read or the
  // reader's process cannot be started.
  bool OpenFile(std::string path);

  // The box of `frame` at resolution level `layer` (0 full resolution).
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) override;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  // One channel; a frame at or past the frame count reads as zeros.
  Raster ReadBlockOfChannel(glm::ivec3 offset, glm::ivec3 size, int frame, int channel, int layer);

  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return true; }
  int GetResolutionLayersCount() const override { return m_layerCount; }
  // "Channel k: name" for the channels read, k from 1, the name from the
  // channel's "DataSetInfo" group (empty when it has none).
  std::vector<std::string> GetChannelNames() override;
  // One to four of the file's channels, in the order given; an empty list
  // reads the first four again. Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;
  HDF5Reader* GetNativeHDF5Reader() override { return this; }
  std::string GetVoxelUnit() const override { return m_voxelUnit; }
  // Signed samples are read shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;

  // Minus the image's lower extent: where the image's origin moves to.
  glm::vec3 GetOriginShift() const { return m_originShift; }
  // Channels in the file.
  int GetFileChannelCount() const { return m_fileChannels; }

 private:
  // Describes the file as the reader's process read it; throws on values
  // no file can have.
  void ReadDescription(NQSerialisation::Serialiser& reply);
  void Forget();
  // The process's answer to a block request; empty when it failed, and
  // then its failure is the reader's cause.
  Raster CallForBlock(const NQ::FileHandle& message, Raster::DataType type, glm::ivec3 size);

  std::unique_ptr<ReaderProcess> m_process;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  glm::vec3 m_originShift{0.0f};
  int m_frameCount = 0;
  int m_layerCount = 0;
  int m_fileChannels = 0;
  std::string m_voxelUnit;
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  bool m_signed = false;
};
