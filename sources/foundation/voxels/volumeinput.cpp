/*
 * Turns a user's path into a DataProvider by choosing one reference file: the path itself, or the
 * first image of a folder. The reference's type decides the route. Formats that keep a volume in
 * one file are opened directly, while the others go through DirectoryDescription, which supplies
 * the file list for the series reader. Failures are logged and end in an empty provider. The
 * describing function finds the reference again from the path, since the provider is not asked for
 * its format.
 */
#include "foundation/voxels/volumeinput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "foundation/voxels/bmpreader.h"
#include "foundation/voxels/directorydescription.h"
#include "foundation/voxels/openers.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/voxelunit.h"
#include "nqframework/nqlog.h"

namespace fs = std::filesystem;

namespace {

// The first file of the folder, in name order, of a type a reader here
// opens; "" when there is none.
std::string FirstImageIn(const fs::path& folder) {
  // An unreadable folder gives an end iterator and sets `error` instead of throwing, so it ends as
  // "" like a folder without images.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().string());
  }
  // Directory iteration has no set order, so sorting makes the choice repeatable. The order is by
  // character, not by number: "img_10.png" comes before "img_2.png".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    switch (DirectoryDescription::FileTypeOf(name)) {
      case DirectoryDescription::TIFF:
      case DirectoryDescription::PNG:
      case DirectoryDescription::JPEG:
      case DirectoryDescription::BMP:
      case DirectoryDescription::MRC:
      case DirectoryDescription::NIfTI:
      case DirectoryDescription::NRRD: return name;
      default: break;
    }
  }
  return "";
}

// Formats whose one file holds a whole volume: the file itself is read, not
// its numbered neighbours.
bool HoldsWholeVolume(DirectoryDescription::FileType type) {
  return type == DirectoryDescription::MRC || type == DirectoryDescription::NIfTI ||
         type == DirectoryDescription::NRRD;
}

// An empty provider when the file could not be read (the reader has said
// why) or, for NIfTI, holds samples read as unsupported.
DataProvider OpenVolumeFile(DirectoryDescription::FileType type, const std::string& path) {
  // Whatever is neither MRC nor NIfTI goes to the NRRD reader, so call this only for types
  // HoldsWholeVolume accepts.
  const DataProvider provider = type == DirectoryDescription::MRC     ? OpenMRC(path)
                                : type == DirectoryDescription::NIfTI ? OpenNIFTI(path)
                                                                      : OpenNRRD(path, false);
  // Only NIfTI is refused for FLOAT samples; an MRC or NRRD file reporting FLOAT passes.
  const bool unsupported =
      type == DirectoryDescription::NIfTI && provider.GetDataType() == ProjectIO::FLOAT;
  if (provider.GetSize().x > 0 && !unsupported) return provider;
  LOG_ERROR("%s could not be read as a volume", path.c_str());
  return DataProvider();
}

// A type without a case gives an empty provider, which OpenVolumeInput then reports.
DataProvider OpenSeries(DirectoryDescription::FileType type, const std::vector<std::string>& files) {
  switch (type) {
    case DirectoryDescription::TIFF:
      return files.size() == 1 ? OpenTIFF(files.front()) : OpenTIFFs(files, false);
    case DirectoryDescription::PNG: return OpenPNGs(files);
    case DirectoryDescription::JPEG: return OpenJPEGs(files);
    case DirectoryDescription::BMP: return OpenBMPs(files);
    default: return DataProvider();
  }
}

const char* FormatName(DirectoryDescription::FileType type) {
  switch (type) {
    case DirectoryDescription::TIFF: return "TIFF";
    case DirectoryDescription::PNG: return "PNG";
    case DirectoryDescription::JPEG: return "JPEG";
    case DirectoryDescription::BMP: return "BMP";
    case DirectoryDescription::MRC: return "MRC";
    case DirectoryDescription::NIfTI: return "NIfTI";
    case DirectoryDescription::NRRD: return "NRRD";
    default: return "unknown format";
  }
}

// Types without a case are also named "32-bit float", so a new integer type needs its own case
// here.
const char* SampleName(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return "8-bit integer";
    case ProjectIO::UINT16: return "16-bit integer";
    case ProjectIO::UINT32: return "32-bit integer";
    case ProjectIO::HALF_FLOAT: return "16-bit float";
    default: return "32-bit float";
  }
}

}  // namespace

DataProvider OpenVolumeInput(const std::string& path) {
  std::error_code error;
  const bool folder = fs::is_directory(path, error);
  // With an error code these queries return false instead of throwing, so an inaccessible path is
  // reported as one that does not exist.
  if (!folder && !fs::is_regular_file(path, error)) {
    LOG_ERROR("The input %s does not exist", path.c_str());
    return DataProvider();
  }
  const std::string reference = folder ? FirstImageIn(path) : path;
  if (reference.empty()) {
    LOG_ERROR("The folder %s holds no images this program reads", path.c_str());
    return DataProvider();
  }
  const DirectoryDescription::FileType type = DirectoryDescription::FileTypeOf(reference);
  // For a folder this reads just its first image file: with "a.nrrd" and "b.png" inside, "a.nrrd"
  // alone is opened. OpenVolumeFile logs its own failures.
  if (HoldsWholeVolume(type)) return OpenVolumeFile(type, reference);
  DirectoryDescription description;
  description.InspectByReferenceFile(reference, folder);
  const std::vector<std::string> files = description.GetFileList();
  // An empty list falls back to the reference alone, so OpenSeries, which calls front() on a
  // single TIFF, never gets zero files.
  DataProvider provider = OpenSeries(description.GetFileType(), files.empty()
                                                                    ? std::vector{reference}
                                                                    : files);
  if (!provider.Valid()) {
    LOG_ERROR("No reader here reads %s", reference.c_str());
  }
  return provider;
}

std::string DescribeVolumeInput(const std::string& path, DataProvider provider) {
  std::error_code error;
  // The folder is searched again, so the format named is right only while its first image file is
  // of the type that was opened.
  const std::string reference = fs::is_directory(path, error) ? FirstImageIn(path) : path;
  const int channels = provider.GetChannelsCount();
  const int frames = provider.GetFrameCount();
  const glm::vec3 voxel = provider.GetVoxelDimensions();
  std::string unit = provider.GetVoxelUnit();
  if (unit == kMicrometreUnit) unit = "\u00B5m";
  const std::string frameText = frames > 1 ? ", " + std::to_string(frames) + " frames" : "";
  char text[256];
  // Text beyond 255 bytes is cut, still terminated. Three channels, two frames and no unit give
  // "TIFF, 8-bit integer samples, 3 channels, 2 frames, voxel 1 x 1 x 1", without a trailing
  // space.
  std::snprintf(text, sizeof(text), "%s, %s samples, %d channel%s%s, voxel %g x %g x %g%s%s",
                FormatName(DirectoryDescription::FileTypeOf(reference)),
                SampleName(provider.GetDataType()), channels, channels == 1 ? "" : "s",
                frameText.c_str(), voxel.x, voxel.y, voxel.z, unit.empty() ? "" : " ",
                unit.c_str());
  return text;
}
