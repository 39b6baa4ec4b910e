#pragma once
// ExportSampleForm: the samples the image export writes for a project's
// stored integer samples, so that a program opening the files (tifffile,
// Fiji, numpy) reads the values the source held and the engine reports:
// - stored as the source held them (unsigned sources, float projects, whose
//   mapped samples the export maps back itself, and projects converted
//   before the mapping was kept): the stored samples, unsigned;
// - a signed source's samples, stored shifted onto the unsigned range of
//   their width: signed integers of that width (SampleFormat 2), the shift
//   undone by flipping the top bit;
// - any other mapping (a DICOM image's Rescale Slope and Intercept, its own
//   shift): 32-bit floats of the source's values, which hold every 8- and
//   16-bit source value exactly.
// The stored samples themselves are never changed. Plain value; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/writers/tiffstackwriter.h"
#include "projectfileio/samplemapping.h"

class ExportSampleForm {
 public:
  // For `channels` (1 to 4) samples of `type` a voxel, standing for the
  // source's values by `mapping` (ProjectIO::Project::GetSampleMapping).
  ExportSampleForm(ProjectIO::DataType type, int channels, const ProjectIO::SampleMapping& mapping);

  // The bytes of one written voxel, all channels.
  int VoxelBytes() const;
  TIFFSampleFormat Format() const;
  // The written samples of the stored voxels at `stored` (a box of `size`
  // voxels, each row starting on 4 bytes as a Raster keeps them): `stored`
  // itself when they are written as stored, else `converted`, filled with
  // rows of the written voxels laid out the same way.
  const uint8_t* Convert(const uint8_t* stored, const glm::ivec3& size, std::vector<uint8_t>& converted) const;

 private:
  enum class Form { kStored, kSigned, kFloat };
  static bool IsSignedShift(ProjectIO::DataType type, int channels, const ProjectIO::SampleMapping& mapping);
  void ConvertRow(const uint8_t* stored, uint8_t* written, int width) const;
  template <typename Sample>
  void ConvertSamples(const uint8_t* stored, uint8_t* written, int samples) const;

  Form m_form = Form::kStored;
  int m_sampleBytes = 1;
  int m_channels = 1;
  ProjectIO::SampleMapping m_mapping;
};
