#pragma once
// BossDBReader: one region of a BossDB experiment as a volume. Opening
// fetches the metadata once (coordinate frame, voxel size and unit, the
// channels and their types); every ReadBlock then fetches one cutout per
// channel read (BossDBClient: settings, retries, splitting), nothing cached.
//
// 64-bit ("uint64") channels are not read and left out of the channel list.
// The opened channel is read unless SetIncludedChannels chooses others by
// their index in that list; each index fetches its own channel. A read that
// cannot be served (a failed cutout, an index without a channel, more than
// four channels) is an empty Raster with the reason logged; the first such
// reason is kept (OpenRefusal), so that a conversion that fails on it says
// why.
//
// Threads: the listing operations and ReadBlock block the calling thread on
// the request service and may run on several threads at once (a read only
// reads the reader's fields). OpenExperiment and SetIncludedChannels must
// not run during reads. The request service must be running.
#include <string>
#include <vector>

#include "foundation/voxels/readers/remote/bossdbclient.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

class BossDBReader : public IReader, public OpenRefusal {
 public:
  // An empty reader, enough for the listings; the settings are read now.
  BossDBReader();

  // The host's import dialog (see BossDBClient).
  std::vector<std::string> GetCollections() const;
  std::vector<std::string> GetCollectionExperiments(const std::string& collection) const;
  std::vector<std::string> GetCollectionExperimentsChannels(const std::string& collection,
                                                            const std::string& experiment) const;
  int GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                         const std::string& channel) const;

  // Fetches the metadata and fixes the region [offset, offset + size) in the
  // coordinate frame's voxels. False, logged, when the experiment, its
  // coordinate frame or the channel cannot be had (the reason names which,
  // and why: the service's failure or the reply's fault), the experiment
  // lists more than 256 channels (each would be asked about), the channel is
  // 64-bit or of another unknown type, or the region is empty or leaves the
  // frame. Call once, before reading.
  bool OpenExperiment(const std::string& collection, const std::string& experiment,
                      const std::string& channel, glm::ivec3 offset, glm::ivec3 size);
  // Why OpenExperiment failed; "" after it succeeded.
  const std::string& GetError() const { return m_error; }

  using IReader::ReadBlock;
  // The box at `offset` relative to the region's origin; it may reach past
  // the region but not past the coordinate frame ("Invalid dimensions.").
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  using IReader::GetVoxelDimensions;
  // The coordinate frame's voxel sizes; (1, 1, 1) where it gives none.
  glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  // The channels read, at most 4.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return true; }
  std::vector<std::string> GetChannelNames() override { return m_channelNames; }
  void SetIncludedChannels(const std::vector<int>& channels) override;
  // "nm", "\xB5m" (micrometres), "mm", "cm" or the frame's own text.
  std::string GetVoxelUnit() const override { return m_voxelUnit; }

  // The extent of the coordinate frame in voxels; (0, 0, 0) before opening.
  glm::ivec3 GetTotalSize() const { return m_totalSize; }

 private:
  // Keeps and logs `reason`; false.
  bool RefuseOpen(const std::string& reason);
  bool ReadCoordinateFrame(const std::string& name);
  bool ReadChannels(const std::string& opened);
  // The channel indices a read fetches.
  std::vector<int> ChannelsRead() const;

  BossDBClient m_client;
  std::string m_collection;
  std::string m_experiment;
  std::vector<std::string> m_channelNames;       // the channels kept (not 64-bit)
  std::vector<int> m_channelResolutions;         // their "base_resolution"
  int m_openedChannel = -1;                      // index of the opened one
  int m_channelCount = 1;
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  std::string m_voxelUnit;
  glm::vec3 m_voxelSize{1.0f};
  glm::ivec3 m_totalSize{0};
  glm::ivec3 m_offset{0};
  glm::ivec3 m_size{0};
  std::string m_error;
};

// A reader opened on the region, as a provider; an empty provider (logged)
// when it cannot be opened or the region does not lie inside the frame.
DataProvider GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                   const std::string& channel, glm::ivec3 offset,
                                   glm::ivec3 size);
