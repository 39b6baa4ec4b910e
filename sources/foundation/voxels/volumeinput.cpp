#include "foundation/voxels/volumeinput.h"

#include <algorithm>
#include <map>
#include <memory>

#include "foundation/voxels/bmpreader.h"
#include "foundation/voxels/directorydescription.h"
#include "foundation/voxels/jpegreader.h"
#include "foundation/voxels/openers.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/tiffreader.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqlog.h"

namespace {

using FileType = DirectoryDescription::FileType;

constexpr const char* kFormatsRead = "formats read: TIFF, PNG, JPEG, BMP, DICOM";
// Lines of the account before the middle of a long series is left out.
constexpr size_t kListedFiles = 12;

bool IsRead(FileType type) {
  return type == DirectoryDescription::TIFF || type == DirectoryDescription::PNG ||
         type == DirectoryDescription::JPEG || type == DirectoryDescription::BMP ||
         type == DirectoryDescription::DICOM;
}

std::string FormatName(FileType type) {
  static const std::map<FileType, const char*> kNames = {
      {DirectoryDescription::Imaris, "Imaris"},     {DirectoryDescription::DICOM, "DICOM"},
      {DirectoryDescription::TIFF, "TIFF"},         {DirectoryDescription::PNG, "PNG"},
      {DirectoryDescription::JPEG, "JPEG"},         {DirectoryDescription::BMP, "BMP"},
      {DirectoryDescription::VSI, "Olympus VSI"},   {DirectoryDescription::OIR, "Olympus OIR"},
      {DirectoryDescription::ND2, "Nikon ND2"},     {DirectoryDescription::CZI, "Zeiss CZI"},
      {DirectoryDescription::SLD, "SlideBook"},     {DirectoryDescription::NIfTI, "NIfTI"},
      {DirectoryDescription::NRRD, "NRRD"},         {DirectoryDescription::MRC, "MRC"},
      {DirectoryDescription::LIF, "Leica LIF"},     {DirectoryDescription::JPEG2000, "JPEG 2000"}};
  const auto known = kNames.find(type);
  return known == kNames.end() ? "unknown" : known->second;
}

// "frame 3" or "frames 3-5".
std::string Range(const char* noun, int first, int count) {
  if (count == 1) return std::string(noun) + " " + std::to_string(first);
  return std::string(noun) + "s " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

DataProvider OpenReader(FileType type, const std::vector<std::string>& files, bool allowOddPlanes,
                        std::string& error, std::vector<std::string>& warnings) {
  switch (type) {
    case DirectoryDescription::TIFF: {
      auto reader = std::make_shared<TIFFReader>();
      reader->SetOddPlanesAllowed(allowOddPlanes);
      reader->OpenFiles(files, false);
      error = reader->GetError();
      warnings = reader->GetWarnings();
      return DataProvider(reader);
    }
    case DirectoryDescription::PNG: {
      auto reader = std::make_shared<PNGReader>();
      reader->OpenFiles(files);
      return DataProvider(reader);
    }
    case DirectoryDescription::JPEG: {
      auto reader = std::make_shared<JPEGReader>();
      reader->OpenFiles(files);
      return DataProvider(reader);
    }
    case DirectoryDescription::BMP: {
      auto reader = std::make_shared<BMPReader>();
      reader->OpenFiles(files);
      return DataProvider(reader);
    }
    case DirectoryDescription::DICOM: return OpenDICOMs(files);
    default: return DataProvider();
  }
}

}  // namespace

bool VolumeInput::Fail(const std::string& reason) {
  m_error = reason;
  m_provider = DataProvider();
  LOG_ERROR("%s", reason.c_str());
  return false;
}

std::string VolumeInput::FirstImageIn(const std::string& folder) {
  std::vector<std::string> names;
  NQ::Storage::Current().List(folder, names);
  std::sort(names.begin(), names.end());
  FileType unread = DirectoryDescription::Unknown;
  for (const std::string& name : names) {
    const std::string path = (NQ::Storage::path(folder) / name).string();
    if (!NQ::Storage::Current().IsFile(path)) continue;
    const FileType type = DirectoryDescription::FileTypeOf(path);
    if (IsRead(type)) return path;
    if (type != DirectoryDescription::Unknown) unread = type;
  }
  if (unread != DirectoryDescription::Unknown) {
    Fail(folder + ": its " + FormatName(unread) + " files are not supported yet (" + kFormatsRead +
         ")");
  } else {
    Fail(folder + ": the folder holds no images (" + kFormatsRead + ")");
  }
  return "";
}

bool VolumeInput::Open(const std::string& path, bool series, bool allowOddPlanes) {
  m_files.clear();
  m_warnings.clear();
  m_error.clear();
  NQ::Storage& storage = NQ::Storage::Current();
  const NQ::Storage::Entry entry = storage.Stat(path);
  if (entry.type == NQ::Storage::EntryType::kMissing) return Fail(path + ": no such file or folder");
  const bool folder = entry.type == NQ::Storage::EntryType::kFolder;
  const std::string reference = folder ? FirstImageIn(path) : path;
  if (reference.empty()) return false;
  const FileType type = DirectoryDescription::FileTypeOf(reference);
  if (type == DirectoryDescription::Unknown) {
    return Fail(reference + ": the format is not known (" + kFormatsRead + ")");
  }
  if (!IsRead(type)) {
    return Fail(reference + ": " + FormatName(type) + " files are not supported yet (" +
                kFormatsRead + ")");
  }
  if (!storage.Open(reference, NQ::Storage::OpenMode::kRead)) {
    return Fail(reference + ": cannot be read: " + NQ::Storage::LastError());
  }
  if (storage.Stat(reference).size == 0) return Fail(reference + ": the file is empty");
  m_files = {reference};
  if (folder || series) {
    DirectoryDescription description;
    description.InspectByReferenceFile(reference, folder);
    m_files = description.GetFileList();
  }
  std::string error;
  m_provider = OpenReader(type, m_files, allowOddPlanes, error, m_warnings);
  if (!error.empty()) return Fail(error);
  if (m_provider.GetSize().x <= 0) {
    return Fail(reference + ": cannot be decoded as " + FormatName(type) +
                " (the file is damaged or truncated)");
  }
  const int frames = m_provider.GetFrameCount();
  m_filesAreFrames = m_files.size() == 1 || frames > 1;
  return true;
}

std::string VolumeInput::DescribeSources() const {
  if (!m_provider.Valid()) return "";
  const int files = static_cast<int>(m_files.size());
  const int framesPerFile = m_filesAreFrames ? m_provider.GetFrameCount() / files : 1;
  const int planes = m_provider.GetSize().z;
  std::string text;
  for (int i = 0; i < files; ++i) {
    const bool listed = files <= static_cast<int>(kListedFiles) ||
                        i < static_cast<int>(kListedFiles) - 2 || i == files - 1;
    if (!listed) {
      if (i == static_cast<int>(kListedFiles) - 2) {
        text += "... " + std::to_string(files - i - 1) + " more files ...\n";
      }
      continue;
    }
    const std::string where =
        m_filesAreFrames ? Range("frame", i * framesPerFile, framesPerFile) + ", " +
                               Range("plane", 0, planes)
                         : "frame 0, " + Range("plane", i, 1);
    text += where + ": " + m_files[i] + "\n";
  }
  for (const std::string& warning : m_warnings) text += "warning: " + warning + "\n";
  return text;
}

DataProvider OpenVolumeInput(const std::string& path) {
  VolumeInput input;
  input.Open(path, false, false);
  return input.GetProvider();
}
