#pragma once
// JPEGReader: a stack of JPEG pictures as a volume, file i being plane z = i
// (the list, the plane checks and the zero planes are ImageSequenceReader's),
// all taken to have the first file's width, height and components (8-bit
// samples: grey gives R8, colour RGB8). Each plane read decodes its own file
// into its own buffer, so reads may run on several threads at once;
// OpenFiles must be done before the first read.
//
// Every later file's header is checked when the list is opened (see
// ImageSequenceReader): one of another size or format is refused naming it,
// or with odd planes allowed read cropped or padded. A refused request
// asserts "Reading arbitrary block from a sequence of jpegs is not
// supported"; a later file that has changed since it was checked warns
// "JPEG file <path> differs in size or format from the first file; its plane
// stays empty".
#include <string>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

class JPEGReader : public ImageSequenceReader {
 public:
  JPEGReader();

 private:
  // Reads the header alone; width 0 when it cannot be opened or read.
  FileDescription DescribeFile(const std::string& path) const override;
  std::optional<FileDescription> DescribeHeader(const std::string& path) const override;
  std::string CutShort(const std::string& path) const override;
  Raster DecodePlane(const std::string& path, int plane) const override;
};
