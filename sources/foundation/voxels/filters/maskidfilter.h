#pragma once
// MaskIdFilter: a filter that delivers the labels of a one-channel label
// volume as 16-bit mask ids, each id the label's own value (0 unpainted):
// 8-, 16- and 32-bit labels and float or half-float labels alike, signed
// ones by the value the source says its samples stand for. A label
// that is no mask id (above 65535, below 0, with a fraction, NaN) is no
// id to round or scale into one: the block holding it reads as an invalid
// raster and the filter keeps the first such label as its refusal
// (OpenRefusal), so a mask conversion over it fails naming the label and
// where it lies, instead of painting other ids.
//
// Threads: reads from any, as safe as the source's; the refusal is the
// only state a read changes and OpenRefusal guards it.
#include "foundation/voxels/filters/operator.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

class MaskIdFilter : public Operator, public OpenRefusal {
 public:
  explicit MaskIdFilter(IReaderPtr source) : Operator(std::move(source)) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }

  // Whether a label value is a mask id: a whole number from 0 to 65535.
  static bool IsMaskId(double label);

  // A label that is no mask id, and where it lies in its raster.
  struct NonId {
    double label = 0.0;
    glm::ivec3 voxel{0};
  };
  // One-channel labels of any sample type as 16-bit ids, each the label's
  // value through `mapping`. A label that is no id reads as 0, or, with
  // `firstNonId`, ends the conversion there: an invalid raster, the label
  // kept in it.
  static Raster LabelsAsIds(const Raster& labels, const ProjectIO::SampleMapping& mapping,
                            NonId* firstNonId = nullptr);
};
