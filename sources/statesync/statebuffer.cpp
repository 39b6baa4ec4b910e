/*
 * Keeps every variable-size value serialised in one stream and changes it by moving bytes. A
 * setter writes its record into a scratch stream, has ResizeSection shift the later sections to
 * fit, then copies the record in; the two append methods follow the same path for a single list
 * element. Readers seek to the section's offset and decode from there. The offsets and the stream
 * describe each other, so whatever changes a section's length has to update both.
 * FindUnreadableSection runs the table of decoders over a whole buffer to test it.
 */
#include "statesync/statebuffer.h"

#include <cstring>
#include <stdexcept>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/rasterrecord.h"

using namespace NQSerialisation;
using namespace StateRecords;

namespace {

NQ::FileHandle NewStream() { return NQ::FileHandle(new NQ::MemoryFileAppenable(), ""); }

// Sections arrive as plain ints, so this guards the indexing of the offset array.
bool IsSectionIndex(int section) { return section >= 0 && section < StateBuffer::kSectionCount; }

// A count of zero succeeds without a call to Write, so copying an empty stream is not an error.
void WriteOrThrow(NQ::FileHandle& stream, const char* bytes, uint64_t count) {
  if (count > 0 && !stream.Write(bytes, count)) {
    throw std::runtime_error("IO Error. Failed on Write of a state buffer section");
  }
}

// Reads one record with `read` and forgets it.
template <typename T>
void DiscardRecord(Serialiser& s, void (*read)(Serialiser&, T&)) {
  T value{};
  read(s, value);
}

// Wraps a typed reader as a plain function of the Serialiser alone, which lets readers of
// different record types share one table. T is deduced from the reader's second parameter.
template <auto Read>
void DecodeRecord(Serialiser& s) {
  DiscardRecord(s, Read);
}

using SectionDecoder = void (*)(Serialiser&);

// The record each section holds, by index (as the constructor fills them).
constexpr std::array<SectionDecoder, StateBuffer::kSectionCount> kSectionDecoders = {
    DecodeRecord<ReadString>,                   // 0 OpenedProject
    DecodeRecord<ReadString>,                   // 1 AttachedProject
    DecodeRecord<ReadString>,                   // 2 ShaderUniforms
    DecodeRecord<ReadString>,                   // 3 AttachedShaderUniforms
    DecodeRecord<ReadStringList>,               // 4 FirstToolNames
    DecodeRecord<ReadStringList>,               // 5 SecondToolNames
    DecodeRecord<ReadStringList>,               // 6 UserGeometry
    DecodeRecord<ReadCountingPoints>,           // 7
    DecodeRecord<ReadCountingPointColorMap>,    // 8
    DecodeRecord<ReadArrowDecorations>,         // 9
    DecodeRecord<ReadBoxDecorations>,           // 10
    DecodeRecord<ReadStringList>,               // 11 UserNames
    DecodeRecord<ReadStringList>,               // 12 UserAffiliations
    DecodeRecord<ReadWhiteboardStrokes>,        // 13
    DecodeRecord<ReadAngleMeasurements>,        // 14
    DecodeRecord<ReadLengthMeasurements>,       // 15
    DecodeRecord<ReadSurfaceTagOpacities>,      // 16
    DecodeRecord<ReadMaskStrokes>,              // 17
    DecodeRecord<ReadTransferFunctionColors>,   // 18
    DecodeRecord<ReadTransferFunctionOpacity>,  // 19
    DecodeRecord<ReadMeshTransforms>,           // 20
    DecodeRecord<ReadString>,                   // 21 PaletteHash
    DecodeRecord<ReadRaster>,                   // 22 PaletteRaster
    DecodeRecord<ReadRaster>,                   // 23 AttachedPaletteRaster
    DecodeRecord<ReadString>,                   // 24 AttachedPaletteHash
    DecodeRecord<ReadMultiTrackingSeries>,      // 25
    DecodeRecord<ReadStringList>,               // 26 UserAvatarURLs
    DecodeRecord<ReadDrawingNodeList>,          // 27 DrawingPoints
    DecodeRecord<ReadLabels>,                   // 28
    DecodeRecord<ReadString>,                   // 29 SelectedMesh
    DecodeRecord<ReadMaskTexelByID>,            // 30
    DecodeRecord<ReadLeaderLabels>,             // 31
};

}  // namespace

// Starts from an empty stream with all offsets at 0, so every section is empty. Each setter then
// grows its own section from nothing and pushes the later offsets along: if the first record takes
// 4 bytes, offsets 1 to 31 all become 4.
StateBuffer::StateBuffer() : m_data(NewStream()) {
  const std::vector<std::string> perSlotStrings(kUserSlots);
  for (int section : {OpenedProject, AttachedProject, ShaderUniforms, AttachedShaderUniforms}) {
    SetString(section, "");
  }
  for (int section : {FirstToolNames, SecondToolNames, UserGeometry}) {
    SetStringList(section, perSlotStrings);
  }
  SetCountingPoints(CountingPoints, {});
  SetCountingPointColorMap(CountingPointColorMap, {});
  SetArrowDecorations(ArrowDecorations, {});
  SetBoxDecorations(BoxDecorations, {});
  SetStringList(UserNames, perSlotStrings);
  SetStringList(UserAffiliations, perSlotStrings);
  // An empty list is still written as a record, because AppendToList needs the count at the
  // section's start and refuses a section shorter than 4 bytes.
  SetWhiteboardStrokes(WhiteboardStrokes, {});
  SetAngleMeasurements(AngleMeasurements, {});
  SetLengthMeasurements(LengthMeasurements, {});
  SetSurfaceTagOpacities(SurfaceTagOpacities, {});
  SetMaskStrokes(MaskStrokes, {});
  SetTransferFunctionColors(TransferFunctionColors, {});
  SetTransferFunctionOpacity(TransferFunctionOpacity, {});
  SetMeshTransforms(IndependentMeshTransforms, {});
  SetString(PaletteHash, "");
  SetRasterPalette(PaletteRaster, Raster());
  SetRasterPalette(AttachedPaletteRaster, Raster());
  SetString(AttachedPaletteHash, "");
  SetMultiTrackingSeries(MultiTrackingSeries, {});
  SetStringList(UserAvatarURLs, perSlotStrings);
  // One value-initialised node per user slot, so a slot number can index the list from the start.
  SetDrawingPoints(DrawingPoints, std::vector<DrawingNode>(kUserSlots));
  SetLabels(Labels, {});
  SetString(SelectedMesh, "");
  SetMaskTexelByID(MaskIdTexelPairs, {});
  SetLeaderLabels(LeaderLabels, {});
}

StateBuffer::StateBuffer(const StateBuffer& other) { CopyFrom(other); }

StateBuffer& StateBuffer::operator=(const StateBuffer& other) {
  // CopyFrom would also work on itself; the test only spares a needless copy of the stream.
  if (this != &other) CopyFrom(other);
  return *this;
}

// Fills a new stream before touching any member, so a refused write throws with this buffer
// unchanged. The whole stream is copied, including bytes after the last record, which is why the
// offsets can be taken over as they are.
void StateBuffer::CopyFrom(const StateBuffer& other) {
  NQ::FileHandle source = other.m_data;
  NQ::FileHandle copy = NewStream();
  if (source.Valid()) {
    WriteOrThrow(copy, static_cast<const char*>(source.GetPointerConst()), source.GetSize());
  }
  m_sectionOffsets = other.m_sectionOffsets;
  m_data = copy;
}

// The last section has no following offset and is measured to the end of the stream, so its length
// can exceed its record. With offset 31 at 110 and a stream of 150 bytes it is 40, even if the
// record there takes 25. Offsets that run backwards give 0 instead of a wrapped unsigned
// difference.
uint64_t StateBuffer::GetSectionLength(int section) const {
  if (!IsSectionIndex(section) || !m_data.Valid()) return 0;
  const uint64_t end =
      section + 1 < kSectionCount ? m_sectionOffsets[section + 1] : m_data.GetSize();
  const uint64_t start = m_sectionOffsets[section];
  return end > start ? end - start : 0;
}

// Equal neighbours pass, as they mark an empty section, and so does an offset equal to the stream
// size. Offsets beginning 0, 8, 4 fail at the third entry.
bool StateBuffer::AreOffsetsValid(const std::array<uint64_t, kSectionCount>& offsets,
                                  uint64_t streamSize) {
  for (int i = 0; i < kSectionCount; ++i) {
    if (offsets[i] > streamSize) return false;
    if (i > 0 && offsets[i] < offsets[i - 1]) return false;
  }
  return true;
}

// A missing stream or bad offsets also give 0, so that result does not always mean that section 0
// itself is at fault. The offsets are tested first because the loop builds pointers from them.
int StateBuffer::FindUnreadableSection() const {
  if (!m_data.Valid() || !AreOffsetsValid(m_sectionOffsets, m_data.GetSize())) return 0;
  const auto* bytes = static_cast<const char*>(m_data.GetPointerConst());
  for (int section = 0; section < kSectionCount; ++section) {
    const uint64_t length = GetSectionLength(section);
    if (length == 0) continue;
    // The decoder gets a stream of this section's bytes only, so a record that claims more runs
    // out of data here instead of taking bytes from the next section.
    Serialiser s = Serialiser::ForReading(
        NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes + m_sectionOffsets[section], length)));
    try {
      kSectionDecoders[section](s);
    } catch (const std::runtime_error&) {
      return section;
    }
    // A record that decodes but stops early leaves bytes unaccounted for: in a 20-byte section, a
    // record of 16 is refused. The last section is exempt because a shorter rewrite leaves old
    // bytes behind it.
    if (section + 1 < kSectionCount && s.handle.Tell() != length) return section;
  }
  return -1;
}

// Take a section from 100 to 120 in a stream of 200 bytes. For a new length of 30, the stream
// grows to 210, the 80 bytes from 120 move to 130 and the later offsets gain 10. For a new length
// of 12, those bytes move to 112, the later offsets lose 8, and the stream stays at 200 with 8
// stale bytes at its end. The section's new space is not cleared, so the caller must fill it.
void StateBuffer::ResizeSection(int section, uint64_t newLength) {
  if (section + 1 >= kSectionCount) return;  // the last section simply grows
  const uint64_t start = m_sectionOffsets[section];
  const uint64_t end = m_sectionOffsets[section + 1];
  const uint64_t oldLength = end - start;
  if (newLength == oldLength) return;
  const uint64_t streamSize = m_data.GetSize();
  const uint64_t tail = streamSize - end;
  if (newLength > oldLength) {
    // Grow the stream first: the memory moves when it grows.
    const std::vector<char> room(newLength - oldLength, 0);
    // A refused write throws here before any section or offset has moved.
    m_data.Seek(streamSize);
    WriteOrThrow(m_data, room.data(), room.size());
  }
  char* bytes = static_cast<char*>(m_data.GetPointer());
  // Source and destination overlap whenever the tail is longer than the shift, so memcpy would not
  // do.
  std::memmove(bytes + start + newLength, bytes + end, tail);
  for (int i = section + 1; i < kSectionCount; ++i) {
    // Adding before subtracting keeps the unsigned arithmetic from passing below zero when the
    // section shrinks.
    m_sectionOffsets[i] = m_sectionOffsets[i] + newLength - oldLength;
  }
}

// The common path of all the setters. An index out of range is logged and the value dropped,
// without an exception. Nothing checks that the record's kind suits the section: the caller must
// pair them as kSectionDecoders does.
template <typename T, typename WriteRecord>
void StateBuffer::SetSection(int section, const T& value, WriteRecord writeRecord) {
  if (!IsSectionIndex(section)) {
    LOG_ERROR("State buffer section %d does not exist", section);
    return;
  }
  // The record is written aside first so that its length is known exactly
  // before the later sections move.
  NQ::FileHandle record = NewStream();
  // If serialising throws, the buffer's own stream and offsets have not been touched yet.
  SerialiseWith(record, value, writeRecord);
  const uint64_t length = record.GetSize();
  ResizeSection(section, length);
  m_data.Seek(m_sectionOffsets[section]);
  WriteOrThrow(m_data, static_cast<const char*>(record.GetPointerConst()), length);
}

// For a 40-byte list of 2 elements at offset 100 and a new element of 12 bytes, the section
// becomes 52 bytes, the count at 100 becomes 3 and the element goes to 140. ResizeSection keeps
// the first 40 bytes in place, which this relies on.
template <typename T, typename WriteElement>
void StateBuffer::AppendToList(int section, const T& element, WriteElement writeElement) {
  // Calling this before the index test is fine, as it returns 0 for an index out of range.
  const uint64_t length = GetSectionLength(section);
  if (!IsSectionIndex(section) || section + 1 >= kSectionCount || length < sizeof(int32_t)) {
    LOG_ERROR("State buffer section %d holds no list to append to", section);
    return;
  }
  NQ::FileHandle record = NewStream();
  SerialiseWith(record, element, writeElement);
  const uint64_t start = m_sectionOffsets[section];
  ResizeSection(section, length + record.GetSize());
  // The pointer is taken after the resize, since growing the stream can move its memory.
  char* bytes = static_cast<char*>(m_data.GetPointer());
  int32_t count = 0;
  // Copied bytewise because a section can start at any offset, aligned for an int32 or not.
  std::memcpy(&count, bytes + start, sizeof count);
  ++count;
  std::memcpy(bytes + start, &count, sizeof count);
  m_data.Seek(start + length);
  WriteOrThrow(m_data, static_cast<const char*>(record.GetPointerConst()), record.GetSize());
}

// The element writer must produce the same bytes as WriteWhiteboardStrokes does for one element,
// or the list no longer decodes after an append. The same holds for the mask strokes below.
void StateBuffer::AppendWhiteboardStroke(int section, const WhiteboardStroke& stroke) {
  AppendToList(section, stroke, WriteWhiteboardStroke);
}
void StateBuffer::AppendMaskStroke(int section, const MaskStroke& stroke) {
  AppendToList(section, stroke, WriteMaskStroke);
}

// The section's length serves only to detect an empty section, or an index out of range, and leave
// the value alone. After that the record itself decides where reading ends, so stale bytes behind
// the last section's record do no harm.
template <typename T, typename ReadRecord>
void StateBuffer::ReadSectionWith(int section, T& value, ReadRecord readRecord) const {
  if (GetSectionLength(section) == 0) return;
  NQ::FileHandle stream = m_data;
  stream.Seek(m_sectionOffsets[section]);
  DeserialiseWith(stream, value, readRecord);
}

void StateBuffer::SetString(int section, const std::string& value) {
  SetSection(section, value, WriteString);
}
// Replaces the whole list. To change one user's string, read the list, change that entry and set
// it again.
void StateBuffer::SetStringList(int section, const std::vector<std::string>& value) {
  SetSection(section, value, WriteStringList);
}
void StateBuffer::SetCountingPoints(int section, const std::vector<ColorPoint>& value) {
  SetSection(section, value, WriteCountingPoints);
}
// The value type is qualified because the enumerator CountingPointColorMap hides the type's name
// inside the class; several other setters and readers need this too.
void StateBuffer::SetCountingPointColorMap(int section,
                                           const NQSerialisation::CountingPointColorMap& value) {
  SetSection(section, value, WriteCountingPointColorMap);
}
void StateBuffer::SetArrowDecorations(int section, const std::vector<Arrow>& value) {
  SetSection(section, value, WriteArrowDecorations);
}
void StateBuffer::SetBoxDecorations(int section, const std::vector<StateRecords::Box>& value) {
  SetSection(section, value, WriteBoxDecorations);
}
// Serialises every stroke again; to add a single one, AppendWhiteboardStroke avoids that.
void StateBuffer::SetWhiteboardStrokes(int section, const std::vector<WhiteboardStroke>& value) {
  SetSection(section, value, WriteWhiteboardStrokes);
}
void StateBuffer::SetAngleMeasurements(int section, const std::vector<AngleAnchor>& value) {
  SetSection(section, value, WriteAngleMeasurements);
}
void StateBuffer::SetLengthMeasurements(int section, const std::vector<LengthMeasurement>& value) {
  SetSection(section, value, WriteLengthMeasurements);
}
void StateBuffer::SetSurfaceTagOpacities(int section,
                                         const NQSerialisation::SurfaceTagOpacities& value) {
  SetSection(section, value, WriteSurfaceTagOpacities);
}
void StateBuffer::SetMaskStrokes(int section, const std::vector<MaskStroke>& value) {
  SetSection(section, value, WriteMaskStrokes);
}
void StateBuffer::SetTransferFunctionColors(int section,
                                            const std::vector<TransferFunctionColor>& value) {
  SetSection(section, value, WriteTransferFunctionColors);
}
void StateBuffer::SetTransferFunctionOpacity(
    int section, const std::vector<StateRecords::TransferFunctionOpacity>& value) {
  SetSection(section, value, WriteTransferFunctionOpacity);
}
void StateBuffer::SetMeshTransforms(int section, const NQSerialisation::MeshTransforms& value) {
  SetSection(section, value, WriteMeshTransforms);
}
void StateBuffer::SetRasterPalette(int section, const Raster& value) {
  SetSection(section, value, WriteRaster);
}
void StateBuffer::SetMultiTrackingSeries(int section,
                                         const NQSerialisation::MultiTrackingSeries& value) {
  SetSection(section, value, WriteMultiTrackingSeries);
}
void StateBuffer::SetDrawingPoints(int section, const std::vector<DrawingNode>& value) {
  SetSection(section, value, WriteDrawingNodeList);
}
void StateBuffer::SetLabels(int section, const std::vector<PlacedLabelInfo>& value) {
  SetSection(section, value, WriteLabels);
}
// Normally used on the last section, where nothing is resized: the record is written over the old
// one. Replacing 60 bytes with 20 leaves 40 old bytes behind, and GetSectionLength still reports
// 60.
void StateBuffer::SetLeaderLabels(int section, const std::vector<PlacedLeaderLabelInfo>& value) {
  SetSection(section, value, WriteLeaderLabels);
}
void StateBuffer::SetMaskTexelByID(int section, const std::vector<MaskTexel>& value) {
  SetSection(section, value, WriteMaskTexelByID);
}

// The type of `value`, not the section index, selects the decoder. A list of strings, for example,
// suits sections 4, 5, 6, 11, 12 and 26; on another kind of section the bytes would be read as the
// wrong record.
void StateBuffer::ReadSection(int section, std::string& value) const {
  ReadSectionWith(section, value, ReadString);
}
void StateBuffer::ReadSection(int section, std::vector<std::string>& value) const {
  ReadSectionWith(section, value, ReadStringList);
}
void StateBuffer::ReadSection(int section, std::vector<ColorPoint>& value) const {
  ReadSectionWith(section, value, ReadCountingPoints);
}
void StateBuffer::ReadSection(int section, NQSerialisation::CountingPointColorMap& value) const {
  ReadSectionWith(section, value, ReadCountingPointColorMap);
}
void StateBuffer::ReadSection(int section, std::vector<Arrow>& value) const {
  ReadSectionWith(section, value, ReadArrowDecorations);
}
void StateBuffer::ReadSection(int section, std::vector<StateRecords::Box>& value) const {
  ReadSectionWith(section, value, ReadBoxDecorations);
}
void StateBuffer::ReadSection(int section, std::vector<WhiteboardStroke>& value) const {
  ReadSectionWith(section, value, ReadWhiteboardStrokes);
}
void StateBuffer::ReadSection(int section, std::vector<AngleAnchor>& value) const {
  ReadSectionWith(section, value, ReadAngleMeasurements);
}
void StateBuffer::ReadSection(int section, std::vector<LengthMeasurement>& value) const {
  ReadSectionWith(section, value, ReadLengthMeasurements);
}
void StateBuffer::ReadSection(int section, NQSerialisation::SurfaceTagOpacities& value) const {
  ReadSectionWith(section, value, ReadSurfaceTagOpacities);
}
void StateBuffer::ReadSection(int section, std::vector<MaskStroke>& value) const {
  ReadSectionWith(section, value, ReadMaskStrokes);
}
void StateBuffer::ReadSection(int section, std::vector<TransferFunctionColor>& value) const {
  ReadSectionWith(section, value, ReadTransferFunctionColors);
}
void StateBuffer::ReadSection(int section,
                              std::vector<StateRecords::TransferFunctionOpacity>& value) const {
  ReadSectionWith(section, value, ReadTransferFunctionOpacity);
}
void StateBuffer::ReadSection(int section, NQSerialisation::MeshTransforms& value) const {
  ReadSectionWith(section, value, ReadMeshTransforms);
}
void StateBuffer::ReadSection(int section, Raster& value) const {
  ReadSectionWith(section, value, ReadRaster);
}
void StateBuffer::ReadSection(int section, NQSerialisation::MultiTrackingSeries& value) const {
  ReadSectionWith(section, value, ReadMultiTrackingSeries);
}
void StateBuffer::ReadSection(int section, std::vector<PlacedLabelInfo>& value) const {
  ReadSectionWith(section, value, ReadLabels);
}
void StateBuffer::ReadSection(int section, std::vector<PlacedLeaderLabelInfo>& value) const {
  ReadSectionWith(section, value, ReadLeaderLabels);
}
void StateBuffer::ReadSection(int section, std::vector<MaskTexel>& value) const {
  ReadSectionWith(section, value, ReadMaskTexelByID);
}
// The counterpart of SetDrawingPoints, under a name of its own rather than as a ReadSection
// overload; it too leaves `value` alone when the section is empty.
void StateBuffer::ReadDrawingSection(int section, std::vector<DrawingNode>& value) const {
  ReadSectionWith(section, value, ReadDrawingNodeList);
}
