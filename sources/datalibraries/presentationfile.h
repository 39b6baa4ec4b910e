#pragma once
// PresentationFile: one presentation in memory — an ordered show of
// narrations and learning modules with the projects, supplementary files,
// preview and descriptive header it needs; one record per ".vqp" file.
//
// File layout (little-endian, strings as int32 length and bytes, embedded
// files as uint64 length and bytes): the header (presentationheader.h),
// tags, preview, projects (name, hash, url), files (name, int32 format,
// bytes), narrations, and from layout version 3 the learning modules and
// the order. A narration holds its name, duration and recording; its
// thumbnail from version 2; its audio, time index, narration format
// version and seek thumbnails from version 4 (the index as the legacy list
// in 4, whose entries carry no drawing nodes, and as the map from 5). The
// reader never looks at the scrambled bit: it must be handed the body in
// the clear.
//
// Embedded files are handles sharing their IFile: copies of a record refer
// to the same bytes. Fresh records and narrations get their own empty
// growable memory files, so a reader can stream into them.
//
// Threads: a value type; one record is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datalibraries/presentationheader.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "nqframework/nqworldrecords/narrationrecords.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

struct PresentationFile {
  using PresentationFileHeader = ::PresentationFileHeader;

  struct NarrationProject {
    std::string name;
    std::string hash;
    std::string url;
  };

  enum SupplementaryFileFormat : int32_t { PNG = 0, JPEG = 1, PDF = 2, VQC = 3, MP4 = 4, Unknown = 5 };

  struct SupplementaryFile {
    SupplementaryFile();
    std::string name;
    SupplementaryFileFormat format = Unknown;
    NQ::FileHandle file;
  };

  // A narration carried inside a presentation; the fields mean what their
  // counterparts in NarrationFile mean.
  struct Narration {
    Narration();
    std::string narrationName;
    int32_t narrationDurationSeconds = 0;
    NQ::FileHandle narrationRecording;
    // Nothing, or one raster record.
    NQ::FileHandle narrationThumbnail;
    NQ::FileHandle narrationAudioTrack;
    NarrationIndex narrationIndex;
    SeekThumbnails seekThumbnails;
    // The narration file format the recording follows.
    uint16_t narrationFormatVersion = 1;

    // The thumbnail, or an empty raster when there is none; the handle is
    // left at position 0.
    Raster GetRaster() const;
  };

  // The k-th item of a type in presentationOrder is element k of its list.
  // Other values are items that play nothing.
  enum PresentationItemType : int32_t { NarrationItem = 0, LearningModuleItem = 1 };

  // One item of the show, for the hosts.
  struct PresentationInfo {
    PresentationItemType type = NarrationItem;
    size_t index = 0;
  };

  struct ThumbnailGrabber {
    ThumbnailGrabber();
    NQ::FileHandle thumbnail;
  };

  PresentationFile();

  PresentationFileHeader header;
  std::vector<std::string> tags;
  // Nothing, or one raster record.
  NQ::FileHandle preview;
  std::vector<NarrationProject> projects;
  std::vector<SupplementaryFile> files;
  std::vector<Narration> narrations;
  std::vector<LearningModuleRecord> learningModules;
  std::vector<PresentationItemType> presentationOrder;
};

namespace NQSerialisation {

// From the handle's current position. A short read throws, and the record
// keeps what was read before: the items of a list read whole.
void ReadPresentationFile(const NQ::FileHandle& handle, PresentationFile& record);
// The layout chosen by the record's version; formatVersion written as held.
void WritePresentationFile(const NQ::FileHandle& handle, const PresentationFile& record);
// Writes through a copy of the handle (sharing its file and position), the
// form the file writers use on a freshly opened file.
void SavePresentationFile(const NQ::FileHandle& handle, const PresentationFile& record);

}  // namespace NQSerialisation
