#pragma once
// ProjectExtractorReader: the region of interest of the opened project as
// a volume the conversion reads like any source, at full resolution and
// optionally with only some channels, so that the region becomes a project
// of its own. CopyColorsToROIProject then carries the source's display
// settings (channel colours of a preset, the current render's uniforms)
// over to the new project's database, rearranged for the kept channels.
//
// The region is taken when the reader is made (or set again with
// SetRegion) and kept: workers read a fixed box even if the user moves the
// region meanwhile. The reader holds its own handle on the source's data
// file, so the file stays open while a conversion runs. Region corners are
// in the units of the project dimensions, measured from the volume's
// centre.
//
// Float samples a project stores mapped onto 0 to 1 (ProjectIO::
// FloatSampleMapping) are read in the source's units again. Integer samples
// stored in other units than the source's (signed ones shifted, a DICOM
// image's before its rescaling) are read as stored, and the reader reports
// what they stand for (GetStoredSampleMapping), so that the region's project
// reports the source's values as its source does.
//
// A block of the region that the source's file no longer holds intact is
// not read as zeros: ReadBlock gives an empty raster and keeps the cause
// (GetRefusal, naming the project and the block), so the conversion fails
// with it.
//
// Thread: ReadBlock on conversion workers (it touches only the handle,
// values fixed before the conversion and the guarded refusal); everything
// else on the caller's thread before the conversion starts.
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "projectfileio/project.h"

class Core;
class VoxelProject;
namespace ProjectIO {
class DBAccessor;
}

class ProjectExtractorReader : public IReader, public OpenRefusal {
 public:
  struct Region {
    glm::vec3 minimum{0.0f};     // corner nearest the origin, from the volume's centre
    glm::vec3 dimensions{0.0f};  // extent
  };

  // The Core's current project and the box its ROI manager holds now (the
  // ROI shown, as drawn or set by a host). Without a project the reader is
  // empty.
  explicit ProjectExtractorReader(const Core* core);
  ProjectExtractorReader(ProjectIO::Project project, const Region& region);

  void SetRegion(const Region& region) { m_region = region; }
  const Region& GetRegion() const { return m_region; }
  // The region's first voxel at full resolution. Corners on whole voxels
  // give those voxels, float rounding of the voxel size notwithstanding
  // (ProjectIO::SnappedToWholeVoxels); GetSize likewise.
  glm::ivec3 GetOrigin() const;

  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  ProjectIO::DataType GetDataType() const override;
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return true; }
  // The region's project measures and lies as the region did: the source's
  // voxel size and unit, its affine (when it has one) moved to the region's
  // first voxel, and its DICOM rescale.
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
  std::string GetVoxelUnit() const override;
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;
  glm::mat4 GetNIfTIAffine() override;
  glm::vec4 GetDCMBiasAndScale() override;
  // The display defaults the source's file holds (window, contrast: one
  // group of numbers per channel, of the kept channels in their order, or
  // one for all; optical model), so that the region looks as it did there;
  // an empty text when the source stored none or its groups fit no channel
  // count, and then the region's own samples decide.
  std::string GetWindowString() const override;
  // A mapped float project's window in its source's values, for the kept
  // channels; none for other projects.
  std::vector<glm::dvec2> GetFloatDisplayRanges() const override;
  std::string GetContrastString() const override;
  OpticalModel GetDefaultOpticalModel() const override;
  // Channels the project has, in the order wanted; a list naming a channel
  // the project lacks (or more than four) is refused and logged, and the
  // selection stays.
  void SetIncludedChannels(const std::vector<int>& channels) override;

  // Copies the colours of `preset` and the current render's settings of
  // `source` into `target`'s current experiment for the kept `channels`
  // (indices into the source's channels); without a stored colour list
  // for them (a look never saved), the colours the source shows. False,
  // logged, with nothing written, when the channel list is empty or names
  // a channel the source lacks.
  static bool CopyColorsToROIProject(VoxelProject* source, ProjectIO::Project target, int preset,
                                     const std::vector<int>& channels);
  // The copy between two databases, given the render's name and settings.
  static void CopyColors(const ProjectIO::DBAccessor& source, ProjectIO::DBAccessor& target, int preset,
                         const std::string& renderName, const std::map<std::string, std::string>& settings,
                         const std::vector<int>& channels);
  // The key under which preset `preset` stores its colour assignment.
  static std::string ColorSwitchKey(int preset);

 private:
  ProjectIO::Project m_project;
  Region m_region;
  int m_channelCount = 0;
  int m_selectedChannelCount = 0;
  glm::vec3 m_voxelSize{1.0f};
  ProjectIO::FloatSampleMapping m_floatMapping;  // the identity but for mapped float projects
};

// The conversion's source over a new reader of the Core's current project.
DataProvider GetProjectExtractorDataProvider(const Core* core);
