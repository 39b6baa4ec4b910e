#pragma once
// DICOMReader: a DICOM series (one file per slice) or one multi-frame file
// as a volume, on the image-sequence skeleton: plane z is frame z % frames
// of file z / frames in slice order (the list, the plane checks and the
// zero planes are ImageSequenceReader's). Reads uncompressed data in every
// byte order and VR encoding, JPEG frames of the baseline, extended 12-bit
// and lossless processes and JPEG-LS frames (DCMTK's codecs, in memory) and
// JPEG 2000 frames (OpenJPEG, in memory).
//
// Values: signed samples are shifted up, every plane by the same amount so
// that the volume stays one scale: a single image so that its smallest
// sample becomes 0, a volume of several planes (files or frames) by the
// lowest value its stored bits hold (-32768 for 16 bits), so that no
// plane's sample falls below 0; 12-bit samples are stretched to the 16-bit
// range when every file of the series stores 12 bits (a series that mixes
// Bits Stored keeps every plane as stored, with a warning, so that one
// mapping serves them all); the display window follows both. The
// file's own values are stored value x 4095/65535 (12-bit) + shift, then
// Rescale Slope and Intercept: GetDCMBiasAndScale gives what a caller needs
// to map back, GetStoredSampleMapping the whole as one linear map.
//
// Colour planes stored one after the other (Planar Configuration 1) are
// read as the channels of interleaved ones.
//
// Refused with a report naming the cause (GetError): an RLE, Deflated or
// unknown transfer syntax, a file cut short (with its byte counts), a file
// that holds no image (a plan, a report: naming its modality), a Number of
// Frames that is not a whole number (naming it), uncompressed pixel data
// holding whole frames more than the header counts, pixel data without Rows,
// Columns, Bits Allocated or frames (naming those missing), compressed
// pixel data without a transfer syntax (a file whose meta group names none
// is otherwise read as little endian), an empty file list, Bits Allocated
// other than 8, 16 or 32, Samples per Pixel other than 1 or 3, and a
// request other than one whole plane ("Reading arbitrary block from
// dicom not supported"). When the first file cannot be walked or decoded
// the reader reports width and
// height 0; a later file whose header cannot be walked, or tells another
// size, sample type, channel count or frame count, is refused when the list
// is opened (ImageSequenceReader's check), naming it. A later file that
// cannot be decoded gives a zero plane with a warning.
//
// Threads: OpenFiles before the first read; afterwards every read walks and
// decodes its own file with nothing shared, so planes may be read on
// several threads at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

struct DICOMSeriesScale;

// The one scale every plane of a series rescaled file by file is stored on:
// file value = base + stored x step.
struct DICOMCommonRescale {
  double base = 0.0;
  double step = 1.0;
};

class DICOMReader : public ImageSequenceReader {
 public:
  // One decoded file or plane; all zero for one that could not be decoded.
  struct Description {
    ProjectIO::DataType m_dataType{};  // UINT8, UINT16 or UINT32
    ProjectIO::Channels m_channels{};  // SingleChannel or ThreeChannels
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_depth = 0;                // frames of the file
    uint32_t m_bitDepth = 0;             // 8, 16 or 32
    uint16_t m_colorchannels = 0;        // 1 or 3
    std::vector<unsigned char> m_pData;  // the samples, channels interleaved
    uint16_t m_windowWidth = 0;          // in the description's values
    uint16_t m_windowCenter = 0;
    int m_valueShift = 0;  // subtracted from signed samples (<= 0)
    std::string m_problem;  // why a file or plane could not be decoded
  };

  DICOMReader();

  // Walks every file's header, sorts the list into slice order (by Image
  // Position z, or by Instance Number when z values repeat), works out the
  // slice spacing and decodes the first file. Files that share both z and
  // instance number with a later file are left out, with a warning. Call
  // once, before reading.
  void OpenFiles(const std::vector<std::string>& files);
  // The files in slice order.
  const std::vector<std::string>& GetFileList() const { return m_sorted; }

  // Makes the compressed transfer syntaxes readable (once per process;
  // start-up calls it so the first compressed file does not wait for it).
  static void RegisterDecoderCodecs();

  // The header walk (DICOMParser) of one file.
  static bool GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info);

  // (Pixel Spacing x, y of the first file, |slice spacing|).
  glm::vec3 GetVoxelDimensions() override;
  using IReader::GetVoxelDimensions;
  // Voxel indices to patient space, with the patient axes turned to those
  // of NIfTI (x and y negated).
  glm::mat4 GetNIfTIAffine() override;
  // (Rescale Intercept, Rescale Slope, Bits Stored, value shift) of the
  // first file.
  glm::vec4 GetDCMBiasAndScale() override;
  // The shift, the 12-bit stretch and Rescale Slope and Intercept of the
  // first file, as one linear map from stored samples to the file's output
  // values (Hounsfield units for CT).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;
  // The first file's display window as two transfer-function positions on
  // a logarithmic scale from -4 (0) to 0 (the largest value): "%f %f"; ""
  // when the file gives none (a dose grid, an MR series written without
  // one), which a conversion answers with the range the samples span, found
  // as it stores them (SampleRange), so that no file is read twice.
  std::string GetWindowString() const override;
  OpticalModel GetDefaultOpticalModel() const override { return ABSORPTION; }

 private:
  // The first file, as OpenFiles decoded it.
  FileDescription DescribeFile(const std::string& path) const override;
  // A later file from its header walk: size, frames, sample type and
  // channels; width 0 when it cannot be walked or is not read here.
  std::optional<FileDescription> DescribeHeader(const std::string& path) const override;
  // The cause the header walk or the sample layout gives.
  std::string WhyNotDescribed(const std::string& path) const override;
  Raster DecodePlane(const std::string& path, int plane) const override;
  glm::vec3 VoxelSize() const;
  // Decodes frame `frame` of the file. Without a shift, signed samples are
  // shifted by the smallest of the whole file.
  Description ReadDICOM(const std::string& path, int frame, const DICOMSeriesScale& scale) const;
  // How every plane of the series is mapped, signed samples shifted by `shift`.
  DICOMSeriesScale SeriesScale(std::optional<int> shift) const;

  std::vector<std::string> m_sorted;
  DICOMFileInfo m_firstInfo;
  Description m_first;  // without its samples
  float m_sliceSpacing = 1.0f;
  // Whether 12-bit samples are stretched: only when every file stores 12 bits in 16.
  bool m_stretchTwelveBit = true;
  // The one scale of a series rescaled file by file; none when its files
  // share one rescaling.
  std::optional<DICOMCommonRescale> m_commonRescale;
};
