#pragma once
// ImageSequenceReader: the skeleton of every reader that turns a list of
// picture files into a volume, file after file along z. It keeps the list,
// describes the first file once (size, sample type, channels, voxel size),
// checks plane requests and names the file each plane lives in; a format
// reader derives from it and supplies only DescribeFile and DecodePlane.
//
// Planes: every file holds as many planes as the first one (one for a plain
// picture), so plane z of the volume is plane z % planes of file z / planes,
// and a z past the end wraps to the start of the list. Only whole planes of
// the first file's width and height can be read; anything else is refused
// with an assertion (the format's own text) and an empty Raster. A plane
// whose file cannot be decoded is a zero plane; one whose file decodes to
// another size or sample type than the first is a zero plane too, with the
// warning "<format> file <path> differs in <what> from the first file; its
// plane stays empty". There is one frame; the frame argument is ignored.
//
// Checked lists: a format that can describe a file from its header
// (DescribeHeader) has every later file of the list checked when it is
// opened, so that a series never turns an odd file into a silent zero
// plane. A file that cannot be described, or differs from the first in
// sample type, channels or planes, is refused naming it (GetError, and the
// reader reports width and height 0); one of another width or height is
// refused too unless odd planes are allowed, and then its plane is read
// cropped or padded with zeros and the file is named in GetWarnings.
//
// Threads: OpenFiles must be done before the first read; from then on the
// list and the description are fixed, and ReadBlock may run on several
// threads at once, so DecodePlane must share nothing it changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"

class ImageSequenceReader : public IReader {
 public:
  // What describing one file tells of it. A file that cannot be described
  // gives width and height 0, and `problem` says why.
  struct FileDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    ProjectIO::DataType dataType{};
    ProjectIO::Channels channels{};
    int planes = 1;  // planes the file holds
    glm::vec3 voxelDimensions{1.0f};
    std::string voxelUnit;
    // Why the file cannot be described, in the format's words ("cannot be
    // decoded as PNG: Not a PNG file", a claimed size the file cannot
    // hold); "" leaves it to WhyNotDescribed, then the plain refusal.
    std::string problem;
  };

  // Keeps the list, describes its first file and checks the others (see
  // above). Call once, before reading.
  void OpenFiles(const std::vector<std::string>& files);
  // Later files of another width or height are read cropped or padded
  // instead of refused. Set before opening.
  void SetOddPlanesAllowed(bool allowed) { m_oddPlanesAllowed = allowed; }
  // Why the list cannot be read, naming the file; "" when it can.
  const std::string& GetError() const { return m_error; }
  // The files accepted with a warning when opening, one line each.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  // (width, height, files x planes per file); (0, 0, that) when the first
  // file could not be described.
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override { return 1; }
  glm::vec3 GetVoxelDimensions() override { return m_first.voxelDimensions; }
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override { return m_first.dataType; }
  ProjectIO::Channels GetChannelsCount() const override { return m_first.channels; }
  bool HasSupportOfArbitraryReads() const override { return false; }
  std::string GetVoxelUnit() const override { return m_first.voxelUnit; }

 protected:
  // The format's words in the messages of the skeleton.
  struct Wording {
    const char* format;           // names a file in warnings: "PNG"
    const char* wholePlanesOnly;  // the assertion text for a refused request
    const char* mismatch;         // what a later file differs in: "size"
  };

  // Before OpenFiles the reader reports `unopened`, or else nothing (all
  // zero).
  explicit ImageSequenceReader(const Wording& wording);
  ImageSequenceReader(const Wording& wording, FileDescription unopened);

  // Describes the file at `path`, reporting why when it cannot. Called once,
  // for the first file.
  virtual FileDescription DescribeFile(const std::string& path) const = 0;
  // What the header of a later file of the list says, for the check when
  // opening; nothing (the default) for a format whose later files are not
  // checked. Should not decode the pixels.
  virtual std::optional<FileDescription> DescribeHeader(const std::string& path) const;
  // Why the file at `path` could not be described, for a format that
  // finds out after describing (a feature that is not supported, a file
  // cut short); "" (the default) when the description's problem says all.
  virtual std::string WhyNotDescribed(const std::string& path) const;
  // Why the file at `path` is shorter than its own structure promises (a
  // chunk, a segment or the pixel rows past its end), with the byte counts;
  // "" (the default) when it is whole. Checked for every file of the list
  // once it is described, before its description is trusted: a decoder may
  // fill what is missing.
  virtual std::string CutShort(const std::string& path) const;
  // Plane `plane` (0 for a single-picture file) of the file at `path`, in
  // the file's own size and the raster type of its own samples; a Raster
  // without data, after reporting why, when it cannot be decoded. Called
  // from any reading thread.
  virtual Raster DecodePlane(const std::string& path, int plane) const = 0;

 private:
  Raster::DataType PlaneType() const;
  // Describes the first file and checks the others (m_error when one is
  // refused).
  void DescribeFiles();
  // Sets m_error or m_warnings for the later files that differ from the
  // first.
  void CheckLaterFiles();
  // Refuses the file at `path` when it is cut short; false then.
  bool Whole(const std::string& path);
  // Refuses the file at `path`, which could not be described as `file`
  // says.
  void RefuseUndescribed(const std::string& path, const FileDescription& file);
  // `decoded`, of the volume's sample type, cropped or padded with zeros
  // to the volume's width and height.
  Raster FitToPlane(const Raster& decoded) const;

  Wording m_wording;
  std::vector<std::string> m_files;
  FileDescription m_first;
  bool m_oddPlanesAllowed = false;
  std::string m_error;
  std::vector<std::string> m_warnings;
};
