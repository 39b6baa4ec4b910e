#pragma once
// A fixture for the supplemental library and its file manager: the user
// folders redirected into a temporary folder, with helpers that make and
// read files below the ProgramData product folder, outside it, and small
// PNG pictures.
#include <string>

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/raster.h"
#include "support/userfolders.h"

namespace testing_support {

class SupplementalFolder : public testing::Test {
 protected:
  boost::filesystem::path ProgramData() const;
  boost::filesystem::path LibraryFile() const;
  boost::filesystem::path Absolute(const boost::filesystem::path& libraryPath) const;
  // A path in a folder beside the ProgramData one (the folder is made).
  boost::filesystem::path Outside(const std::string& name) const;

  void Make(const boost::filesystem::path& libraryPath, const std::string& text = "x") const;
  void MakeFolder(const boost::filesystem::path& libraryPath) const;
  void WriteLibrary(const std::string& text) const;
  static std::string Read(const boost::filesystem::path& file);

  // An 8-bit RGB picture whose upper half is white and lower half black.
  static std::string PictureBytes(int width, int height);
  static void WritePicture(const boost::filesystem::path& file, int width, int height);
  // The picture as the PNG reader gives it: rows top-down.
  static Raster ReadPicture(const boost::filesystem::path& file);

  RedirectedUserFolders folders_;
};

}  // namespace testing_support
