/*
 * Makes and reads the files of a test below the temporary root that folders_ owns. Library paths
 * are relative to ProgramData() and go through Absolute; Read, WritePicture and ReadPicture take
 * whole paths instead, so they also work on files from Outside.
 */
#include "support/supplementalfolder.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>

#include "datalibraries/supplementallibrary.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/writers/pngwriter.h"

namespace fs = boost::filesystem;

namespace testing_support {

// "programdata" must match the value RedirectedUserFolders gives VELQUOR_PROGRAM_DATA, or these
// files would lie outside the folder that variable names.
fs::path SupplementalFolder::ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }

fs::path SupplementalFolder::LibraryFile() const { return ProgramData() / SupplementalLibrary::kFileName; }

fs::path SupplementalFolder::Absolute(const fs::path& libraryPath) const { return ProgramData() / libraryPath; }

fs::path SupplementalFolder::Outside(const std::string& name) const {
  fs::create_directories(folders_.Root() / "outside");
  return folders_.Root() / "outside" / name;
}

void SupplementalFolder::Make(const fs::path& libraryPath, const std::string& text) const {
  // A stream creates no folders, so the parents must exist before it opens the file. An existing
  // file is overwritten.
  fs::create_directories(Absolute(libraryPath).parent_path());
  std::ofstream(Absolute(libraryPath).string(), std::ios::binary) << text;
}

void SupplementalFolder::MakeFolder(const fs::path& libraryPath) const { fs::create_directories(Absolute(libraryPath)); }

void SupplementalFolder::WriteLibrary(const std::string& text) const {
  fs::create_directories(ProgramData());
  std::ofstream(LibraryFile().string(), std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string SupplementalFolder::Read(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// With an odd height the white half has the extra row: for 5, rows 2 to 4 are white and rows 0 and
// 1 are not painted.
std::string SupplementalFolder::PictureBytes(int width, int height) {
  Raster picture = Raster::ConstructEmpty(Raster::RGB8, {width, height, 1});
  // Rows run bottom-up in the raster: the last ones are the picture's top.
  for (int y = height / 2; y < height; ++y) {
    std::fill_n(picture.GetScanLinePtr(y), static_cast<size_t>(width) * 3, uint8_t{255});
  }
  return EncodeRasterPng(picture);
}

void SupplementalFolder::WritePicture(const fs::path& file, int width, int height) {
  fs::create_directories(file.parent_path());
  std::ofstream(file.string(), std::ios::binary) << PictureBytes(width, height);
}

Raster SupplementalFolder::ReadPicture(const fs::path& file) {
  DataProvider reader = OpenPNGs({file.string()});
  // A file that gives no picture yields a default Raster instead of a failure here, so the calling
  // test has to check for it.
  if (!reader.Valid() || reader.GetSize().x <= 0) return Raster();
  return reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0);
}

}  // namespace testing_support
