#pragma once
// BMPReader: a stack of bitmap pictures as an 8-bit grey volume, file i being
// plane z = i (the list, the plane checks and the zero planes are
// ImageSequenceReader's); every pixel becomes (red + green + blue) / 3.
// Width, height and the voxel size (from the first file's resolution) are
// taken once, when the list is opened. Each read decodes its own file, so
// reads may run on several threads at once once OpenFiles is done.
//
// A file that cannot be read logs "Failed to Read BMP": as the first file it
// leaves the reader empty (size (0, 0, 0) and 0 channels); a later one is
// refused when the list is opened, as is one of another size unless odd
// planes are allowed (see ImageSequenceReader; bitmaps have no header-only
// read here, so the check decodes each file once). A refused request asserts
// "Only whole planes can be read from a sequence of BMPs"; a later file that
// has changed since it was checked warns "BMP file <path> differs in size
// from the first file; its plane stays empty".
#include <string>
#include <vector>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

class BMPReader : public ImageSequenceReader {
 public:
  // Before OpenFiles: 0 x 0, -1 channels and voxel size (0, 0, 0).
  BMPReader();

  // (0, 0, 0) when the first file could not be read.
  glm::ivec3 GetSize() const override;

 private:
  // Voxel size in metres scaled to the unit chosen for it; (1, 1, 1) and no
  // unit when the file states no resolution.
  FileDescription DescribeFile(const std::string& path) const override;
  std::optional<FileDescription> DescribeHeader(const std::string& path) const override;
  // R8 of the file's own size.
  std::string CutShort(const std::string& path) const override;
  Raster DecodePlane(const std::string& path, int plane) const override;
};

// A provider over a new BMPReader opened on `files`; nothing is checked.
DataProvider OpenBMPs(std::vector<std::string> files);
