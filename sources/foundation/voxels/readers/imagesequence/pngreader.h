#pragma once
// PNGReader: a stack of PNG pictures as a volume, file i being plane z = i
// (the list, the plane checks and the zero planes are ImageSequenceReader's).
// Every plane is taken to have the first file's width, height and pixel
// format; the first file is described once, when the list is opened. Each
// plane read decodes its own file and shares nothing, so reads may run on
// several threads at once; OpenFiles must be done before the first read.
//
// Samples: 8- and 16-bit as stored (16-bit in host byte order), grey of 1, 2
// or 4 bits scaled so that full scale is 255, palette pictures as RGB8. A
// refused request asserts "Only whole planes can be read from a sequence of
// PNGs". Every later file's header is checked when the list is opened (see
// ImageSequenceReader): one of another size or format is refused naming it,
// or with odd planes allowed read cropped or padded; a file that has changed
// since warns "PNG file <path> differs in size or format from the first
// file; its plane stays empty".
#include <string>
#include <vector>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

class PNGReader : public ImageSequenceReader {
 public:
  PNGReader();

 private:
  // Decodes the whole file; width 0 when it cannot be opened or decoded.
  FileDescription DescribeFile(const std::string& path) const override;
  // The header (IHDR, PLTE) alone.
  std::optional<FileDescription> DescribeHeader(const std::string& path) const override;
  std::string CutShort(const std::string& path) const override;
  Raster DecodePlane(const std::string& path, int plane) const override;
};

// A provider over a new PNGReader opened on `files`. Nothing is checked: an
// unreadable list gives a reader of width and height 0.
DataProvider OpenPNGs(std::vector<std::string> files);
