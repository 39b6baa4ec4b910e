/*
 * Determines a file's format and collects the files that belong with it in stacking order.
 * InspectByReferenceFile resets the object, takes the type from FileTypeOf, splits the reference
 * name with SplitStem and tests the folder's entries with InSeries, or by type when the whole
 * folder is asked for. NaturalLess then sorts the names, and WarnOfGaps relies on that order to
 * find skipped numbers. Problems are logged, not returned, so callers see them only through the
 * type and the list.
 */
#include "foundation/voxels/readers/directorydescription.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqbase/nqlog.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The extension as this analysis sees it: lower case, with ".nii.gz" kept
// whole.
std::string ExtensionOf(const fs::path& path) {
  const std::string name = Lower(path.filename().string());
  // The size test leaves a file named just ".nii.gz" to the general rule, which gives ".gz".
  if (name.size() > 7 && name.ends_with(".nii.gz")) return ".nii.gz";
  return Lower(path.extension().string());
}

bool HasDicomMarker(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char marker[4] = {};
  // A file shorter than 132 bytes fails the read and so counts as having no marker.
  return file.seekg(128) && file.read(marker, 4) && std::equal(marker, marker + 4, "DICM");
}

// "img_7.tif" splits into "img_", "7", "": the text of the name without
// its extension before and after its last run of digits, and that run.
struct SeriesName {
  std::string prefix, digits, suffix;
  bool numbered = false;
};

// "scan2_010" gives "scan2_", "010" and "": earlier digits stay in the prefix. Without a digit all
// parts are empty and `numbered` stays false.
SeriesName SplitStem(const std::string& stem) {
  SeriesName split;
  const size_t end = stem.find_last_of("0123456789");
  if (end == std::string::npos) return split;
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(stem[start - 1]))) --start;
  return {stem.substr(0, start), stem.substr(start, end + 1 - start), stem.substr(end + 1), true};
}

// True when `name` has the extension (case ignored) and its stem is the
// series name with some other run of digits.
bool InSeries(const std::string& name, const SeriesName& series, const std::string& extension) {
  // Only the extension ignores case; prefix and suffix must match exactly.
  if (name.size() < extension.size() || Lower(name).substr(name.size() - extension.size()) != Lower(extension)) {
    return false;
  }
  const std::string stem = name.substr(0, name.size() - extension.size());
  // Demanding more than prefix plus suffix leaves at least one character for the digits and keeps
  // the two from matching the same text: with "img_" and "_", the stem "img_" would otherwise pass
  // both tests.
  if (stem.size() <= series.prefix.size() + series.suffix.size() ||
      !stem.starts_with(series.prefix) || !stem.ends_with(series.suffix)) {
    return false;
  }
  const std::string digits = stem.substr(series.prefix.size(),
                                         stem.size() - series.prefix.size() - series.suffix.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

// Natural order: runs of digits compare by value (then by length, so "07"
// follows "7"), everything else by character.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
    if (!digitA || !digitB) {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
      continue;
    }
    size_t endA = i, endB = j;
    while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
    while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
    const std::string runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
    // A run of zeros only gives npos, which the minimum turns into the run's length. Its value is
    // then empty, and "0" and "00" are told apart by length below.
    const size_t zerosA = std::min(runA.find_first_not_of('0'), runA.size());
    const size_t zerosB = std::min(runB.find_first_not_of('0'), runB.size());
    const std::string valueA = runA.substr(zerosA), valueB = runB.substr(zerosB);
    // Without leading zeros the longer run is the larger number, so "9" precedes "10". Comparing
    // text instead of converting it lets runs of any length be ordered without overflow.
    if (valueA.size() != valueB.size()) return valueA.size() < valueB.size();
    if (valueA != valueB) return valueA < valueB;
    if (runA.size() != runB.size()) return runA.size() < runB.size();
    i = endA, j = endB;
  }
  // One name is used up here, so the one with nothing left comes first. Equal names give false, as
  // std::sort requires.
  return a.size() - i < b.size() - j;
}

// The number in a member's name of a numbered series, or -1 when its digits
// are too many for one.
int64_t SeriesNumber(const std::string& member, const SeriesName& series, size_t extensionSize) {
  // `member` must have passed InSeries for this series; otherwise the subtraction could wrap
  // around.
  const size_t digits = member.size() - extensionSize - series.prefix.size() - series.suffix.size();
  // Any 18 digits fit in int64_t, so std::stoll cannot throw.
  if (digits > 18) return -1;
  return std::stoll(member.substr(series.prefix.size(), digits));
}

// Warns of the numbers a numbered series skips (`members` in natural
// order): its files are stacked as planes one after another, so a missing
// file shortens the stack silently otherwise.
void WarnOfGaps(const std::vector<std::string>& members, const SeriesName& series, size_t extensionSize,
                const std::string& referenceFile) {
  constexpr size_t kGapsNamed = 3;
  std::vector<std::pair<int64_t, int64_t>> gaps;
  for (size_t i = 1; i < members.size(); ++i) {
    const int64_t before = SeriesNumber(members[i - 1], series, extensionSize);
    const int64_t after = SeriesNumber(members[i], series, extensionSize);
    // Neighbours 2 and 5 give the gap 3 to 4. Equal values such as "7" and "07" give none, nor
    // does a pair with a -1 in it.
    if (before >= 0 && after > before + 1) gaps.emplace_back(before + 1, after - 1);
  }
  if (gaps.empty()) return;
  std::string named;
  for (size_t g = 0; g < std::min(gaps.size(), kGapsNamed); ++g) {
    if (!named.empty()) named += ", ";
    named += std::to_string(gaps[g].first);
    if (gaps[g].second != gaps[g].first) named += " to " + std::to_string(gaps[g].second);
  }
  if (gaps.size() > kGapsNamed) named += " and " + std::to_string(gaps.size() - kGapsNamed) + " more gaps";
  LOG_WARNING("The series of %s skips the numbers %s; its files are stacked as planes one after another.",
              referenceFile.c_str(), named.c_str());
}

}  // namespace

DirectoryDescription::FileType DirectoryDescription::FileTypeOf(const std::string& path) {
  static const std::map<std::string, FileType> kByExtension = {
      {".ims", Imaris}, {".dcm", DICOM},   {".dicom", DICOM}, {".tif", TIFF},    {".tiff", TIFF},
      {".png", PNG},    {".jpg", JPEG},    {".jpeg", JPEG},   {".bmp", BMP},     {".vsi", VSI},
      {".oir", OIR},    {".nd2", ND2},     {".czi", CZI},     {".sld", SLD},     {".sldy", SLD},     {".nii", NIfTI},
      {".nii.gz", NIfTI}, {".nrrd", NRRD}, {".nhdr", NRRD},   {".mrc", MRC},     {".lif", LIF},
      {".jp2", JPEG2000}, {".j2k", JPEG2000}, {".hdr", NIfTI}, {".mrcs", MRC},
      {".tcf", TCF}};
  // These names are tested before the extension because ".zattrs" has none as a path, and
  // "zarr.json" would yield just ".json".
  const std::string name = Lower(fs::path(path).filename().string());
  if (name == ".zattrs" || name == "zarr.json") return OMEZarr;
  const std::string extension = ExtensionOf(path);
  const auto known = kByExtension.find(extension);
  // A known extension decides without opening the file; the content is read only for the others.
  if (known != kByExtension.end()) return known->second;
  // Scanners name DICOM files without an extension or by their UIDs
  // ("1.2.840.113619.2.55.3"), whose last digits look like one.
  return HasDicomMarker(path) ? DICOM : Unknown;
}

void DirectoryDescription::InspectByReferenceFile(std::string referenceFile, bool wholeFolder) {
  m_type = Unknown;
  m_files.clear();
  const fs::path reference(referenceFile);
  std::error_code error;
  // The error_code overload reports a failed query as false instead of throwing; a folder is
  // turned away here too.
  if (!fs::is_regular_file(reference, error)) {
    LOG_WARNING("Can not inspect the folder of %s: the file does not exist", referenceFile.c_str());
    return;
  }
  m_type = FileTypeOf(referenceFile);
  const fs::path folder = reference.parent_path();
  const std::string name = reference.filename().string();
  // Cut from the name itself, so the extension keeps its original case; ExtensionOf is used only
  // for the length.
  const std::string extension = name.substr(name.size() - ExtensionOf(reference).size());
  const SeriesName series = SplitStem(name.substr(0, name.size() - extension.size()));
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string candidate = it->path().filename().string();
    // For a whole folder, an Unknown type matches nothing, so unrelated unrecognised files are not
    // gathered. A name without digits matches only itself.
    const bool member = wholeFolder ? FileTypeOf(it->path().string()) == m_type && m_type != Unknown
                        : series.numbered ? InSeries(candidate, series, extension)
                                          : candidate == name;
    if (member) names.push_back(candidate);
  }
  if (error) {
    LOG_WARNING("Can not list the folder of %s: %s", referenceFile.c_str(), error.message().c_str());
  }
  // The reference file is listed even when the listing failed or its type is Unknown, so an
  // existing file gives at least one entry.
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::sort(names.begin(), names.end(), NaturalLess);
  // Skipped for a whole folder, whose names need not share the prefix and suffix that SeriesNumber
  // cuts away.
  if (!wholeFolder && series.numbered) WarnOfGaps(names, series, extension.size(), referenceFile);
  for (const std::string& member : names) m_files.push_back((folder / member).string());
}
