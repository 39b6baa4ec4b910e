/*
 * Opens the source a user names and keeps a provider over it together with the files it was read
 * from. Open settles on one reference file, checks it step by step, gathers the series around it
 * where the format allows one, and hands the list to OpenReader; a BossDB name branches off before
 * all that. Fail records a reason and drops the provider. DescribeSources later works out from
 * m_files and m_filesAreFrames which file became which frames and planes, so it speaks of the last
 * Open.
 */
#include "foundation/voxels/conversion/volumeinput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "foundation/voxels/readers/imagesequence/bmpreader.h"
#include "foundation/voxels/readers/remote/bossdbreader.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
#include "foundation/voxels/readers/directorydescription.h"
#include "foundation/voxels/readers/imagesequence/jpegreader.h"
#include "foundation/voxels/readers/vendorlibrary/nd2library.h"
#include "foundation/voxels/readers/vendorlibrary/olympus/idallibrary.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/readers/vendorlibrary/slidebooklibrary.h"
#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "foundation/voxels/readers/hdf5/tcfreader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/readers/zarr/zarrreader.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using FileType = DirectoryDescription::FileType;

// Quoted in the refusals, while IsRead decides what is really opened, so the two have to change
// together.
constexpr const char* kFormatsRead = "formats read: TIFF, PNG, JPEG, BMP, DICOM, MRC, NIfTI, NRRD, Imaris, OME-Zarr, CZI, LIF, TCF; ND2, SlideBook and Olympus OIR with their libraries";
// Lines of the account before the middle of a long series is left out.
constexpr size_t kListedFiles = 12;

// IsRead and HoldsWholeVolume both build on this, so a type added here is accepted and read as a
// single file. MissingVendorLibrary, OpenVolumeFile and the switch in OpenReader still need a
// branch of their own for it.
bool IsReadByVendorLibrary(FileType type) {
  return type == DirectoryDescription::ND2 || type == DirectoryDescription::SLD ||
         type == DirectoryDescription::OIR;
}

// A type accepted here needs a case in OpenReader too: the default there returns an empty
// provider, which Open would report as a damaged file.
bool IsRead(FileType type) {
  return type == DirectoryDescription::TIFF || type == DirectoryDescription::PNG ||
         type == DirectoryDescription::JPEG || type == DirectoryDescription::BMP ||
         type == DirectoryDescription::DICOM || type == DirectoryDescription::MRC ||
         type == DirectoryDescription::NIfTI || type == DirectoryDescription::NRRD ||
         type == DirectoryDescription::Imaris || type == DirectoryDescription::OMEZarr ||
         type == DirectoryDescription::CZI || type == DirectoryDescription::LIF ||
         type == DirectoryDescription::TCF || IsReadByVendorLibrary(type);
}

// Formats whose one file holds a whole volume: the file itself is read, not
// its numbered neighbours.
bool HoldsWholeVolume(FileType type) {
  // For these types Open gathers no siblings and OpenReader passes on just the first file of the
  // list.
  return type == DirectoryDescription::MRC || type == DirectoryDescription::NIfTI ||
         type == DirectoryDescription::NRRD || type == DirectoryDescription::Imaris ||
         type == DirectoryDescription::OMEZarr || type == DirectoryDescription::CZI ||
         type == DirectoryDescription::LIF || type == DirectoryDescription::TCF ||
         IsReadByVendorLibrary(type);
}

// Why a format read through its vendor's library cannot be read now (the
// library is not configured or not usable); "" when it can.
std::string MissingVendorLibrary(FileType type) {
  std::string error;
  // The && asks only the library of the given type, so a TIFF file touches none of them. The text
  // is returned only when Get gave null, whatever a successful call may have left in it.
  const bool missing =
      (type == DirectoryDescription::ND2 && Nd2Library::Get(error) == nullptr) ||
      (type == DirectoryDescription::SLD && SlideBookLibrary::Get(error) == nullptr) ||
      (type == DirectoryDescription::OIR && IdalLibrary::Get(error) == nullptr);
  return missing ? error : "";
}

// The first file of the folder, in name order, of a format read here; ""
// when there is none, with `unread` the type of a known format not read.
std::string FirstReadableIn(const std::string& folder, FileType& unread) {
  std::vector<std::string> names;
  NQ::Storage::Current().List(folder, names);
  std::sort(names.begin(), names.end());
  unread = DirectoryDescription::Unknown;
  // A Zarr image's folder is read by its metadata, whatever else it holds.
  for (const char* metadata : {"zarr.json", ".zattrs"}) {
    // zarr.json is tried before .zattrs, and the name must belong to a file, so a subfolder of
    // that name does not count.
    const std::string path = (NQ::Storage::path(folder) / metadata).string();
    if (std::find(names.begin(), names.end(), metadata) != names.end() &&
        NQ::Storage::Current().IsFile(path)) {
      return path;
    }
  }
  for (const std::string& name : names) {
    const std::string path = (NQ::Storage::path(folder) / name).string();
    if (!NQ::Storage::Current().IsFile(path)) continue;
    const FileType type = DirectoryDescription::FileTypeOf(path);
    if (IsRead(type)) return path;
    // The last such type in name order wins: a VSI file followed by a JPEG 2000 file leaves JPEG
    // 2000. It may be set even though a later file is readable, so it has a meaning only when the
    // result is "".
    if (type != DirectoryDescription::Unknown) unread = type;
  }
  return "";
}

constexpr const char* kBossDBPrefix = "bossdb:";

// A reverse search that may start no later than position 0 can match only at the very beginning,
// which makes this a prefix test that does not scan the rest of the path.
bool IsBossDBSource(const std::string& path) { return path.rfind(kBossDBPrefix, 0) == 0; }

std::string FormatName(FileType type) {
  // Built once, on the first call. It also names types that are not read, such as Olympus VSI,
  // because the refusals have to name them.
  static const std::map<FileType, const char*> kNames = {
      {DirectoryDescription::Imaris, "Imaris"},     {DirectoryDescription::DICOM, "DICOM"},
      {DirectoryDescription::TIFF, "TIFF"},         {DirectoryDescription::PNG, "PNG"},
      {DirectoryDescription::JPEG, "JPEG"},         {DirectoryDescription::BMP, "BMP"},
      {DirectoryDescription::VSI, "Olympus VSI"},   {DirectoryDescription::OIR, "Olympus OIR"},
      {DirectoryDescription::ND2, "Nikon ND2"},     {DirectoryDescription::CZI, "Zeiss CZI"},
      {DirectoryDescription::SLD, "SlideBook"},     {DirectoryDescription::NIfTI, "NIfTI"},
      {DirectoryDescription::NRRD, "NRRD"},         {DirectoryDescription::MRC, "MRC"},
      {DirectoryDescription::LIF, "Leica LIF"},     {DirectoryDescription::JPEG2000, "JPEG 2000"},
      {DirectoryDescription::OMEZarr, "OME-Zarr"},  {DirectoryDescription::TCF, "TCF"}};
  const auto known = kNames.find(type);
  return known == kNames.end() ? "unknown" : known->second;
}

// Why each file of `folder` in a format known here is left out of the
// conversion that reads `read` from it (`type` files, `reference` first):
// a file of another format (a JPEG among PNG planes), any other file beside
// a format whose one file is the volume, and a DICOM file whose slice
// another file holds. One "FILE is left out: ..." line each, in name order.
std::vector<std::string> LeftOutOf(const std::string& folder, const std::vector<std::string>& read,
                                   FileType type, const std::string& reference) {
  // Files are compared by bare name, so it does not matter how the folder part of the paths in
  // `read` is spelled.
  std::set<std::string> kept;
  for (const std::string& file : read) kept.insert(NQ::Storage::path(file).filename().string());
  std::vector<std::string> names;
  NQ::Storage::Current().List(folder, names);
  std::sort(names.begin(), names.end());
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    const std::string path = (NQ::Storage::path(folder) / name).string();
    if (kept.count(name) > 0 || !NQ::Storage::Current().IsFile(path)) continue;
    const FileType own = DirectoryDescription::FileTypeOf(path);
    // Files of no known format, such as notes beside the images, draw no warning, and neither does
    // one taken for OME-Zarr.
    if (own == DirectoryDescription::Unknown || own == DirectoryDescription::OMEZarr) continue;
    // The whole-volume test comes first: a second MRC file beside the one being read has the same
    // type and would otherwise be said to share a slice. What reaches the last case is of the
    // series' own type and yet was not read.
    const std::string why = HoldsWholeVolume(type) ? "the folder is read as " + reference + " alone"
                            : own != type ? "the folder is read as its " + FormatName(type) + " files"
                                          : "another file holds its slice";
    lines.push_back(path + " is left out: " + why);
  }
  return lines;
}

// "frame 3" or "frames 3-5".
std::string Range(const char* noun, int first, int count) {
  if (count == 1) return std::string(noun) + " " + std::to_string(first);
  // The end is inclusive: first 6 and count 3 give "6-8".
  return std::string(noun) + "s " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// The cause a reader gave for refusing `path`, as "<path>: <cause>"; ""
// when it gave none.
std::string RefusalOf(const DataProvider& provider, const std::string& path) {
  // The cast gives null both for a missing reader and for one that does not derive from
  // OpenRefusal; either way there is no cause to quote.
  const auto* refusal = dynamic_cast<const OpenRefusal*>(provider.GetReader().get());
  const std::string cause = refusal != nullptr ? refusal->GetRefusal() : "";
  return cause.empty() ? "" : path + ": " + cause;
}

// A provider over a reader of type Reader whether or not it opened the
// file, so that the cause of a refusal can be found (the format's own
// opener then holds no reader).
template <typename Reader, typename... Options>
DataProvider InputWithCause(const std::string& path, Options... options) {
  // The outcome of OpenFile is not looked at here. OpenVolumeFile recognises a failure by a width
  // of 0 and then asks the reader, still held by the provider, for its cause.
  auto reader = std::make_shared<Reader>();
  reader->OpenFile(path, options...);
  return DataProvider(reader);
}

// A SlideBook file converts its first capture; selecting it builds that
// capture's window and contrast texts.
DataProvider OpenSlideBook(const std::string& path) {
  DataProvider provider = Open3i(path);
  if (provider.GetVolumeCount() > 0) provider.SetSelectedVolume(0);
  return provider;
}

// An empty provider when the file could not be read (then `error` holds
// the reader's cause, when it gave one).
DataProvider OpenVolumeFile(FileType type, const std::string& path, int tcfImage,
                            std::string& error) {
  // NRRD is the fall-through, so a type newly routed here needs its own line above or it would be
  // opened as NRRD.
  const DataProvider provider = type == DirectoryDescription::MRC       ? OpenMRC(path)
                                : type == DirectoryDescription::NIfTI   ? OpenNIFTI(path)
                                : type == DirectoryDescription::Imaris  ? OpenHDF5(path)
                                : type == DirectoryDescription::OMEZarr ? InputWithCause<ZarrReader>(path)
                                : type == DirectoryDescription::CZI     ? OpenCZI(path)
                                : type == DirectoryDescription::LIF     ? OpenLIF(path)
                                : type == DirectoryDescription::TCF     ? InputWithCause<TCFReader>(path, static_cast<TCFReader::Image>(tcfImage))
                                : type == DirectoryDescription::ND2     ? OpenNd2(path)
                                : type == DirectoryDescription::SLD     ? OpenSlideBook(path)
                                : type == DirectoryDescription::OIR     ? OpenOlympus(path)
                                                                        : OpenNRRD(path, false);
  if (!provider.Valid()) {
    LOG_ERROR("%s could not be read as a volume", path.c_str());
    return provider;
  }
  // A width above 0 is the sign of success. Otherwise there is a provider whose reader took
  // nothing in, so the cause has to be fetched before an empty provider replaces it. Open prefers
  // that cause to its own general wording.
  if (provider.GetSize().x > 0) return provider;
  LOG_ERROR("%s could not be read as a volume", path.c_str());
  error = RefusalOf(provider, path);
  return DataProvider();
}

const char* SampleName(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return "8-bit integer";
    case ProjectIO::UINT16: return "16-bit integer";
    case ProjectIO::UINT32: return "32-bit integer";
    case ProjectIO::HALF_FLOAT: return "16-bit float";
    // A sample type without a case of its own is named as 32-bit float, so a new one needs a case
    // here.
    default: return "32-bit float";
  }
}

// A reader of picture files checked one by one as they are opened; `open`
// opens `files` on it.
template <typename Reader, typename Open>
DataProvider OpenChecked(Open open, bool allowOddPlanes, std::string& error,
                         std::vector<std::string>& warnings) {
  auto reader = std::make_shared<Reader>();
  // Has to precede the opening, because the files are checked while they are opened.
  reader->SetOddPlanesAllowed(allowOddPlanes);
  open(*reader);
  // Both are copied whether or not the opening worked: Open takes any non-empty error as a refusal
  // and keeps the warnings for DescribeSources. The warnings are assigned, not appended, so lines
  // gathered earlier would be lost.
  error = reader->GetError();
  warnings = reader->GetWarnings();
  return DataProvider(reader);
}

// The reader of `type` over `files`. A DICOM reader stacks its files in
// slice order (by position, else by instance number), not in the order of
// their names: `files` is left in the reader's order, so that file i is
// the plane i they are listed as.
DataProvider OpenReader(FileType type, std::vector<std::string>& files, bool allowOddPlanes,
                        int tcfImage, std::string& error, std::vector<std::string>& warnings) {
  // Holds `files` by reference, which is sound because OpenChecked runs it before this call
  // returns. It takes the base class, so one lambda serves the PNG, JPEG and BMP readers; TIFF has
  // its own because its OpenFiles is given a second argument.
  const auto openList = [&files](ImageSequenceReader& reader) { reader.OpenFiles(files); };
  switch (type) {
    case DirectoryDescription::TIFF:
      return OpenChecked<TIFFReader>(
          [&files](TIFFReader& reader) { reader.OpenFiles(files, false); }, allowOddPlanes, error,
          warnings);
    case DirectoryDescription::PNG:
      return OpenChecked<PNGReader>(openList, allowOddPlanes, error, warnings);
    case DirectoryDescription::JPEG:
      return OpenChecked<JPEGReader>(openList, allowOddPlanes, error, warnings);
    case DirectoryDescription::BMP:
      return OpenChecked<BMPReader>(openList, allowOddPlanes, error, warnings);
    case DirectoryDescription::DICOM:
      return OpenChecked<DICOMReader>(
          [&files](DICOMReader& reader) {
            reader.OpenFiles(files);
            // Only a non-empty list replaces the names, as DescribeSources divides by the number
            // of files. The list may be shorter than the one given, and LeftOutOf then explains
            // the files that dropped out.
            if (!reader.GetFileList().empty()) files = reader.GetFileList();
          },
          allowOddPlanes, error, warnings);
    case DirectoryDescription::MRC:
    case DirectoryDescription::NIfTI:
    case DirectoryDescription::NRRD:
    case DirectoryDescription::Imaris:
    case DirectoryDescription::OMEZarr:
    case DirectoryDescription::CZI:
    case DirectoryDescription::LIF:
    case DirectoryDescription::TCF:
    case DirectoryDescription::ND2:
    case DirectoryDescription::SLD:
    // Needs at least one file, which holds because Open sets the list to the reference file for
    // these types.
    case DirectoryDescription::OIR: return OpenVolumeFile(type, files.front(), tcfImage, error);
    default: return DataProvider();
  }
}

}  // namespace

// Returns false so that a caller can leave with "return Fail(...)". Dropping the provider keeps a
// failed Open from exposing the source of an earlier one, and it also silences DescribeSources,
// although m_files may still hold names.
bool VolumeInput::Fail(const std::string& reason) {
  m_error = reason;
  m_provider = DataProvider();
  LOG_ERROR("%s", reason.c_str());
  return false;
}

std::string VolumeInput::FirstImageIn(const std::string& folder) {
  std::vector<std::string> names;
  // Listed here for the sake of the error: FirstReadableIn does not report a failed listing, and
  // an unreadable folder could then pass for one without images.
  if (!NQ::Storage::Current().List(folder, names)) {
    Fail(folder + ": cannot be read: " + NQ::Storage::LastError());
    return "";
  }
  FileType unread = DirectoryDescription::Unknown;
  const std::string first = FirstReadableIn(folder, unread);
  if (!first.empty()) return first;
  // A folder with files of a known but unread format gets a reason naming that format, which tells
  // the user more than "no images" would.
  if (unread != DirectoryDescription::Unknown) {
    Fail(folder + ": its " + FormatName(unread) + " files are not supported yet (" + kFormatsRead +
         ")");
  } else {
    Fail(folder + ": the folder holds no images (" + kFormatsRead + ")");
  }
  return "";
}

// Only stored here; OpenBossDB checks that every side is positive. The region stays in force for
// later calls of Open until it is set again.
void VolumeInput::SetRegion(const glm::ivec3& offset, const glm::ivec3& size) {
  m_regionOffset = offset;
  m_regionSize = size;
}

bool VolumeInput::OpenBossDB(const std::string& source) {
  std::vector<std::string> names;
  std::string rest = source.substr(std::strlen(kBossDBPrefix));
  // Cuts one name off the front per slash: "a/b/c" yields "a" and "b" here, and the remaining "c"
  // is added after the loop. A trailing slash leaves an empty fourth name, so "a/b/c/" is refused
  // by the count below.
  for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
    names.push_back(rest.substr(0, slash));
  }
  names.push_back(rest);
  if (names.size() != 3) return Fail(source + ": name a BossDB channel as bossdb:COLLECTION/EXPERIMENT/CHANNEL");
  if (m_regionSize.x <= 0 || m_regionSize.y <= 0 || m_regionSize.z <= 0) {
    return Fail(source + ": a BossDB source needs a region");
  }
  auto reader = std::make_shared<BossDBReader>();
  if (!reader->OpenExperiment(names[0], names[1], names[2], m_regionOffset, m_regionSize)) {
    return Fail(source + ": " + reader->GetError());
  }
  m_provider = DataProvider(reader);
  // The source name stands in for the one file, so DescribeSources credits it with all frames and
  // planes.
  m_files = {source};
  m_filesAreFrames = true;
  return true;
}

bool VolumeInput::Open(const std::string& path, bool series, bool allowOddPlanes) {
  // The provider is not cleared here: a success replaces it and Fail drops it. The region and the
  // TCF image are settings and survive.
  m_files.clear();
  m_warnings.clear();
  m_error.clear();
  // Comes before Stat, since a BossDB name is not a path in the storage and would be refused as
  // missing.
  if (IsBossDBSource(path)) return OpenBossDB(path);
  NQ::Storage& storage = NQ::Storage::Current();
  const NQ::Storage::Entry entry = storage.Stat(path);
  if (entry.type == NQ::Storage::EntryType::kMissing) return Fail(path + ": no such file or folder");
  const bool folder = entry.type == NQ::Storage::EntryType::kFolder;
  const std::string reference = folder ? FirstImageIn(path) : path;
  // For a folder, FirstImageIn has already recorded the reason through Fail.
  if (reference.empty()) return false;
  // Before the type, which an unreadable file without an extension hides.
  if (!storage.Open(reference, NQ::Storage::OpenMode::kRead)) {
    return Fail(reference + ": cannot be read: " + NQ::Storage::LastError());
  }
  const FileType type = DirectoryDescription::FileTypeOf(reference);
  if (type == DirectoryDescription::Unknown) {
    return Fail(reference + ": the format is not known (" + kFormatsRead + ")");
  }
  if (!IsRead(type)) {
    return Fail(reference + ": " + FormatName(type) + " files are not supported yet (" +
                kFormatsRead + ")");
  }
  // Checked before a reader sees the file, so that an empty one is named as such and not as
  // damaged.
  if (storage.Stat(reference).size == 0) return Fail(reference + ": the file is empty");
  // Asked before opening, so that a library that is not set up is given as the cause instead of a
  // damaged file.
  const std::string missingLibrary = MissingVendorLibrary(type);
  if (!missingLibrary.empty()) return Fail(reference + ": " + missingLibrary);
  m_files = {reference};
  // A whole-volume format keeps just the reference file, even when a folder holds several or a
  // series was asked for.
  if ((folder || series) && !HoldsWholeVolume(type)) {
    DirectoryDescription description;
    description.InspectByReferenceFile(reference, folder);
    m_files = description.GetFileList();
  }
  std::string error;
  m_provider = OpenReader(type, m_files, allowOddPlanes, m_tcfImage, error, m_warnings);
  // The reader's own cause goes first; the general wording below serves the cases where none was
  // given.
  if (!error.empty()) return Fail(error);
  if (!m_provider.Valid() || m_provider.GetSize().x <= 0) {
    return Fail(reference + ": cannot be decoded as " + FormatName(type) +
                " (the file is damaged or truncated)");
  }
  const int frames = m_provider.GetFrameCount();
  // Several files that make up one frame are its planes: 40 PNG pictures become planes 0-39 of
  // frame 0. A single file, or several files giving more than one frame, have the frames shared
  // out among them instead.
  m_filesAreFrames = m_files.size() == 1 || frames > 1;
  // A Zarr image's folder is the image itself.
  if (folder && type != DirectoryDescription::OMEZarr) {
    // Has to follow OpenReader, which overwrites m_warnings and may put a shorter DICOM list into
    // m_files; with the list from before, a file dropped for a repeated slice would go
    // unmentioned.
    for (const std::string& line : LeftOutOf(path, m_files, type, reference)) m_warnings.push_back(line);
  }
  return true;
}

std::string VolumeInput::DescribeSources() const {
  // Also guards the division below: after a successful Open there is at least one file, while
  // before the first Open the list is empty.
  if (!m_provider.Valid()) return "";
  const int files = static_cast<int>(m_files.size());
  // Takes it that each file brings equally many frames: 12 frames from 3 files make 4 each, so
  // file 1 holds frames 4-7.
  const int framesPerFile = m_filesAreFrames ? m_provider.GetFrameCount() / files : 1;
  const int planes = m_provider.GetSize().z;
  std::string text;
  for (int i = 0; i < files; ++i) {
    // Up to 12 files are all listed. With 20, files 0 to 9 are listed, file 10 prints "... 9 more
    // files ..." (20 - 10 - 1) to stand for 10 to 18, and file 19 closes the list, which again
    // makes 12 lines.
    const bool listed = files <= static_cast<int>(kListedFiles) ||
                        i < static_cast<int>(kListedFiles) - 2 || i == files - 1;
    if (!listed) {
      if (i == static_cast<int>(kListedFiles) - 2) {
        text += "... " + std::to_string(files - i - 1) + " more files ...\n";
      }
      continue;
    }
    // In the second form file i is plane i, which is true of DICOM only because OpenReader put the
    // files in slice order.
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
  // GetProvider returns by value, so the result outlives `input`. The error text does not, which
  // leaves the log as the place to find the reason.
  return input.GetProvider();
}

std::string DescribeVolumeInput(const std::string& path, DataProvider provider) {
  FileType unread = DirectoryDescription::Unknown;
  // Repeats the search Open made, so a folder is named after the same first image it was read by.
  // `unread` is only there because the search asks for it.
  const std::string reference =
      NQ::Storage::Current().Stat(path).type == NQ::Storage::EntryType::kFolder
          ? FirstReadableIn(path, unread)
          : path;
  const int channels = provider.GetChannelsCount();
  const int frames = provider.GetFrameCount();
  const glm::vec3 voxel = provider.GetVoxelDimensions();
  std::string unit = provider.GetVoxelUnit();
  if (unit == kMicrometreUnit) unit = "\u00B5m";
  const std::string frameText = frames > 1 ? ", " + std::to_string(frames) + " frames" : "";
  // The prefix is tested first, because a BossDB name is not a file whose type could be looked up.
  const std::string format =
      IsBossDBSource(path) ? "BossDB" : FormatName(DirectoryDescription::FileTypeOf(reference));
  char text[256];
  // The size limit cuts a longer line at 255 characters, whatever length the unit has. %g drops
  // trailing zeros, so 2.0 is written as 2.
  std::snprintf(text, sizeof(text), "%s, %s samples, %d channel%s%s, voxel %g x %g x %g%s%s",
                format.c_str(),
                SampleName(provider.GetDataType()), channels, channels == 1 ? "" : "s",
                frameText.c_str(), voxel.x, voxel.y, voxel.z, unit.empty() ? "" : " ",
                unit.c_str());
  return text;
}
