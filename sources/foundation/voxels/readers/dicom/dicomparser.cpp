/*
 * Walks a DICOM file's elements and records what describes its image. Walk opens the file;
 * WalkFile settles the encoding from the meta group or the first bytes, then runs WalkDataSet up
 * to the pixel data, DescribesImage on the sizes and LocatePixelData on the bytes. The methods
 * share one stream position, so each must leave it where the next begins, and m_implicit and
 * m_bigEndian must be set before a data set header is read. Failures travel up as false, while
 * m_refusal keeps the first cause.
 */
#include "foundation/voxels/readers/dicom/dicomparser.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/voxels/readers/dicom/dicombytestream.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Stands in the length field of an element that ends at a delimiter. It has to be tested for
// before a length is used as a byte count.
constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr uint32_t kParserItem = 0xFFFEE000u;
constexpr uint32_t kItemDelimiter = 0xFFFEE00Du;
constexpr uint32_t kParserSequenceDelimiter = 0xFFFEE0DDu;
constexpr uint32_t kPixelData = 0x7FE00010u;
constexpr uint32_t kGridFrameOffsetVector = 0x3004000Cu;
// Far deeper than any real file nests; it bounds the recursion a crafted
// one could ask for.
constexpr int kMaxNesting = 64;

// Types whose explicit header has two reserved bytes and a 32-bit length
// (the standard's later ones included, so files of newer writers walk).
bool HasLongLength(const char code[2]) {
  static const std::set<std::string> kLong = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                              "SV", "UC", "UN", "UR", "UT", "UV"};
  return kLong.count(std::string(code, 2)) != 0;
}

// Whether two bytes are the letters of a value type: after the tag of an
// explicit-VR element they are, while those of an implicit-VR element
// start its length.
bool IsTypeCode(const char code[2]) {
  const auto same = [code](const char* known) { return std::memcmp(known, code, 2) == 0; };
  return HasLongLength(code) || std::any_of(std::begin(kDICOMTypeCodes), std::end(kDICOMTypeCodes), same);
}

// A type's index in kDICOMTypeCodes is its enum value, so the table and DICOM_eType must keep the
// same order. Codes not among these 27 count as DICOM_UN.
DICOM_eType TypeOfCode(const char code[2]) {
  for (int i = 0; i < 27; ++i) {
    if (std::memcmp(kDICOMTypeCodes[i], code, 2) == 0) return static_cast<DICOM_eType>(i);
  }
  return DICOM_UN;
}

// What a transfer syntax UID says about the bytes. `encapsulated` means the pixel data come as
// items up to a delimiter; `j2k` selects the start marker FindCodeStream looks for, and `rle`
// skips that search.
struct TransferSyntax {
  const char* uid;
  bool implicitVR, bigEndian, encapsulated, j2k;
  bool rle = false;
};

// The encapsulated entries are all explicit VR little endian, which is why CheckItems can read
// item headers as little endian without asking.
constexpr TransferSyntax kTransferSyntaxes[] = {
    {"1.2.840.10008.1.2", true, false, false, false},
    {"1.2.840.10008.1.2.1", false, false, false, false},
    {"1.2.840.10008.1.2.2", false, true, false, false},
    {"1.2.840.10008.1.2.4.50", false, false, true, false},
    {"1.2.840.10008.1.2.4.51", false, false, true, false},
    {"1.2.840.10008.1.2.4.55", false, false, true, false},
    {"1.2.840.10008.1.2.4.57", false, false, true, false},
    {"1.2.840.10008.1.2.4.58", false, false, true, false},
    {"1.2.840.10008.1.2.4.70", false, false, true, false},
    {"1.2.840.10008.1.2.4.80", false, false, true, false},
    {"1.2.840.10008.1.2.4.81", false, false, true, false},
    {"1.2.840.10008.1.2.4.90", false, false, true, true},
    {"1.2.840.10008.1.2.4.91", false, false, true, true},
    {"1.2.840.10008.1.2.5", false, false, true, false, true},
};

// Transfer syntaxes of a known kind that the reader does not decode, by the
// name of what is not supported.
struct UnsupportedSyntax {
  const char* uid;
  const char* refusal;
};

constexpr UnsupportedSyntax kUnsupportedSyntaxes[] = {
    {"1.2.840.10008.1.2.1.99", "the Deflated transfer syntax is not supported"},
};

std::string RefusalOfSyntax(const std::string& uid) {
  for (const UnsupportedSyntax& syntax : kUnsupportedSyntaxes) {
    if (uid == syntax.uid) return syntax.refusal;
  }
  return "the transfer syntax " + uid + " is not supported";
}

// Splits a backslash-separated value into at most `count` numbers: "0.5\0.25" gives 0.5 and 0.25.
// Without a further backslash, find returns npos, min turns that into the end of the text, and the
// next start lies beyond it, which ends the loop. An empty value still gives one 0, and so does an
// empty part between two backslashes.
std::vector<float> Floats(const std::string& value, size_t count) {
  std::vector<float> result;
  size_t start = 0;
  while (result.size() < count && start <= value.size()) {
    const size_t end = std::min(value.find('\\', start), value.size());
    result.push_back(static_cast<float>(std::atof(value.substr(start, end - start).c_str())));
    start = end + 1;
  }
  return result;
}

}  // namespace

bool DICOMParser::Walk(const std::string& path, DICOMFileInfo& info) {
  info = DICOMFileInfo(path);
  const auto file = NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kRead);
  if (!file) {
    info.m_refusal = "the file cannot be opened";
    Log(0, "Can not open DICOM file %s", path.c_str());
    return false;
  }
  DICOMByteStream stream(*file);
  return DICOMParser(stream, info).WalkFile();
}

// Every walk of a file meets its damage again: the log line is a detail
// for the reader's one refusal, which the cause is kept for.
bool DICOMParser::Fail(const char* what) {
  // RunsPastEnd or ReadHeaderElemStart may have kept a truncation just before; that more exact
  // cause stays, and this one only reaches the log.
  if (m_info.m_refusal.empty()) m_info.m_refusal = std::string("the file is damaged: ") + what;
  Log(0, "DICOM file %s: %s (offset %llu)", m_info.m_strFileName.c_str(), what,
      static_cast<unsigned long long>(m_stream.Position()));
  return false;
}

bool DICOMParser::WalkFile() {
  char marker[4] = {};
  if (m_stream.Seek(128) && m_stream.Read(marker, 4) && std::memcmp(marker, "DICM", 4) == 0) {
    if (!ReadMetaGroup()) return false;
    m_metaGroup = true;
    if (m_info.m_transferSyntax.empty()) {
      Log(0, "DICOM file %s: its meta group names no transfer syntax; the data set is read as little endian",
          m_info.m_strFileName.c_str());
    }
    // Needs the position ReadMetaGroup leaves, at the first header of the data set, and corrects
    // the VR the transfer syntax has just set.
    FollowDataSetVR();
  } else if (!DetectRawEncoding()) {
    return false;
  }
  Element pixelData;
  // The order matters: LocatePixelData works out frame sizes and divides by the frame count, so
  // DescribesImage has to rule out zeros first.
  if (!WalkDataSet(pixelData) || !DescribesImage() || !LocatePixelData(pixelData)) return false;
  return m_info.m_ivSize.x > 0 && m_info.m_ivSize.y > 0 && m_info.m_ivSize.z > 0;
}

bool DICOMParser::PeekElementStart(unsigned char start[6]) {
  const uint64_t position = m_stream.Position();
  return m_stream.Read(start, 6) && m_stream.Seek(position);
}

bool DICOMParser::DetectRawEncoding() {
  unsigned char start[6] = {};
  const bool read = m_stream.Seek(0) && PeekElementStart(start);
  // Bytes 4 and 5 follow the tag. 08 00 05 00 43 53 carries the letters "CS" and is explicit VR;
  // 08 00 05 00 0A 00 carries the start of the length 10 and is implicit.
  const bool explicitVR = read && IsTypeCode(reinterpret_cast<const char*>(start + 4));
  if (read && start[0] == 0x08 && start[1] == 0x00) {
    m_implicit = !explicitVR;
    return true;
  }
  // Big endian has no implicit VR.
  if (read && start[0] == 0x00 && start[1] == 0x08 && explicitVR) {
    m_bigEndian = m_info.m_bIsBigEndian = true;
    return true;
  }
  // A file shorter than the preamble and marker may be one cut short.
  if (m_stream.Size() < 132) KeepTruncation(132);
  return Fail("neither the DICM marker nor a group 0008 element starts the file");
}

void DICOMParser::FollowDataSetVR() {
  unsigned char start[6] = {};
  // Big endian has no implicit VR.
  if (m_bigEndian || !PeekElementStart(start)) return;
  const bool implicitVR = !IsTypeCode(reinterpret_cast<const char*>(start + 4));
  if (implicitVR != m_implicit) {
    Log(0, "DICOM file %s: its data set is in %s VR, unlike its transfer syntax", m_info.m_strFileName.c_str(),
        implicitVR ? "implicit" : "explicit");
  }
  m_implicit = implicitVR;
}

bool DICOMParser::ReadMetaGroup() {
  // The data set starts where the first element of another group does,
  // whatever the group length says, so a missing or wrong length does not
  // lose the data set.
  for (;;) {
    Element header;
    if (!ReadHeaderElemStart(header, false, false)) return Fail("the file ends in its meta group");
    // This header already belongs to the data set and was read with the meta group's encoding.
    // Going back to its start lets it be read again with the encoding of the data set.
    if (header.group != 0x0002) return m_stream.Seek(header.offset);
    if (header.element == 0x0000 && header.length != 4) {
      return Fail("the meta group length is not 4 bytes long");
    }
    if (header.length == kUndefinedLength) return Fail("a meta element has no length");
    std::string value;
    if (!ReadSizedElement(value, header.length)) return Fail("a meta element runs past the end");
    if (header.element == 0x0010 && !SetTransferSyntax(value)) return false;
  }
}

// Padding to an even length leaves a null or blank at the end of a UID, which would defeat the
// exact comparison below. A match sets all encoding flags together; an unknown UID sets none and
// stops the walk with its own refusal.
bool DICOMParser::SetTransferSyntax(std::string uid) {
  while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
  for (const TransferSyntax& syntax : kTransferSyntaxes) {
    if (uid != syntax.uid) continue;
    m_implicit = syntax.implicitVR;
    m_bigEndian = m_info.m_bIsBigEndian = syntax.bigEndian;
    m_info.m_bIsJPEGEncoded = syntax.encapsulated;
    m_info.m_isJ2K = syntax.j2k;
    m_info.m_isRLE = syntax.rle;
    m_info.m_transferSyntax = uid;
    return true;
  }
  m_info.m_refusal = RefusalOfSyntax(uid);
  Log(0, "DICOM file %s uses the transfer syntax %s, which is not read here",
      m_info.m_strFileName.c_str(), uid.c_str());
  return false;
}

bool DICOMParser::ReadHeaderElemStart(Element& header, bool implicitVR, bool bigEndian) {
  // The offset is taken before anything is read: it serves to go back to this header and to tell
  // where a header cut short would have ended.
  header.offset = m_stream.Position();
  uint32_t size = 8;
  if (ReadHeaderFields(header, implicitVR, bigEndian, size)) return true;
  // Only the end of the file stops a header read: the file is cut inside
  // the header, or where a sequence or the items walked promise another.
  KeepTruncation(ClaimedEnd(header.offset, size));
  return false;
}

bool DICOMParser::ReadHeaderFields(Element& header, bool implicitVR, bool bigEndian,
                                   uint32_t& size) {
  // Group and element are read as little endian first, because only the group tells whether the
  // element belongs to the meta group. For a big endian data set they are swapped afterwards: the
  // bytes 00 28 arrive as 0x2800 and become 0x0028.
  if (!m_stream.ReadU16(header.group) || !m_stream.ReadU16(header.element)) return false;
  if (header.group == 0x0002) {
    // The meta group is explicit VR little endian in every file.
    implicitVR = bigEndian = false;
  } else if (bigEndian) {
    header.group = static_cast<uint16_t>(header.group << 8 | header.group >> 8);
    header.element = static_cast<uint16_t>(header.element << 8 | header.element >> 8);
  }
  // Items and delimiters carry no type letters even in explicit VR; their 32-bit length follows
  // the tag directly.
  if (implicitVR || header.group == 0xFFFE) {
    header.vr = DICOM_Implicit;
    return m_stream.ReadU32(header.length, bigEndian);
  }
  char code[2];
  if (!m_stream.Read(code, 2)) return false;
  header.vr = TypeOfCode(code);
  if (HasLongLength(code)) {
    size = 12;
    uint16_t reserved = 0;
    return m_stream.ReadU16(reserved) && m_stream.ReadU32(header.length, bigEndian);
  }
  // A 16-bit length ends at 0xFFFF, so an element read this way never equals kUndefinedLength.
  uint16_t length = 0;
  if (!m_stream.ReadU16(length, bigEndian)) return false;
  header.length = length;
  return true;
}

// Stores or skips elements until the pixel data header has been read. On success the stream stands
// at the first byte after that header, which LocatePixelData relies on.
bool DICOMParser::WalkDataSet(Element& pixelData) {
  for (;;) {
    // A data set may end after any element: plans, structure sets, reports
    // and waveforms hold no image, whatever the transfer syntax. One whose
    // rows or columns describe an image promises at least the header of
    // its pixel data, and the bytes of uncompressed ones.
    if (m_stream.Position() == m_stream.Size()) {
      if (m_info.m_ivSize.x <= 0 && m_info.m_ivSize.y <= 0) return RefuseNoImage();
      KeepTruncation(ClaimedEnd(m_stream.Size() + (m_implicit ? 8 : 12),
                                m_info.m_bIsJPEGEncoded ? 0 : m_info.ExpectedDataSize()));
      return Fail("the data set ends before its pixel data");
    }
    if (!ReadHeaderElemStart(pixelData, m_implicit, m_bigEndian)) {
      return Fail("the file ends inside an element header");
    }
    if (pixelData.Tag() == kPixelData) return true;
    if (!ReadOrSkipElement(pixelData)) return Fail("an element runs past the end of the file");
  }
}

bool DICOMParser::RefuseNoImage() {
  // The value is stored with its padding, so it is trimmed for the message: "CT " is reported as
  // "modality CT".
  std::string modality = m_info.m_strModality;
  while (!modality.empty() && (modality.back() == ' ' || modality.back() == '\0')) modality.pop_back();
  KeepRefusal("holds no image (no Pixel Data element" + (modality.empty() ? std::string() : "; modality " + modality) +
              ")");
  Log(0, "DICOM file %s holds no image", m_info.m_strFileName.c_str());
  return false;
}

bool DICOMParser::ReadOrSkipElement(const Element& header) {
  if (header.length == kUndefinedLength) {
    // An undefined-length UN holds implicit VR little endian elements.
    const bool unknown = header.vr == DICOM_UN;
    // Whatever lies inside is skipped and does not reach Store, so a tag repeated in a nested item
    // cannot replace the image's own value.
    return ParseUndefLengthSequence(m_implicit || unknown, m_bigEndian && !unknown, 0);
  }
  // Only these groups are loaded into memory; other values are passed over by their length. Kept
  // groups still hold tags the record has no use for, and Store ignores those.
  const bool kept = header.group == 0x0008 || header.group == 0x0018 || header.group == 0x0020 ||
                    header.group == 0x0028 || header.Tag() == kGridFrameOffsetVector;
  if (!kept || header.vr == DICOM_SQ) return SkipUnusedElement(header.length);
  std::string value;
  if (!ReadSizedElement(value, header.length)) return false;
  Store(header, value);
  return true;
}

int DICOMParser::GetUInt(const Element& header, const std::string& value) const {
  DICOM_eType vr = header.vr;
  if (vr == DICOM_Implicit) {
    // An implicit data set names no types: those of the standard's
    // dictionary for the integers kept.
    vr = header.group == 0x0028 && header.element != 0x0008 ? DICOM_US : DICOM_IS;
  }
  // Starts as zeros, so a value shorter than its type reads as if zeros followed, and an empty one
  // gives 0.
  unsigned char bytes[4] = {};
  std::memcpy(bytes, value.data(), std::min<size_t>(value.size(), 4));
  // Turns the value into little endian for the reads below. Big endian 02 00 becomes 00 02, and 0
  // | 2 << 8 gives 512.
  if (m_bigEndian) std::reverse(bytes, bytes + (vr == DICOM_UL ? 4 : 2));
  switch (vr) {
    case DICOM_IS:
      return std::atoi(value.c_str());
    case DICOM_UL:
      // Capped at the largest int, as a greater value would turn negative in the cast.
      return static_cast<int>(std::min<uint32_t>(LittleEndian::Load<uint32_t>(bytes), 0x7FFFFFFF));
    case DICOM_US:
      return bytes[0] | bytes[1] << 8;
    default:
      return 0;
  }
}

void DICOMParser::Store(const Element& header, const std::string& value) {
  // Meant for the decimal text attributes below. atof stops at the first backslash, so a window
  // centre of "40\80" gives 40, the first of its alternatives.
  const float number = static_cast<float>(std::atof(value.c_str()));
  switch (header.Tag()) {
    case 0x00280103:
      m_info.m_bSigned = GetUInt(header, value) == 1;
      break;
    case 0x00281052:
      m_info.m_fBias = number;
      break;
    case 0x00281053:
      m_info.m_fScale = number;
      break;
    case 0x00281051:
      m_info.m_fWindowWidth = number;
      break;
    case 0x00281050:
      m_info.m_fWindowCenter = number;
      break;
    case 0x00201041:
      m_info.m_fSliceLocation = number;
      break;
    case 0x00280002:
      m_info.m_iComponentCount = GetUInt(header, value);
      break;
    case 0x00200011:
      m_info.m_iSeries = GetUInt(header, value);
      break;
    case 0x00200032: {
      // At most three numbers come back, which keeps the index in range; a shorter value leaves
      // the remaining coordinates at their defaults.
      const std::vector<float> position = Floats(value, 3);
      for (size_t i = 0; i < position.size(); ++i) m_info.m_fvPatientPosition[i] = position[i];
      break;
    }
    case 0x00200037: {
      const std::vector<float> orientation = Floats(value, 6);
      for (size_t i = 0; i < orientation.size(); ++i) {
        // Six numbers form two direction vectors of three: number 4, counted from 0, goes to
        // [1][1].
        m_info.m_fvPatientOrientation[i / 3][i % 3] = orientation[i];
      }
      break;
    }
    case 0x00280011:
      m_info.m_ivSize.x = GetUInt(header, value);
      break;
    case 0x00280010:
      m_info.m_ivSize.y = GetUInt(header, value);
      break;
    case 0x00280008:
      StoreFrameCount(header, value);
      break;
    case 0x00280030: {
      const std::vector<float> spacing = Floats(value, 2);
      for (size_t i = 0; i < spacing.size(); ++i) m_info.m_fvfAspect[i] = spacing[i];
      break;
    }
    case 0x00180050:
      m_info.m_fvfAspect.z = number;
      break;
    case 0x00180088:
      m_info.m_fsliceSpacing = number;
      break;
    case kGridFrameOffsetVector:
      StoreFrameSpacing(value);
      break;
    case 0x00280100:
      m_info.m_iAllocated = GetUInt(header, value);
      break;
    case 0x00280101:
      m_info.m_iStored = GetUInt(header, value);
      break;
    case 0x00280006:
      m_info.m_iPlanarConfig = GetUInt(header, value);
      break;
    case 0x00280004:
      // Trailing blanks and nulls must go, since LocatePixelData compares the end of this name.
      // The explicit length 2 keeps the null in the set of characters, and for an all-blank value
      // npos + 1 is 0, which leaves an empty name.
      m_info.m_photometric = value.substr(0, value.find_last_not_of(std::string(" \0", 2)) + 1);
      break;
    case 0x00080022:
      m_info.m_strAcquDate = value;
      break;
    case 0x00080032:
      m_info.m_strAcquTime = value;
      break;
    case 0x00080060:
      m_info.m_strModality = value;
      break;
    case 0x00081030:
      m_info.m_strDesc = value;
      break;
    case 0x00200010:
      m_info.m_strStudyID = value;
      break;
    case 0x0008103E:
      m_info.m_strSeriesDesc = value;
      break;
    case 0x00200013:
      m_info.m_iImageIndex = GetUInt(header, value);
      // Tells an image number of 0 in the file from no number at all.
      m_info.m_hasImageIndex = true;
      break;
    default:
      break;
  }
}

// A dose grid's frames lie at these offsets along the normal; evenly
// spaced, their step is the slice spacing.
void DICOMParser::StoreFrameSpacing(const std::string& value) {
  const std::vector<float> offsets = Floats(value, std::numeric_limits<size_t>::max());
  if (offsets.size() < 2) return;
  // The mean step over all gaps: "0\3\6\9" gives (9 - 0) / 3 = 3. Each gap may then differ from it
  // by at most 1%, here 0.03, so "0\3\6\10" with its mean of 3.33 is refused at the first gap.
  const float step = (offsets.back() - offsets.front()) / static_cast<float>(offsets.size() - 1);
  if (!std::isfinite(step) || step == 0.0f) return;
  for (size_t i = 1; i < offsets.size(); ++i) {
    if (std::abs(offsets[i] - offsets[i - 1] - step) > 0.01f * std::abs(step)) {
      Log(1, "DICOM file %s: its frames are not evenly spaced (Grid Frame Offset Vector); their spacing is unknown",
          m_info.m_strFileName.c_str());
      return;
    }
  }
  // Offsets may also run downwards: "0\-3\-6" has a step of -3 and a spacing of 3.
  m_info.m_frameSpacing = std::abs(step);
}

void DICOMParser::StoreFrameCount(const Element& header, const std::string& value) {
  // A count stored under a binary type has no text to check, so its bytes are read as a number.
  if (header.vr != DICOM_IS && header.vr != DICOM_Implicit) {
    m_info.m_ivSize.z = GetUInt(header, value);
    return;
  }
  const std::string blanks(" \0", 2);
  const size_t first = value.find_first_not_of(blanks);
  const std::string text =
      first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(blanks) + 1 - first);
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  int64_t frames = 0;
  const auto [stop, error] = std::from_chars(begin, end, frames);
  const char* problem = nullptr;
  // Requiring `stop` to reach the end rejects "1A", where parsing stops after the 1. A lone "+"
  // leaves nothing to parse, so `stop` equals `end` there and only the error code tells.
  if (text.empty() || stop != end || error == std::errc::invalid_argument) {
    problem = "is not a whole number";
  } else if (error == std::errc::result_out_of_range || frames > INT32_MAX) {
    problem = "is too large";
  } else if (frames < 0) {
    problem = "is negative";
  }
  // With 0 frames the walk goes on, but DescribesImage ends it at the pixel data. The refusal kept
  // below was there first and is the one reported.
  m_info.m_ivSize.z = problem ? 0 : static_cast<int>(frames);
  if (!problem) return;
  KeepRefusal("Number of Frames \"" + text + "\" " + problem);
  Log(0, "DICOM file %s: Number of Frames \"%s\" %s", m_info.m_strFileName.c_str(), text.c_str(), problem);
}

void DICOMParser::KeepRefusal(const std::string& cause) {
  if (m_info.m_refusal.empty()) m_info.m_refusal = cause;
}

bool DICOMParser::ReadSizedElement(std::string& value, uint32_t length) {
  // Checked before the resize: a damaged length could otherwise ask for almost 4 GB before the
  // read fails.
  if (RunsPastEnd(length)) return false;
  value.resize(length);
  return m_stream.Read(value.data(), length);
}

bool DICOMParser::SkipUnusedElement(uint32_t length) {
  return !RunsPastEnd(length) && m_stream.Skip(length);
}

bool DICOMParser::RunsPastEnd(uint64_t length) {
  // Compares with the bytes left instead of adding to the position, so no sum can overflow. This
  // relies on the position never lying beyond the file's size.
  if (length <= m_stream.Size() - m_stream.Position()) return false;
  KeepTruncation(ClaimedEnd(m_stream.Position(), length));
  return true;
}

void DICOMParser::KeepTruncation(uint64_t end) {
  if (m_info.m_refusal.empty()) m_info.m_refusal = TruncationOf(m_stream.Size(), end);
}

// Shares the recursion with SkipUndefLengthItem: this method walks items, that one walks the
// elements inside an item and comes back here for each nested sequence. The first call has depth
// 0, so depth 64 is still walked and 65 is refused.
bool DICOMParser::ParseUndefLengthSequence(bool implicitVR, bool bigEndian, int depth) {
  if (depth > kMaxNesting) return false;
  for (;;) {
    Element item;
    // Read as implicit whatever the data set's VR, since only items and the delimiter may appear
    // here and neither has a type.
    if (!ReadHeaderElemStart(item, true, bigEndian)) return false;
    if (item.Tag() == kParserSequenceDelimiter) return true;
    if (item.Tag() != kParserItem) return false;
    // An item of known length is jumped over in one step, whatever it nests; only one of undefined
    // length must be walked element by element to find its end.
    const bool skipped = item.length == kUndefinedLength
                             ? SkipUndefLengthItem(implicitVR, bigEndian, depth)
                             : SkipUnusedElement(item.length);
    if (!skipped) return false;
  }
}

bool DICOMParser::SkipUndefLengthItem(bool implicitVR, bool bigEndian, int depth) {
  for (;;) {
    Element header;
    if (!ReadHeaderElemStart(header, implicitVR, bigEndian)) return false;
    if (header.Tag() == kItemDelimiter) return true;
    if (header.length == kUndefinedLength) {
      // Once inside an undefined-length UN, everything below it is implicit little endian too, as
      // the changed flags are passed on down.
      const bool unknown = header.vr == DICOM_UN;
      if (!ParseUndefLengthSequence(implicitVR || unknown, bigEndian && !unknown, depth + 1)) {
        return false;
      }
    } else if (!SkipUnusedElement(header.length)) {
      return false;
    }
  }
}

bool DICOMParser::DescribesImage() {
  const std::pair<const char*, int> attributes[] = {{"Rows", m_info.m_ivSize.y},
                                                    {"Columns", m_info.m_ivSize.x},
                                                    {"Bits Allocated", m_info.m_iAllocated},
                                                    {"Number of Frames", m_info.m_ivSize.z}};
  std::vector<std::string> lacking;
  for (const auto& [name, value] : attributes) {
    if (value <= 0) lacking.push_back(name);
  }
  if (lacking.empty()) return true;
  std::string list = lacking.front();
  // Joins the names as a sentence does: two give "Rows and Columns", three give "Rows, Columns and
  // Bits Allocated".
  for (size_t i = 1; i < lacking.size(); ++i) list += (i + 1 < lacking.size() ? ", " : " and ") + lacking[i];
  KeepRefusal("the image description lacks " + list + " (missing or 0)");
  Log(0, "DICOM file %s: the image description lacks %s", m_info.m_strFileName.c_str(), list.c_str());
  return false;
}

bool DICOMParser::HoldsUncountedFrames(uint64_t length, uint64_t expected) {
  // Needs a frame count above 0, and `length` must be at least `expected`, or the unsigned
  // difference below would wrap. LocatePixelData is called after DescribesImage and compares the
  // two lengths first.
  const uint64_t frameBytes = expected / static_cast<uint64_t>(m_info.m_ivSize.z);
  // One byte pads an odd length to an even one: it is no frame, even of a
  // one-pixel 8-bit image.
  constexpr uint64_t kPadBytes = 1;
  // With one frame of 524288 bytes expected, 1572864 bytes leave 1048576 over, at least a frame,
  // and are refused as 3 frames. For a one-pixel 8-bit image 2 bytes leave 1 over, which is below
  // the minimum of 2 and passes as padding. A frame size of 0 returns early, as the message
  // divides by it.
  if (frameBytes == 0 || length - expected < std::max(frameBytes, kPadBytes + 1)) return false;
  KeepRefusal("the pixel data hold " + std::to_string(length / frameBytes) + " frames (" + std::to_string(length) +
              " bytes) where the header describes " + std::to_string(m_info.m_ivSize.z));
  Log(0, "DICOM file %s: the pixel data hold more frames than the header describes", m_info.m_strFileName.c_str());
  return true;
}

bool DICOMParser::LocatePixelData(const Element& pixelData) {
  // Two routes follow: uncompressed data must be long enough and start right here, while
  // compressed data must be a complete run of items in which the first frame's start is then
  // found.
  const uint64_t expected = m_info.ExpectedDataSize();
  if (!m_info.m_bIsJPEGEncoded) {
    if (pixelData.length == kUndefinedLength && m_info.m_transferSyntax.empty()) {
      KeepRefusal(m_metaGroup ? "the meta group names no transfer syntax (0002,0010), which its compressed pixel "
                                "data need"
                              : "the file has no meta group to name the transfer syntax its compressed pixel data "
                                "need");
      Log(0, "DICOM file %s: compressed pixel data without a transfer syntax", m_info.m_strFileName.c_str());
      return false;
    }
    if (pixelData.length == kUndefinedLength) {
      return Fail("uncompressed pixel data is encapsulated");
    }
    // Uncompressed YBR_FULL_422, YBR_PARTIAL_422 and YBR_PARTIAL_420 keep
    // one blue and one red difference for two or four pixels: fewer bytes
    // than three samples a pixel, which is no damage.
    const std::string& colour = m_info.m_photometric;
    // Only names longer than four characters are compared, because a start of size() - 4 would
    // wrap for shorter ones and compare would throw.
    const bool subsampled = colour.size() > 4 && (colour.compare(colour.size() - 4, 4, "_422") == 0 ||
                                                  colour.compare(colour.size() - 4, 4, "_420") == 0);
    // Comes before the length check, which would otherwise report these shorter data as damage.
    if (subsampled) {
      if (m_info.m_refusal.empty()) m_info.m_refusal = "uncompressed " + colour + " colour is not supported";
      return false;
    }
    if (pixelData.length < expected) return Fail("the pixel data is shorter than the image");
    if (HoldsUncountedFrames(pixelData.length, expected)) return false;
    // Asks only for the bytes the image needs: a file that ends within the padding after its last
    // frame is still accepted.
    if (RunsPastEnd(expected)) return Fail("the pixel data runs past the end of the file");
    m_info.SetOffsetToData(m_stream.Position());
    return true;
  }
  if (pixelData.length != kUndefinedLength)
    return Fail("compressed pixel data is not encapsulated");
  // Kept for the record and as the way back: CheckItems runs on to the delimiter, and the search
  // for the first frame has to start over from here.
  m_info.m_iItemsOffset = m_stream.Position();
  if (!CheckItems() || !m_stream.Seek(m_info.m_iItemsOffset)) return false;
  // An RLE frame starts with its segment table, not a marker: its decoder
  // checks the table.
  if (m_info.m_isRLE) {
    m_info.SetOffsetToData(m_info.m_iItemsOffset);
    return true;
  }
  return FindCodeStream();
}

bool DICOMParser::CheckItems() {
  for (;;) {
    Element item;
    if (!ReadHeaderElemStart(item, true, false)) {
      return Fail("the compressed pixel data ends before its delimiter");
    }
    if (item.Tag() == kParserSequenceDelimiter) return true;
    if (item.Tag() != kParserItem || item.length == kUndefinedLength) {
      return Fail("the compressed pixel data holds an element other than an item");
    }
    // Items of length 0, such as an empty offset table, pass this check like any other.
    if (!SkipUnusedElement(item.length)) {
      return Fail("a compressed pixel data item runs past the end of the file");
    }
  }
}

bool DICOMParser::FindCodeStream() {
  // The first code stream starts at the first start marker after the
  // offset table: FF 4F for JPEG 2000, FF D8 for the other JPEG codings.
  const unsigned char second = m_info.m_isJ2K ? 0x4F : 0xD8;
  unsigned char pair[2];
  while (m_stream.Read(pair, 2)) {
    if (pair[0] == 0xFF && pair[1] == second) {
      // The stream already stands behind the two marker bytes. With the items at byte 1000, an
      // empty offset table of 8 bytes and a fragment header of 8, the marker lies at 1016, the
      // position after reading it is 1018, and 1016 is stored.
      m_info.SetOffsetToData(m_stream.Position() - 2);
      return true;
    }
  }
  return Fail("the compressed pixel data holds no code stream");
}
