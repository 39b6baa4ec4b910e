#pragma once
// NIFTIReader: NIfTI-1 and NIfTI-2 images (.nii, .hdr/.img pairs and their
// gzip forms, time series included), read whole into memory once through
// Debian's nifti2 library, which also brings the samples to the machine's
// byte order; a big-endian header is checked in its own order too. Serves
// whole z planes of one frame.
//
// Sample types: unsigned and signed 8-, 16- and 32-bit integers, RGB24,
// RGBA32 and 32-bit floats (data type FLOAT). Signed samples are shifted to
// unsigned order as the MRC and NRRD readers do (-128 reads 0, -1 reads 127
// at 8 bits). A header slope other than 0 or 1, or an intercept other than
// 0, scales every sample of one channel (value x slope + intercept,
// computed in double, stored as the nearest float, beyond a float's range
// infinite): such an image of integers is read as 32-bit floats (data type
// FLOAT), which keep the fractions and the sign its values have. Float
// samples keep NaN and infinities as the file holds them; colour samples
// are never scaled. Any other datatype (64-bit floats
// and integers, complex) is refused (GetRefusal) naming its type and the
// types read, before its samples are loaded, and leaves the reader empty.
//
// Unit from the header's spatial unit: "m", "mm", micrometres (the bytes
// B5 6D) or none.
//
// The display window (GetWindowString) of an image of one channel of
// unscaled integers: the header's calibration range (cal_min below
// cal_max), shifted as signed samples are; without one, for signed
// samples, the range the samples span, so that an image whose values sit
// about the middle of their shifted range (a CT from -1024 to 3071) does
// not show as a flat grey box. An image of one channel read as floats
// (float samples, scaled integers) has the calibration range as its
// window too, in its own values (GetFloatDisplayRanges; cal_min and cal_max
// are given in the scaled values). None otherwise.
//
// A file that cannot be loaded is reported as "Could not open file at path
// provided: <path>" (a notification) and leaves the reader empty (size
// (0, 0, 0)) with its cause (GetRefusal): an image file shorter than the
// samples its header promises is refused with both byte counts before the
// samples are allocated; an image along dimensions 5 to 7 (vector
// components, a connectivity matrix) is refused naming the dimension.
//
// Only whole planes of an existing z and frame are read; any other request
// asserts "Reading arbitrary block from nifti not supported" (or logs the
// plane out of range) and returns an empty Raster. Reads only read the
// shared samples, so several threads may read at once once opening is done.
// Copies are independent, each with its own samples.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

class NIFTIReader : public IReader, public OpenRefusal {
 public:
  NIFTIReader() = default;

  // Reads the file; false when it could not be loaded or its samples are of
  // a type not read (both reported, the cause kept for GetRefusal).
  bool OpenFile(const std::string& path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frames; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
  bool HasSupportOfArbitraryReads() const override { return false; }
  std::string GetVoxelUnit() const override { return m_voxelUnit; }
  // Worked out when asked for: the samples' range is a pass over them all.
  std::string GetWindowString() const override;
  std::vector<glm::dvec2> GetFloatDisplayRanges() const override;
  // Signed samples are stored shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;

 private:
  // The loaded samples and how to read one.
  struct ImageData {
    double slope = 1.0;
    double intercept = 0.0;
    int datatype = 0;  // the NIfTI datatype code
    int bytesPerElement = 0;
    uint64_t elements = 0;
    std::vector<uint8_t> samples;
    double calibratedMin = 0.0;  // cal_min
    double calibratedMax = 0.0;  // cal_max
  };

  // False when the file could not be loaded (reported).
  bool ReadNIFTI(const std::string& path);
  // Type, bit depth, channels and signedness of the loaded datatype, one
  // the reader reads: 32-bit float for a float datatype and for a scaled
  // one of a single channel.
  void DescribeSamples();
  bool Scaled() const;
  // value x slope + intercept.
  double Scale(double value) const;
  // A sample of a float voxel type: the float, or the integer, scaled when
  // the header says so.
  float FloatValue(const uint8_t* sample) const;
  Raster ReadImagePlane(int z, int frame) const;
  void StoreElement(uint8_t* voxel, uint64_t element) const;
  // The least and largest sample of an integer image.
  std::pair<int64_t, int64_t> SampleRange() const;

  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  ProjectIO::Channels m_channels = static_cast<ProjectIO::Channels>(0);
  uint16_t m_bitDepth = 0;
  bool m_signed = false;
  int m_frames = 0;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{0.0f};
  std::string m_voxelUnit;
  ImageData m_image;
};
