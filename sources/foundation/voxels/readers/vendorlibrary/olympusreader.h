#pragma once
// OlympusReader: Olympus image files (".oir"), read through the Olympus
// image library (IdalLibrary, whose path is the setting
// "olympusLibraryPath") and the adapters of olympushelpers/framemanager.
//
// A file holds groups, a group levels, a level areas; an area carries axes
// ("LAMBDA", "ZSTACK", "TIMELAPSE"), channels, imaging regions and planes.
// Size, sample type, channels and frames come from group 0, level 0, area
// 0 when the file is opened; a block is filled from the planes of every
// area, lambda position and image channel in index order, the last written
// staying (so of a LAMBDA axis of 3 the plane of lambda 2 stays). Which
// axis positions fetch a plane depends on the area's regions and axes
// (SelectAxisPositions).
//
// Channels: the selection (one to four enabled channels, in the order
// given) or the first four enabled ones. Samples of 1, 2 or 4 bytes (8-,
// 16-, 32-bit); a file of any other depth is refused when opened. Any box
// may be read: parts past the image stay zero. A frame outside the file, a
// plane the library fails to deliver or delivers at another size fails
// the read (logged, empty Raster).
//
// The library is initialised when the first reader of the process is made
// and terminated when the last one goes; the count and those calls are
// serialised, so readers may come and go on several threads. A reader's
// own calls into the library take no lock. OpenFile and
// SetIncludedChannels must not run during reads. Not copyable: the reader
// owns its accessor and file.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/vendorlibrary/olympus/idallibrary.h"

struct IdalSession;

class OlympusReader : public IReader {
 public:
  OlympusReader();
  ~OlympusReader() override;
  OlympusReader(const OlympusReader&) = delete;
  OlympusReader& operator=(const OlympusReader&) = delete;

  // Closes the file open before, then opens `path` (UTF-8) and reads its
  // description. False, logged, when there is no library, the library
  // refuses the file or its first area is not one the reader reads.
  bool OpenFile(std::string path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return true; }
  // The names of the channels read, in UTF-8.
  std::vector<std::string> GetChannelNames() override;
  // One to four enabled channels by index; an empty list reads the first
  // four again. Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;

  // What decides the axis positions of an area's planes: its region kinds
  // and its axis sizes (0 for an axis it does not have).
  struct AreaLayout {
    bool pointRegion = false;    // "PointROI" or "MultiPointROI"
    bool mappingRegion = false;  // "MappingROI"
    bool lineRegion = false;     // "LineROI" or "FreeLineROI"
    int32_t lambdaSize = 0;
    int32_t zSize = 0;
    int32_t timeSize = 0;
    bool hasLambda = false;
    bool hasZ = false;
    bool hasTime = false;
  };
  // The positions of the plane of lambda index `lambda`, slice `z` and
  // `frame`; `previous` (the last choice in the area) where the layout
  // gives none, which may be empty: then no plane is read.
  static std::vector<IdalAxisPosition> SelectAxisPositions(const AreaLayout& layout, int lambda, int z,
                                                           int frame,
                                                           const std::vector<IdalAxisPosition>& previous);
  // Readers alive that hold the library.
  static int InstanceCount() { return s_instanceCount.load(); }

 private:
  void CloseAccessor();
  bool ReadDescription(const std::string& path);
  std::vector<int> ChannelsToRead() const;
  bool ReadArea(const IdalSession& session, IdalLibrary::Handle area, const glm::ivec3& offset,
                const glm::ivec3& size, int frame, Raster& block) const;
  bool ReadLevels(const IdalSession& session, IdalLibrary::Handle group, const glm::ivec3& offset,
                  const glm::ivec3& size, int frame, Raster& block) const;

  static std::atomic<int> s_instanceCount;

  const IdalLibrary* m_library = nullptr;
  IdalLibrary::Handle m_accessor = 0;
  IdalLibrary::Handle m_file = 0;
  glm::ivec3 m_size{0};
  int m_frameCount = 1;
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  int m_enabledChannels = 0;
  std::vector<std::string> m_channelNames;
};
