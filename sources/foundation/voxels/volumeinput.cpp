#include "foundation/voxels/volumeinput.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/voxels/bmpreader.h"
#include "foundation/voxels/directorydescription.h"
#include "foundation/voxels/openers.h"
#include "foundation/voxels/pngreader.h"
#include "nqframework/nqlog.h"

namespace fs = std::filesystem;

namespace {

// The first file of the folder, in name order, of a type a reader here
// opens; "" when there is none.
std::string FirstImageIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    switch (DirectoryDescription::FileTypeOf(name)) {
      case DirectoryDescription::TIFF:
      case DirectoryDescription::PNG:
      case DirectoryDescription::JPEG:
      case DirectoryDescription::BMP:
      case DirectoryDescription::DICOM: return name;
      default: break;
    }
  }
  return "";
}

DataProvider OpenSeries(DirectoryDescription::FileType type, const std::vector<std::string>& files) {
  switch (type) {
    case DirectoryDescription::TIFF:
      return files.size() == 1 ? OpenTIFF(files.front()) : OpenTIFFs(files, false);
    case DirectoryDescription::PNG: return OpenPNGs(files);
    case DirectoryDescription::JPEG: return OpenJPEGs(files);
    case DirectoryDescription::BMP: return OpenBMPs(files);
    case DirectoryDescription::DICOM: return OpenDICOMs(files);
    default: return DataProvider();
  }
}

}  // namespace

DataProvider OpenVolumeInput(const std::string& path) {
  std::error_code error;
  const bool folder = fs::is_directory(path, error);
  if (!folder && !fs::is_regular_file(path, error)) {
    LOG_ERROR("The input %s does not exist", path.c_str());
    return DataProvider();
  }
  const std::string reference = folder ? FirstImageIn(path) : path;
  if (reference.empty()) {
    LOG_ERROR("The folder %s holds no images this program reads", path.c_str());
    return DataProvider();
  }
  DirectoryDescription description;
  description.InspectByReferenceFile(reference, folder);
  const std::vector<std::string> files = description.GetFileList();
  DataProvider provider = OpenSeries(description.GetFileType(), files.empty()
                                                                    ? std::vector{reference}
                                                                    : files);
  if (!provider.Valid()) {
    LOG_ERROR("No reader here reads %s", reference.c_str());
  }
  return provider;
}
