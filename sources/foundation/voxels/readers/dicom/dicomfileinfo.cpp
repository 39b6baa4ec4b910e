#include "foundation/voxels/readers/dicom/dicomfileinfo.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "foundation/voxels/readers/dicom/dicombytestream.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

const char* const kDICOMTypeCodes[27] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD",
                                         "IS", "LO", "LT", "OB", "OW", "OF", "PN", "SH", "SL",
                                         "SQ", "SS", "ST", "TM", "UI", "UL", "US", "UT", "UN"};

namespace {

// Item tags of encapsulated pixel data, as (group << 16 | element).
constexpr uint32_t kItem = 0xFFFEE000u;
constexpr uint32_t kSequenceDelimiter = 0xFFFEE0DDu;

// One item of encapsulated pixel data: where its bytes lie in the file.
struct Fragment {
  uint64_t offset;  // of the item's value
  uint32_t length;
  uint64_t position;  // of the item's tag, counted from the first fragment's
};

std::unique_ptr<NQ::StorageFile> OpenForReading(const std::string& path) {
  auto file = NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kRead);
  if (!file) LOG_WARNING("Can not open DICOM file %s", path.c_str());
  return file;
}

enum class ItemKind { kItem, kEnd, kDamaged };

// Reads one item header and passes over its value: an item of a defined
// length that fits in the file, the sequence delimiter that ends the list,
// or anything else (a damaged or cut list).
ItemKind NextItem(DICOMByteStream& stream, uint32_t& length) {
  uint16_t group = 0, element = 0;
  if (!stream.ReadU16(group) || !stream.ReadU16(element) || !stream.ReadU32(length)) {
    return ItemKind::kDamaged;
  }
  const uint32_t tag = uint32_t(group) << 16 | element;
  if (tag == kSequenceDelimiter) return ItemKind::kEnd;
  const bool item = tag == kItem && length != 0xFFFFFFFFu && stream.Skip(length);
  return item ? ItemKind::kItem : ItemKind::kDamaged;
}

// The basic offset table (first item) and the fragments after it, up to
// the sequence delimiter.
bool ReadItems(DICOMByteStream& stream, std::vector<uint32_t>& offsets,
               std::vector<Fragment>& fragments) {
  uint32_t length = 0;
  const uint64_t tableStart = stream.Position() + 8;
  if (NextItem(stream, length) != ItemKind::kItem || length % 4 != 0) return false;
  offsets.resize(length / 4);
  stream.Seek(tableStart);
  for (uint32_t& offset : offsets) stream.ReadU32(offset);
  const uint64_t first = stream.Position();
  for (;;) {
    const uint64_t position = stream.Position();
    switch (NextItem(stream, length)) {
      case ItemKind::kItem:
        fragments.push_back({position + 8, length, position - first});
        break;
      case ItemKind::kEnd:
        return !fragments.empty();
      case ItemKind::kDamaged:
        return false;
    }
  }
}

// The fragments making up `frame`, as [first, last).
bool FrameFragments(const std::vector<uint32_t>& offsets, const std::vector<Fragment>& fragments,
                    int frames, int frame, size_t& first, size_t& last) {
  if (frame < 0 || frame >= frames) return false;
  if (frames == 1) {
    first = 0, last = fragments.size();
    return true;
  }
  if (static_cast<int>(offsets.size()) == frames) {
    const uint64_t begin = offsets[frame];
    const uint64_t end =
        frame + 1 < frames ? offsets[frame + 1] : std::numeric_limits<uint64_t>::max();
    first = last = fragments.size();
    for (size_t i = 0; i < fragments.size(); ++i) {
      if (fragments[i].position >= begin && first == fragments.size()) first = i;
      if (fragments[i].position >= end) {
        last = i;
        break;
      }
    }
    return first < last;
  }
  if (static_cast<int>(fragments.size()) == frames) {
    first = static_cast<size_t>(frame), last = first + 1;
    return true;
  }
  return false;
}

}  // namespace

uint64_t DICOMFileInfo::ExpectedDataSize() const {
  if (m_iAllocated < 8 || m_iComponentCount < 1 || m_ivSize.x < 1 || m_ivSize.y < 1 ||
      m_ivSize.z < 1) {
    return 0;
  }
  // Header values may be anything: a product too large for 64 bits is as
  // impossible to hold as one larger than any file.
  uint64_t size = static_cast<uint64_t>(m_iAllocated / 8);
  for (const int factor : {m_iComponentCount, m_ivSize.x, m_ivSize.y, m_ivSize.z}) {
    if (__builtin_mul_overflow(size, static_cast<uint64_t>(factor), &size)) {
      return std::numeric_limits<uint64_t>::max();
    }
  }
  return size;
}

void DICOMFileInfo::SetOffsetToData(uint64_t offset) {
  m_iOffsetToData = offset;
  m_iDataSize = ExpectedDataSize();
}

bool DICOMFileInfo::GetData(std::vector<unsigned char>& out) const {
  if (m_iDataSize > out.max_size()) {
    LOG_WARNING("DICOM file %s describes more pixel data than can be held", m_strFileName.c_str());
    return false;
  }
  out.assign(static_cast<size_t>(m_iDataSize), 0);
  return GetData(out, m_iDataSize, 0);
}

bool DICOMFileInfo::GetData(std::vector<unsigned char>& out, uint64_t size, uint64_t offset) const {
  const auto file = OpenForReading(m_strFileName);
  if (!file) return false;
  size_t count = 0;
  if (size > out.size() ||
      !file->ReadAt(m_iOffsetToData + offset, out.data(), static_cast<size_t>(size), &count)) {
    LOG_WARNING("DICOM file %s holds %zu of the %llu bytes of pixel data expected at offset %llu",
                m_strFileName.c_str(), count, static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(m_iOffsetToData + offset));
    return false;
  }
  return true;
}

bool DICOMFileInfo::GetEncapsulatedFrame(int frame, std::vector<unsigned char>& out) const {
  const auto file = OpenForReading(m_strFileName);
  if (!file) return false;
  DICOMByteStream stream(*file);
  std::vector<uint32_t> offsets;
  std::vector<Fragment> fragments;
  size_t first = 0, last = 0;
  if (!stream.Seek(m_iItemsOffset) || !ReadItems(stream, offsets, fragments) ||
      !FrameFragments(offsets, fragments, m_ivSize.z, frame, first, last)) {
    LOG_WARNING(
        "DICOM file %s: the compressed pixel data items are damaged or do not tell "
        "frame %d",
        m_strFileName.c_str(), frame);
    return false;
  }
  out.clear();
  for (size_t i = first; i < last; ++i) {
    const size_t start = out.size();
    out.resize(start + fragments[i].length);
    stream.Seek(fragments[i].offset);
    stream.Read(out.data() + start, fragments[i].length);
  }
  return true;
}
