#pragma once
// VolumeInput: the source a user names for a conversion (the command
// line's convert, a host's import dialog), opened, with an account of
// which files became which frames and planes.
//
// A file is read alone: a TIFF file as its pages (channels, planes and
// frames as its ImageJ or OME metadata says), a PNG, JPEG or BMP picture
// as one plane; files beside it are never pulled in. An OME-Zarr image is
// named by its folder, its ".zattrs" or its group "zarr.json"; an Imaris
// file (".ims"), a CZI, LIF or TCF file its time points and channels. A folder is a series
// of every image in it of the type of its first image (in name order);
// a file opened as a series brings its numbered siblings ("img_001.png",
// "img_002.png", ..., DirectoryDescription). A series stacks its files as
// the planes of one frame, or as frames when its first file has several
// pages. A TIFF, PNG, JPEG, BMP or DICOM series whose files differ in
// sample type or cannot be read is refused, and one whose planes differ in size unless
// odd planes are allowed (then each such file is a warning of the account).
// A folder's other files of a format known here are left out, each a
// warning of the account: files of another format than its series', any
// file beside one whose format holds a whole volume, and a DICOM file whose
// slice another file holds.
//
// A BossDB source is named "bossdb:COLLECTION/EXPERIMENT/CHANNEL" and read
// over the region SetRegion gave (BossDBReader; the request service must be
// running).
//
// Every refusal is one line naming the file and the cause: no such file,
// permission denied, an empty file, a format not read (naming it and the
// formats read), a damaged or truncated file, an unsupported sample type.
//
// Runs on the caller's thread; the object is not shared.
#include <string>
#include <vector>

#include "foundation/voxels/readers/dataprovider.h"

class VolumeInput {
 public:
  VolumeInput() = default;

  // Opens a file or folder; `series` makes a file bring its numbered
  // siblings. False, with the reason logged and in GetError, when it
  // cannot be converted.
  bool Open(const std::string& path, bool series, bool allowOddPlanes);
  // The image a TCF file holding both is read as (TCFReader::Image: 0 asks
  // the user, 1 refractive index, 2 fluorescence); for the next Open.
  void SetTCFImage(int image) { m_tcfImage = image; }
  // The region [offset, offset + size) a BossDB source is read over, in the
  // coordinate frame's voxels; for the next Open.
  void SetRegion(const glm::ivec3& offset, const glm::ivec3& size);
  // The source; empty (Valid false) until Open succeeded.
  DataProvider GetProvider() const { return m_provider; }
  const std::string& GetError() const { return m_error; }
  // One line per file: "frame 0, planes 0-39: stack.tif" (frames and
  // planes counted from 0), then one "warning: " line per file accepted
  // with a warning.
  std::string DescribeSources() const;

 private:
  // The file a folder is read by (its first image), or "" with m_error set.
  std::string FirstImageIn(const std::string& folder);
  bool Fail(const std::string& reason);
  bool OpenBossDB(const std::string& source);

  DataProvider m_provider;
  std::vector<std::string> m_files;
  bool m_filesAreFrames = false;
  std::vector<std::string> m_warnings;
  std::string m_error;
  int m_tcfImage = 0;
  glm::ivec3 m_regionOffset{0};
  glm::ivec3 m_regionSize{0};
};

// A file read alone or a folder as a series (VolumeInput); an empty
// provider, with the reason logged, when it cannot be converted.
DataProvider OpenVolumeInput(const std::string& path);

// One line naming what `provider`, opened on `path` by OpenVolumeInput,
// reads: the format, the sample type and channels, the frames when there
// are several, and the voxel size, as "MRC, 16-bit integer samples, 1
// channel, voxel 0.5 x 0.5 x 2 nm". The unit is written in UTF-8.
std::string DescribeVolumeInput(const std::string& path, DataProvider provider);
