/*
 * Opens NRRD volumes, with the samples in the header's own file or in a separate data file, and
 * serves blocks of them on request. Opening parses the header lines, gives each axis a role (x, y,
 * z, channel or time), derives the volume's sizes from those roles, then finds where the samples
 * start. Gzip streams and doubles are first rewritten through a SampleSpool, so block reads later
 * see plain samples at m_dataStart. ReadBlock picks a reading strategy from the axis order; the
 * strategies share one file handle, whose position m_mutex guards.
 */
#include "foundation/voxels/readers/volumefiles/nrrdreader.h"

#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <climits>
#include <cstdio>
#include <cstring>
#include <glm/geometric.hpp>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "configsettings/configmanager.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/gzipinflate.h"
#include "foundation/voxels/readers/shared/samplespool.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Name of the setting that DataFileAllowed looks up; OpenDataFile also quotes it in its refusal,
// so the user learns which setting to change.
constexpr const char* kAnyFolderSetting = "nrrdDataFileAnyFolder";
constexpr int kRaw = 1, kGzip = 4;

// Signed and unsigned types of one width share a dataType, so isSigned is the only record that
// ReadBlock has to shift the samples.
struct TypeInfo {
  ProjectIO::DataType dataType;
  bool isSigned;
};

// The type names ParseLine accepts, matched exactly, case included. A name that is not a key here,
// such as a 64-bit integer type, gets the file refused. The map is built once, on the first call.
const std::map<std::string, TypeInfo>& Types() {
  static const std::map<std::string, TypeInfo> kTypes = [] {
    std::map<std::string, TypeInfo> types;
    const auto add = [&](std::initializer_list<const char*> names, TypeInfo info) {
      for (const char* name : names) types[name] = info;
    };
    add({"signed char", "int8", "int8_t"}, {ProjectIO::UINT8, true});
    add({"uchar", "unsigned char", "uint8", "uint8_t"}, {ProjectIO::UINT8, false});
    add({"short", "short int", "signed short", "signed short int", "int16", "int16_t"},
        {ProjectIO::UINT16, true});
    add({"ushort", "unsigned short", "unsigned short int", "uint16", "uint16_t"},
        {ProjectIO::UINT16, false});
    add({"int", "signed int", "int32", "int32_t"}, {ProjectIO::UINT32, true});
    add({"uint", "unsigned int", "uint32", "uint32_t"}, {ProjectIO::UINT32, false});
    add({"float"}, {ProjectIO::FLOAT, false});
    add({"double"}, {ProjectIO::FLOAT, false});  // read as floats (NarrowDoubles)
    return types;
  }();
  return kTypes;
}

// Strips blanks and tabs at both ends: " gzip " gives "gzip". Text of nothing else gives "", which
// needs its own return because there is no first character to start from.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Keeps empty pieces, so n separators give n + 1 pieces, and empty text gives one empty piece.
// ParseHeader relies on this to count the colons in a line.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == separator) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

// Runs of white space count as one separator, so no piece is empty. A vector has to be written
// without blanks to stay one piece: "(1,0,0)" is one, "(1, 0, 0)" would be three.
std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  for (std::string piece; stream >> piece;) pieces.push_back(piece);
  return pieces;
}

// The whole text as a number; anything else (a number out of T's range
// too) throws std::invalid_argument naming the text, not the function that
// could not read it.
template <typename T>
T Number(const std::string& text) {
  size_t used = 0;
  T value{};
  try {
    if constexpr (std::is_same_v<T, int>) {
      value = std::stoi(text, &used);
    } else {
      value = std::stod(text, &used);
    }
  } catch (const std::logic_error&) {
    // Catches both invalid_argument and out_of_range, which derive from logic_error, and rethrows
    // with the text itself, since OpenFile puts the exception's message into its refusal.
    throw std::invalid_argument(text);
  }
  // stoi and stod stop quietly at the first character they cannot use: "1.5" read as an int gives
  // 1 with one character used out of three, and is rejected here.
  if (used != text.size()) throw std::invalid_argument(text);
  return value;
}

template <typename T>
std::vector<T> Numbers(const std::vector<std::string>& pieces) {
  std::vector<T> values;
  for (const std::string& piece : pieces) values.push_back(Number<T>(piece));
  return values;
}

// Anything that does not start as three numbers in parentheses, such as "none" for a colour axis,
// gives the zero vector. It still takes its place in the list, so the entries stay aligned with
// the axes.
glm::vec3 Direction(const std::string& piece) {
  glm::vec3 direction(0.0f);
  if (std::sscanf(piece.c_str(), "(%f,%f,%f)", &direction.x, &direction.y, &direction.z) != 3) {
    return glm::vec3(0.0f);
  }
  return direction;
}

// The text between the first two double quotes: for "mm" in quotes, open is 0 and close is 3, so
// two characters are taken from position 1. With fewer than two quotes the result is "".
std::string Quoted(const std::string& piece) {
  const size_t open = piece.find('"');
  const size_t close = open == std::string::npos ? open : piece.find('"', open + 1);
  return close == std::string::npos ? "" : piece.substr(open + 1, close - open - 1);
}

// Matches a field that may be spelled as one word or with a blank, such as "datafile" and "data
// file".
bool Is(const std::string& key, const char* name, const char* spaced) {
  return key == name || key == spaced;
}

}  // namespace

// Marks the reader empty after a failed open. DescribeVolume may already have set a size by then;
// with x back at 0, InsideVolume turns down every block and does so without logging. Returns false
// so that callers can return its result directly.
bool NRRDReader::Fail() {
  m_size.x = 0;
  return false;
}

// The steps depend on their order: the axis map needs the parsed sizes and kinds, the volume's
// description needs the axis map, and locating the samples needs the sizes and the data file.
// extraAxisIsTime settles what an ambiguous extra axis means: time when true, channels when false.
bool NRRDReader::OpenFile(const std::string& path, bool extraAxisIsTime) {
  m_time = extraAxisIsTime;
  m_dataFile = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!m_dataFile.Valid()) {
    Refuse("Failed to open NRRD file with path " + path);
    return Fail();
  }
  std::string magic;
  m_dataFile.ReadLine(magic);
  if (magic.rfind("NRRD", 0) != 0) {
    Refuse("the NRRD magic word is missing");
    return Fail();
  }
  std::vector<std::string> lines;
  for (std::string line;;) {
    m_dataFile.ReadLine(line);
    // The first empty line ends the header. The handle then stands just behind it, which is where
    // samples kept in the same file begin, so nothing may move it before the data is located.
    if (line.empty()) break;
    lines.push_back(line);
  }
  try {
    // Number throws on a malformed value anywhere in the header; the handler below turns that into
    // a refusal naming the offending text.
    if (!ParseHeader(lines)) return Fail();
    BuildAxisMap();
    if (!DescribeVolume()) return Fail();
  } catch (const std::exception& error) {
    Refuse(std::string("Invalid value in NRRD header: ") + error.what());
    return Fail();
  }
  if (!OpenDataFile(path)) return Fail();
  const bool located = m_header.encoding == kGzip ? Decompress() : LocateRawData();
  return located || Fail();
}

ProjectIO::SampleMapping NRRDReader::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_signed);
}

// Comment lines are passed over, and a line without exactly one colon is skipped with a warning
// instead of failing the open. False comes back only when ParseLine refuses a value.
bool NRRDReader::ParseHeader(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> pieces = SplitAt(line, ':');
    if (pieces.size() != 2) {
      Warn("Line had " + std::to_string(static_cast<int>(pieces.size()) - 1) +
           " colons in it. Skipping.");
      continue;
    }
    // A key-value line such as "name:=value" splits at its colon into "name" and "=value"; the
    // leading equals sign tells it from a field.
    if (!pieces[1].empty() && pieces[1][0] == '=') {
      Log(1, "Ignoring key-value line: \"%s:%s\"", pieces[0].c_str(), pieces[1].c_str());
      continue;
    }
    if (!ParseLine(pieces[0], Trim(pieces[1]))) return false;
  }
  return true;
}

// Stores one field in m_header or the sample type members. Unknown fields are ignored and return
// true; false means the value was refused, and a malformed number throws. The per-axis fields are
// checked against dimensionCount, so the "dimension" line has to come before them.
bool NRRDReader::ParseLine(const std::string& key, const std::string& value) {
  NRRDHeader& h = m_header;
  // Splits the value and demands one piece per axis; a wrong count is refused here, so callers
  // just return false.
  const auto counted = [&](const char* what) {
    const std::vector<std::string> pieces = SplitBlanks(value);
    if (static_cast<int>(pieces.size()) == h.dimensionCount) return std::make_pair(true, pieces);
    Refuse("Unexpected # of values in " + std::string(what) + " field: " +
           std::to_string(pieces.size()));
    return std::make_pair(false, pieces);
  };
  if (key == "dimension") {
    h.dimensionCount = Number<int>(value);
  } else if (key == "encoding") {
    if (value != "raw" && value != "gzip" && value != "gz") {
      return Refuse("the NRRD encoding " + value + " is not supported");
    }
    h.encoding = value == "raw" ? kRaw : kGzip;
  } else if (key == "endian") {
    // Any other value leaves the byte order as it was.
    if (value == "little" || value == "big") m_littleEndian = value == "little";
  } else if (key == "type") {
    const auto type = Types().find(value);
    if (type == Types().end()) {
      return Refuse(value + " NRRD samples are not supported");
    }
    h.type = value;
    m_dataType = type->second.dataType;
    m_signed = type->second.isSigned;
    // Doubles have FLOAT as their data type like floats, so this flag is what tells that the file
    // holds eight bytes per sample and that they must be narrowed.
    m_doubles = value == "double";
  } else if (key == "min" || key == "max") {
    (key == "min" ? h.min : h.max) = Number<double>(value);
  } else if (Is(key, "datafile", "data file")) {
    if (value == "LIST") return Refuse("a list of NRRD data files is not supported");
    // Entries are collected, not overwritten, so that OpenDataFile can see and refuse more than
    // one.
    h.datafiles.push_back(value);
  } else if (Is(key, "lineskip", "line skip")) {
    h.lineskip = Number<int>(value);
  } else if (Is(key, "byteskip", "byte skip")) {
    h.byteskip = Number<int>(value);
  } else if (Is(key, "sampleunits", "sample units")) {
    h.sampleUnits = value;
  } else if (key == "sizes") {
    const auto [ok, pieces] = counted("sizes");
    if (!ok) return false;
    h.sizes = Numbers<int>(pieces);
  } else if (key == "spacings") {
    const auto [ok, pieces] = counted("spacings");
    if (!ok) return false;
    h.spacings = Numbers<double>(pieces);
  } else if (key == "kinds") {
    const auto [ok, pieces] = counted("kinds");
    if (!ok) return false;
    h.kinds = pieces;
  } else if (key == "space directions") {
    const std::vector<std::string> pieces = SplitBlanks(value);
    if (static_cast<int>(pieces.size()) != h.dimensionCount) {
      // Unlike a wrong count of sizes, this does not stop the open: the directions stay unset and
      // only the voxel dimensions miss them.
      Warn("Unexpected # of vectors in " + key + " field: " + std::to_string(pieces.size()));
      return true;
    }
    for (const std::string& piece : pieces) h.spaceDirections.push_back(Direction(piece));
  } else if (key == "space units") {
    // One unit per axis of the space (three for "space: RAS"): a colour or
    // list axis of the volume has none.
    for (const std::string& piece : SplitBlanks(value)) h.spaceUnits.push_back(Quoted(piece));
  }
  return true;
}

// Fills m_axisOfRole, which maps a role to the index of its axis in the file, negative for a role
// no axis has. Axis 0 is the one that varies fastest. An axis left without a role is dealt with in
// DescribeVolume.
void NRRDReader::BuildAxisMap() {
  const int axes = static_cast<int>(m_header.sizes.size());
  // Kinds that do not name every axis say nothing reliable of any of them.
  if (m_header.kinds.size() != m_header.sizes.size()) {
    for (int axis = 0; axis < std::min(axes, 3); ++axis) m_axisOfRole[axis] = axis;
    if (axes == 4) m_axisOfRole[m_time ? Time : Channel] = 3;
    if (axes >= 5) {
      // Of the fourth and fifth axes the longer one is taken for time, the fourth on a tie. Sizes
      // 64 64 30 3 100 give 3 channels and 100 frames.
      const bool fourthIsTime = m_header.sizes[3] >= m_header.sizes[4];
      m_axisOfRole[Time] = fourthIsTime ? 3 : 4;
      m_axisOfRole[Channel] = fourthIsTime ? 4 : 3;
    }
    return;
  }
  int nextSpatial = X;
  int longestList = -1;
  for (int axis = 0; axis < axes; ++axis) {
    const std::string& kind = m_header.kinds[axis];
    if (kind == "domain" || kind == "space") {
      // Spatial axes take roles in file order, beginning with x. A further one after z goes on to
      // the next role in the enumeration, while one is left.
      if (nextSpatial < RoleCount) m_axisOfRole[nextSpatial++] = axis;
    } else if (kind == "time") {
      m_axisOfRole[Time] = axis;
    } else if (kind.find("color") != std::string::npos) {
      m_axisOfRole[Channel] = axis;
    } else if (kind == "list" || kind == "vector") {
      // With two list axes the longer, later one becomes time and the earlier one channels: lists
      // of 3 and then 100 samples give 3 channels and 100 frames. A single list axis follows the
      // caller's hint in m_time.
      if (longestList >= 0 && m_header.sizes[axis] > m_header.sizes[longestList]) {
        m_axisOfRole[Channel] = longestList;
        m_axisOfRole[Time] = axis;
      } else {
        m_axisOfRole[m_time ? Time : Channel] = axis;
      }
      if (longestList < 0 || m_header.sizes[axis] > m_header.sizes[longestList]) {
        longestList = axis;
      }
    }
  }
}

// A role without an axis counts as size 1, so a flat image has one plane and a volume without time
// has one frame, with no special cases for callers.
int NRRDReader::GetAxisSize(int role) const {
  const int axis = m_axisOfRole[role];
  return axis < 0 ? 1 : m_header.sizes[axis];
}

// Derives the public description from the header and refuses what could not be read in full. It
// needs m_axisOfRole and the sample type to be set.
bool NRRDReader::DescribeVolume() {
  const NRRDHeader& h = m_header;
  // The product is built with overflow checks before anything uses it. Each stride GetLayout
  // computes is the sample size times some leading sizes, so it cannot exceed this total and
  // cannot wrap either.
  uint64_t total = SampleBytes();
  for (int size : h.sizes) {
    if (size < 1 || __builtin_mul_overflow(total, static_cast<uint64_t>(size), &total)) {
      return Refuse("The NRRD sizes are not positive or too large");
    }
  }
  // A missing z is accepted and gives one plane; x and y are required.
  if (h.sizes.empty() || m_axisOfRole[X] < 0 || m_axisOfRole[Y] < 0) {
    return Refuse("The NRRD header names no x and y axis");
  }
  // Only the first sample along an axis without a role would be read.
  for (int axis = 0; axis < static_cast<int>(h.sizes.size()); ++axis) {
    const bool hasRole = std::find(std::begin(m_axisOfRole), std::end(m_axisOfRole), axis) != std::end(m_axisOfRole);
    if (h.sizes[axis] == 1 || hasRole) continue;
    const std::string kind = axis < static_cast<int>(h.kinds.size()) ? ", kind " + h.kinds[axis] : "";
    return Refuse("NRRD axis " + std::to_string(axis) + " (" + std::to_string(h.sizes[axis]) + " samples" + kind +
                  ") is none of x, y, z, channels and time: its samples would be left out");
  }
  m_size = glm::ivec3(GetAxisSize(X), GetAxisSize(Y), GetAxisSize(Z));
  m_channels = static_cast<ProjectIO::Channels>(GetAxisSize(Channel));
  m_frames = GetAxisSize(Time);
  // Until here m_time held the caller's hint for BuildAxisMap; from now on it says whether there
  // is more than one frame.
  m_time = m_frames > 1;
  // The measure of the axis that has the given role, or 1 when there is no such axis or no value
  // for it. Values of channel and time axes are not looked at, so a spacing of "nan" for a colour
  // axis does no harm.
  const auto perAxis = [&](int role, const auto& values, auto measure) {
    const int axis = m_axisOfRole[role];
    return axis < 0 || axis >= static_cast<int>(values.size())
               ? 1.0f
               : static_cast<float>(measure(values[axis]));
  };
  for (int role = X; role <= Z; ++role) {
    // Spacings win over space directions. A direction counts by its length: (3,4,0) gives a voxel
    // dimension of 5.
    if (!h.spacings.empty()) {
      m_voxelDimensions[role] = perAxis(role, h.spacings, [](double v) { return v; });
    } else if (!h.spaceDirections.empty()) {
      m_voxelDimensions[role] =
          perAxis(role, h.spaceDirections, [](const glm::vec3& v) { return glm::length(v); });
    }
  }
  if (!h.sampleUnits.empty()) {
    m_voxelUnit = h.sampleUnits;
  } else if (!h.spaceUnits.empty()) {
    m_voxelUnit = h.spaceUnits.front();
  }
  return true;
}

// An absolute path, or one with ".." anywhere in its text, counts as outside the header's folder
// and needs the setting. The test looks at the text alone, so a name such as "a..b" needs it too.
bool NRRDReader::DataFileAllowed(const std::string& entry) const {
  const bool elsewhere = entry.rfind('/', 0) == 0 || entry.find("..") != std::string::npos;
  if (!elsewhere || ConfigManager::GetBoolVariable(kAnyFolderSetting)) return true;
  return false;
}

// Replaces m_dataFile, so far the header's own file, when the header names a data file. Without an
// entry the handle is kept, still standing behind the header's empty line.
bool NRRDReader::OpenDataFile(const std::string& headerPath) {
  const std::vector<std::string>& entries = m_header.datafiles;
  if (entries.empty()) return true;
  if (entries.size() > 1) return Refuse("a list of NRRD data files is not supported");
  if (!DataFileAllowed(entries.front())) {
    return Refuse("The NRRD data file " + entries.front() +
                  " lies outside the header's folder; the setting " + kAnyFolderSetting +
                  " allows that");
  }
  const boost::filesystem::path header(headerPath);
  const boost::filesystem::path named = entries.front().rfind('/', 0) == 0
                                            ? boost::filesystem::path(entries.front())
                                            : header.parent_path() / entries.front();
  // Second choice when the named file cannot be opened, as after a rename of the pair: beside
  // scan.nhdr, scan.raw or scan.raw.gz is tried, depending on the encoding.
  const char* fallbackExtension = m_header.encoding == kRaw    ? ".raw"
                                  : m_header.encoding == kGzip ? ".raw.gz"
                                                               : "";
  for (const boost::filesystem::path& candidate :
       {named, boost::filesystem::path(header).replace_extension(fallbackExtension)}) {
    m_dataFile =
        NQ::FileSystem::OpenFile(candidate, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    if (m_dataFile.Valid()) return true;
  }
  m_dataFile = NQ::FileHandle();
  return Refuse("Missing Data File: " + entries.front());
}

// Bytes of one channel of one voxel as ReadBlock reads it. For doubles this is the size of a
// float, as they are narrowed before any block is read.
uint64_t NRRDReader::SampleBytes() const { return Raster::GetSampleSize(SingleChannelType()); }

// Bytes of samples as the source holds them, hence 8 per double. It is used to measure the source,
// while the strides use SampleBytes.
uint64_t NRRDReader::TotalBytes() const {
  uint64_t total = m_doubles ? sizeof(double) : SampleBytes();
  for (int size : m_header.sizes) total *= static_cast<uint64_t>(size);
  return total;
}

// Copies raw doubles from m_dataStart through a spool that turns them into floats. Working in
// pieces of 1 MiB keeps memory use independent of the volume's size: 2.5 MiB of doubles take two
// full reads and one of half a piece.
bool NRRDReader::NarrowDoubles() {
  SampleSpool spool(0, true, m_littleEndian);
  if (!spool.Open()) return Refuse(spool.GetError());
  constexpr size_t kPieceBytes = size_t(1) << 20;
  std::vector<uint8_t> piece(kPieceBytes);
  m_dataFile.Seek(m_dataStart);
  for (uint64_t done = 0; done < TotalBytes();) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, TotalBytes() - done));
    size_t got = 0;
    m_dataFile.Read(reinterpret_cast<char*>(piece.data()), wanted, &got);
    // The position is counted from the start of the file, so the refusal compares whole file
    // lengths.
    if (got < wanted) {
      return Refuse(TruncationOf(m_dataStart + done + got, ClaimedEnd(m_dataStart, TotalBytes()), DataFileName()));
    }
    if (!spool.Append(piece.data(), got)) return Refuse(spool.GetError());
    done += got;
  }
  return TakeSpooled(spool);
}

// Makes the spool's output the data file. The samples then start at its first byte, whatever
// header or skips came before them in the source.
bool NRRDReader::TakeSpooled(SampleSpool& spool) {
  m_dataFile = spool.Finish();
  if (!m_dataFile.Valid()) return Refuse(spool.GetError());
  m_dataStart = 0;
  // The narrowed floats are taken as little-endian whatever the header said, so ReadBlock must not
  // swap them again. Other spooled samples keep the header's byte order.
  if (m_doubles) m_littleEndian = true;
  return true;
}

// Stops at the end of the file, so a huge line count cannot keep the loop running.
void NRRDReader::SkipLines() {
  std::string line;
  for (int i = 0; i < m_header.lineskip && m_dataFile.Tell() < m_dataFile.GetSize(); ++i) {
    m_dataFile.ReadLine(line);
  }
}

std::string NRRDReader::DataFileName() const {
  return m_header.datafiles.empty() ? "the file" : "the data file " + m_header.datafiles.front();
}

// Finds m_dataStart in an uncompressed file and checks that all samples follow it. Lines are
// skipped first, and a positive byteskip counts from where they end.
bool NRRDReader::LocateRawData() {
  SkipLines();
  const uint64_t length = m_dataFile.GetSize();
  // A byteskip of -1 places the samples at the very end of the file: 600 bytes of samples in a
  // file of 1000 start at 400. The length is compared first because the unsigned subtraction would
  // wrap for a shorter file.
  if (m_header.byteskip == -1) {
    if (length < TotalBytes()) return Refuse(TruncationOf(length, TotalBytes(), DataFileName()));
    m_dataFile.Seek(length - TotalBytes());
  } else if (m_header.byteskip > 0) {
    m_dataFile.Seek(m_dataFile.Tell() + static_cast<size_t>(m_header.byteskip));
  }
  m_dataStart = m_dataFile.Tell();
  const std::string truncation =
      TruncationOf(length, ClaimedEnd(m_dataStart, TotalBytes()), DataFileName());
  if (!truncation.empty()) return Refuse(truncation);
  return !m_doubles || NarrowDoubles();
}

// Inflates the samples into a spool. Line skips apply to the compressed file, before the gzip
// stream; byteskip counts inflated bytes, which the spool is told to drop, so the amount to
// inflate is the samples plus the skip.
bool NRRDReader::Decompress() {
  SkipLines();
  const uint64_t skip = m_header.byteskip > 0 ? static_cast<uint64_t>(m_header.byteskip) : 0;
  const uint64_t bytes = ClaimedEnd(TotalBytes(), skip);
  SampleSpool spool(skip, m_doubles, m_littleEndian);
  if (!spool.Open()) return Refuse(spool.GetError());
  const std::atomic<bool> notCancelled{false};  // an open runs to its end
  const InflateResult result = InflateGzip(
      m_dataFile, bytes, [&](const uint8_t* data, size_t length) { return spool.Append(data, length); },
      notCancelled);
  const std::string stream = "the gzip stream of " + DataFileName();
  // The spool's error comes first, so that a failed write is reported as such and not as a fault
  // of the stream.
  if (!spool.GetError().empty()) return Refuse(spool.GetError());
  if (result.truncated && result.ended < bytes) {
    return Refuse(TruncationOf(result.ended, bytes, stream));
  }
  // All promised bytes arrived, but the stream has no proper end; it is refused all the same.
  if (result.truncated) {
    return Refuse(stream + " is truncated: it ends at byte " +
                  std::to_string(m_dataFile.GetSize()) + " before the stream's end");
  }
  if (!result.ok) {
    return Refuse(stream + " cannot be read: " + result.error);
  }
  return TakeSpooled(spool);
}

Raster::DataType NRRDReader::SingleChannelType() const {
  return ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
}

// The stride of a role is the byte distance between neighbours along its axis: the sample size
// times the sizes of all faster axes. Two-byte samples with sizes 3 256 256 40 and channels first
// give strides of 2 for channels, 6 for x, 1536 for y and 393216 for z.
NRRDReader::Layout NRRDReader::GetLayout() const {
  Layout layout;
  layout.sample = SampleBytes();
  for (int role = 0; role < RoleCount; ++role) {
    const int axis = m_axisOfRole[role];
    if (axis < 0) continue;
    layout.stride[role] = layout.sample;
    for (int k = 0; k < axis; ++k) layout.stride[role] *= static_cast<uint64_t>(m_header.sizes[k]);
  }
  return layout;
}

// File position of one sample, with voxel counted from the block's offset. In the layout of 3
// channels worked out in GetLayout, voxel (1,2,0) lies 6 + 3072 = 3078 bytes after m_dataStart.
// For a role without an axis the index is 0, so its term vanishes.
uint64_t NRRDReader::PositionOf(const Layout& layout, glm::ivec3 offset, glm::ivec3 voxel,
                                int channel, int frame) const {
  const glm::ivec3 at = offset + voxel;
  return m_dataStart + static_cast<uint64_t>(at.x) * layout.stride[X] +
         static_cast<uint64_t>(at.y) * layout.stride[Y] +
         static_cast<uint64_t>(at.z) * layout.stride[Z] +
         static_cast<uint64_t>(channel) * layout.stride[Channel] +
         static_cast<uint64_t>(frame) * layout.stride[Time];
}

bool NRRDReader::InsideVolume(glm::ivec3 offset, glm::ivec3 size, int frame) const {
  const glm::ivec3 end = offset + size;
  const bool inside = offset.x >= 0 && offset.y >= 0 && offset.z >= 0 && size.x > 0 && size.y > 0 &&
                      size.z > 0 && end.x <= m_size.x && end.y <= m_size.y && end.z <= m_size.z &&
                      frame >= 0 && frame < m_frames;
  // An empty reader, x size 0 after a failed open, stays silent here.
  if (!inside && m_size.x > 0) LOG_ERROR("NRRD block outside the volume requested");
  return inside;
}

Raster NRRDReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (!m_dataFile.Valid()) return Raster();
  // More than four channels have no raster type.
  if (!InsideVolume(offset, size, frame) || m_channels > 4) return Raster();
  const int channelAxis = m_axisOfRole[Channel], timeAxis = m_axisOfRole[Time];
  const int lastAxis = static_cast<int>(m_header.sizes.size()) - 1;
  const bool timeLast = timeAxis < 0 || timeAxis == lastAxis;
  Raster result;
  // Whole rows can be read when channels are interleaved or there is one; with separate channels,
  // each is read by rows and merged. Time on an earlier axis may split the rows, so those layouts
  // go through plane chunks when x, y and z are adjacent, and sample by sample otherwise.
  if ((m_channels == 1 || channelAxis == 0) && timeLast) {
    result = ReadInterleaved(offset, size, frame);
  } else if (timeLast) {
    result = ReadPlanar(offset, size, frame);
  } else if (m_axisOfRole[Y] == m_axisOfRole[X] + 1 && m_axisOfRole[Z] == m_axisOfRole[Y] + 1) {
    result = ReadByPlaneChunks(offset, size, frame);
  } else {
    result = ReadBySample(offset, size, frame);
  }
  // Byte order comes before the sign shift, because the shift works on sample values: a 16-bit -1
  // has to be a proper -1 before it becomes 32767.
  if (!m_littleEndian) result.FixBigEndian();
  if (m_signed) result.FixSigned();
  return result;
}

Raster NRRDReader::ReadInterleaved(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels);
  Raster raster = Raster::ConstructEmpty(type, size);
  if (!raster.Valid()) return Raster();
  const Layout layout = GetLayout();
  // Seek and Read act on the one shared handle, so another thread's seek between them would make
  // this one read the wrong row.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      m_dataFile.Seek(PositionOf(layout, offset, glm::ivec3(0, y, z), 0, frame));
      m_dataFile.Read(reinterpret_cast<char*>(raster.GetScanLinePtr(y, z)),
                      raster.GetScanLineSize());
    }
  }
  return raster;
}

// Reads each channel into a raster of its own, row by row, for files that store the channels
// apart, such as axes x, y, z, channel.
Raster NRRDReader::ReadPlanar(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Layout layout = GetLayout();
  std::vector<Raster> channels;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int c = 0; c < m_channels; ++c) {
    Raster raster = Raster::ConstructEmpty(SingleChannelType(), size);
    // When a raster could not be allocated, its reads are skipped, but it is still added, so the
    // list keeps one entry per channel.
    for (int z = 0; z < size.z && raster.Valid(); ++z) {
      for (int y = 0; y < size.y; ++y) {
        m_dataFile.Seek(PositionOf(layout, offset, glm::ivec3(0, y, z), c, frame));
        m_dataFile.Read(reinterpret_cast<char*>(raster.GetScanLinePtr(y, z)),
                        raster.GetScanLineSize());
      }
    }
    channels.push_back(std::move(raster));
  }
  return CombineChannels(std::move(channels));
}

// Reads everything up to the next z step in one go and picks the wanted samples out of it, which
// saves a seek per sample when time or channels vary faster than x.
Raster NRRDReader::ReadByPlaneChunks(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Layout layout = GetLayout();
  const int zAxis = m_axisOfRole[Z];
  // Channel and time steps of axes before z lie inside a chunk; those after
  // it choose the chunk.
  const auto inChunk = [&](int role) {
    return m_axisOfRole[role] >= 0 && m_axisOfRole[role] < zAxis;
  };
  const uint64_t chunkBytes = zAxis < 0 ? TotalBytes() : layout.stride[Z];
  std::vector<uint8_t> chunk(chunkBytes);
  std::vector<Raster> channels;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int c = 0; c < m_channels; ++c) {
    Raster raster = Raster::ConstructEmpty(SingleChannelType(), size);
    const uint64_t voxelBytes = layout.sample;
    for (int z = 0; z < size.z && raster.Valid(); ++z) {
      // Where the wanted channel and frame begin inside a chunk. With two-byte samples and axes
      // time 10, x 64, y 64, z, frame 3 begins at byte 6, x steps by 20, and voxel (1,0) is at 26
      // in a chunk of 81920 bytes.
      const uint64_t inside = (inChunk(Channel) ? c * layout.stride[Channel] : 0) +
                              (inChunk(Time) ? frame * layout.stride[Time] : 0);
      // PositionOf already includes the channel and frame steps, so taking off inside moves back
      // to the start of the chunk.
      const uint64_t start =
          PositionOf(layout, glm::ivec3(0), glm::ivec3(0, 0, offset.z + z), c, frame) - inside;
      // The buffer is reused for every plane; cleared, it shows zeros after a short read instead
      // of the previous plane's samples.
      std::fill(chunk.begin(), chunk.end(), 0);
      m_dataFile.Seek(start);
      m_dataFile.Read(reinterpret_cast<char*>(chunk.data()), chunk.size());
      for (int y = 0; y < size.y; ++y) {
        uint8_t* row = raster.GetScanLinePtr(y, z);
        for (int x = 0; x < size.x; ++x) {
          const uint64_t at = inside + static_cast<uint64_t>(offset.x + x) * layout.stride[X] +
                              static_cast<uint64_t>(offset.y + y) * layout.stride[Y];
          if (at + voxelBytes <= chunk.size()) {
            std::copy_n(chunk.data() + at, voxelBytes, row + x * voxelBytes);
          }
        }
      }
    }
    channels.push_back(std::move(raster));
  }
  return CombineChannels(std::move(channels));
}

// Works for any axis order, since PositionOf uses every stride, at the price of a seek and a read
// per sample. It serves layouts such as x, time, y, z.
Raster NRRDReader::ReadBySample(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Layout layout = GetLayout();
  std::vector<Raster> channels;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int c = 0; c < m_channels; ++c) {
    Raster raster = Raster::ConstructEmpty(SingleChannelType(), size);
    for (int z = 0; z < size.z && raster.Valid(); ++z) {
      for (int y = 0; y < size.y; ++y) {
        uint8_t* row = raster.GetScanLinePtr(y, z);
        for (int x = 0; x < size.x; ++x) {
          m_dataFile.Seek(PositionOf(layout, offset, glm::ivec3(x, y, z), c, frame));
          m_dataFile.Read(reinterpret_cast<char*>(row + x * layout.sample), layout.sample);
        }
      }
    }
    channels.push_back(std::move(raster));
  }
  return CombineChannels(std::move(channels));
}

// Merges one raster per channel, in channel order. ReadBlock has already turned away more than
// four channels.
Raster NRRDReader::CombineChannels(std::vector<Raster> channels) const {
  switch (channels.size()) {
    case 1: return std::move(channels[0]);
    case 2: return Raster::Combine(channels[0], channels[1]);
    case 3: return Raster::Combine(channels[0], channels[1], channels[2]);
    case 4: return Raster::Combine(channels[0], channels[1], channels[2], channels[3]);
    default: return Raster();
  }
}
