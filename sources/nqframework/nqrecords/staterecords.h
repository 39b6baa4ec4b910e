/*
 * Gives each annotation element a single field list, a TransferFields overload, and declares the
 * functions that carry those elements, and lists and maps of them, to and from a Serialiser. An
 * archive is handed the fields in stored order, so writing, reading and measuring can share that
 * list. The Write and Read functions work on a Serialiser that is already open and can be nested
 * in larger records, while the Serialise functions start from a file handle. The audio stream
 * differs in having a fixed size, spelled out in constants that are checked at compile time.
 */
#pragma once
// The records of the world state's variable-size values. The same bytes are a
// state item's payload in a packet (after its type id), the content of a
// state-buffer section and part of narration and learning-module files, so
// every record here is fixed field by field (see staterecordtypes.h for the
// element layouts). Maps go out in ascending key order; string keys compare
// as byte strings.
//
// Readers bound each count by the bytes left before they resize anything; a
// map whose count is 0 or less is empty. Threads: as NQSerialisation.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/recordarchive.h"
#include "nqframework/nqrecords/staterecordtypes.h"

namespace NQSerialisation {

using CountingPointColorMap = std::map<int32_t, int32_t>;
using SurfaceTagOpacities = std::map<std::string, float>;
using MeshTransforms = std::map<std::string, glm::mat4>;
using MultiTrackingSeries = std::map<int32_t, StateRecords::OnionPointSeries>;

// The user-audio stream: 32 voice slots of 2720 bytes (1354 int16 samples,
// 4 zero bytes, the float64 time of the samples), then one int32.
constexpr int kUserSlotCount = 32;
constexpr int kUserAudioSamples = 1354;
// 1354 * 2 + 4 = 2712, counted from the start of a slot. That is a multiple of 8, so the float64
// is aligned whenever the slot itself is.
constexpr size_t kUserAudioTimeOffset = kUserAudioSamples * sizeof(int16_t) + sizeof(int32_t);
constexpr size_t kUserAudioSlotBytes = kUserAudioTimeOffset + sizeof(double);
// 2720 * 32 + 4 = 87044 bytes. There is no count in front, so the size is the same however many
// slots are in use.
constexpr size_t kUserAudioRecordBytes = kUserAudioSlotBytes * kUserSlotCount + sizeof(int32_t);

// Every member starts at zero, so a slot nobody fills still takes its full 2720 bytes.
struct UserAudioSlot {
  std::array<int16_t, kUserAudioSamples> samples{};
  double time = 0.0;
};

// The slots are held inline, which makes one object about 87 KB; keep that in mind before putting
// it on a small thread stack.
struct UserAudioBuffers {
  std::array<UserAudioSlot, kUserSlotCount> slots{};
  int32_t trailing = 0;
};

// The stored fields of each element, in stored order (see RecordArchive);
// the element comments in staterecordtypes.h give their sizes.

template <class Archive, RecordOf<StateRecords::ColorPoint> P>
constexpr void TransferFields(Archive& archive, P& point) {
  // The argument order is the layout: position takes bytes 0-11, color 12-15 and uniqueID 16-19.
  // Swapping the two int32 fields would keep the size at 20 and so misread existing data without
  // an error.
  archive(point.position, point.color, point.uniqueID);
}

// The element type is deduced, so one list can bind to a const arrow for writing and to a mutable
// one for reading.
template <class Archive, RecordOf<StateRecords::Arrow> A>
constexpr void TransferFields(Archive& archive, A& arrow) {
  // 16 + 16 + 8 + 16 + 16 + 4 * 4 = 88 bytes. isSelected is left out, so selection stays local and
  // reading leaves the flag as the target object had it.
  archive(arrow.a, arrow.b, arrow.threshold_along, arrow.color, arrow.alternativeColor,
          arrow.length, arrow.aRadius, arrow.bRadius, arrow.id);
}

template <class Archive, RecordOf<StateRecords::Box> B>
constexpr void TransferFields(Archive& archive, B& box) {
  // Four 16-byte vectors, then edgeRadius and id, give 72 bytes. isSelected is left out here as it
  // is for arrows.
  archive(box.min, box.max, box.color, box.alternativeColor, box.edgeRadius, box.id);
}

template <class Archive, RecordOf<StateRecords::WhiteboardStroke> S>
constexpr void TransferFields(Archive& archive, S& stroke) {
  // 8 + 8 + 16 + 4 = 36 bytes; the points and the colour are int32 values and only the width is a
  // float.
  archive(stroke.first, stroke.second, stroke.color, stroke.width);
}

template <class Archive, RecordOf<StateRecords::AngleAnchor> A>
constexpr void TransferFields(Archive& archive, A& anchor) {
  archive(anchor.values);
}

template <class Archive, RecordOf<StateRecords::Anchor> A>
constexpr void TransferFields(Archive& archive, A& anchor) {
  // Five floats and no count, since the length is part of the type. The count of anchors belongs
  // to the LengthMeasurement around them.
  archive(anchor.values);
}

template <class Archive, RecordOf<StateRecords::MaskStroke> S>
constexpr void TransferFields(Archive& archive, S& stroke) {
  // flags sits between the two float arrays, at bytes 16-19, so the 84 bytes cannot be treated as
  // one run of floats.
  archive(stroke.head, stroke.flags, stroke.tail);
}

template <class Archive, RecordOf<StateRecords::OnionPointSeries> S>
constexpr void TransferFields(Archive& archive, S& series) {
  // The colour takes 12 bytes, and after the map's count each frame adds a 4-byte key and a
  // 12-byte position. Three frames therefore add 48 bytes.
  archive(series.m_color, series.framePositions);
}

template <class Archive, RecordOf<StateRecords::DrawingNode> N>
constexpr void TransferFields(Archive& archive, N& node) {
  // 40 + 2 + 4 + 4 = 50 bytes, with action at offset 42. In memory the compiler normally pads
  // after strokeID and the struct takes 52, so copying whole nodes would not give this layout.
  archive(node.values, node.strokeID, node.action, node.extra);
}

template <class Archive, RecordOf<StateRecords::PlacedLabelInfo> L>
constexpr void TransferFields(Archive& archive, L& label) {
  // The text has no fixed length, so scale can only be found by reading the text first; position
  // and scale make up 16 bytes beside it.
  archive(label.position, label.text, label.scale);
}

template <class Archive, RecordOf<StateRecords::PlacedLeaderLabelInfo> L>
constexpr void TransferFields(Archive& archive, L& label) {
  // version is an ordinary stored field here, taken from the struct and read back into it, and
  // must stay first. The fixed fields come to 32 bytes beside the text.
  archive(label.version, label.position, label.text, label.scale, label.secondPosition);
}

// The four bytes between a slot's samples and its time are always zero.
template <class Archive, RecordOf<UserAudioSlot> S>
constexpr void TransferFields(Archive& archive, S& slot) {
  const int32_t gap = 0;
  // The gap has to be listed because an archive adds no padding of its own; without it the time
  // would land at 2708 instead of kUserAudioTimeOffset.
  archive(slot.samples, gap, slot.time);
}

template <class Archive, RecordOf<UserAudioBuffers> B>
constexpr void TransferFields(Archive& archive, B& buffers) {
  // All 32 slots go out in index order, so a slot's place in the array is its only identification.
  // trailing starts at byte 87040.
  archive(buffers.slots, buffers.trailing);
}

// Ties the field list to the constants: 2708 + 4 + 8 = 2720. Adding or dropping a slot field
// without adjusting the constants stops the build.
static_assert(MeasuredBytes(UserAudioSlot{}) == kUserAudioSlotBytes);

void WriteColorPoint(Serialiser& s, const StateRecords::ColorPoint& value);
void ReadColorPoint(Serialiser& s, StateRecords::ColorPoint& value);
void WriteCountingPoints(Serialiser& s, const std::vector<StateRecords::ColorPoint>& value);
void ReadCountingPoints(Serialiser& s, std::vector<StateRecords::ColorPoint>& value);
// Keys are signed and ascending, so -1 goes out before 0.
void WriteCountingPointColorMap(Serialiser& s, const CountingPointColorMap& value);
void ReadCountingPointColorMap(Serialiser& s, CountingPointColorMap& value);
void WriteArrowDecorations(Serialiser& s, const std::vector<StateRecords::Arrow>& value);
void ReadArrowDecorations(Serialiser& s, std::vector<StateRecords::Arrow>& value);
void WriteBoxDecorations(Serialiser& s, const std::vector<StateRecords::Box>& value);
void ReadBoxDecorations(Serialiser& s, std::vector<StateRecords::Box>& value);
void WriteWhiteboardStroke(Serialiser& s, const StateRecords::WhiteboardStroke& value);
void ReadWhiteboardStroke(Serialiser& s, StateRecords::WhiteboardStroke& value);
void WriteWhiteboardStrokes(Serialiser& s,
                            const std::vector<StateRecords::WhiteboardStroke>& value);
void ReadWhiteboardStrokes(Serialiser& s, std::vector<StateRecords::WhiteboardStroke>& value);
void WriteAngleMeasurements(Serialiser& s, const std::vector<StateRecords::AngleAnchor>& value);
void ReadAngleMeasurements(Serialiser& s, std::vector<StateRecords::AngleAnchor>& value);
// A list of lists: each measurement carries its own anchor count. Two measurements of 2 and 3
// anchors hold three counts and 5 * 20 = 100 bytes of anchors.
void WriteLengthMeasurements(Serialiser& s,
                             const std::vector<StateRecords::LengthMeasurement>& value);
void ReadLengthMeasurements(Serialiser& s, std::vector<StateRecords::LengthMeasurement>& value);
// Byte order is not number order or alphabetical order: the keys "b", "a2", "a10" and "B" go out
// as "B", "a10", "a2", "b".
void WriteSurfaceTagOpacities(Serialiser& s, const SurfaceTagOpacities& value);
void ReadSurfaceTagOpacities(Serialiser& s, SurfaceTagOpacities& value);
void WriteMaskStroke(Serialiser& s, const StateRecords::MaskStroke& value);
void ReadMaskStroke(Serialiser& s, StateRecords::MaskStroke& value);
void WriteMaskStrokes(Serialiser& s, const std::vector<StateRecords::MaskStroke>& value);
void ReadMaskStrokes(Serialiser& s, std::vector<StateRecords::MaskStroke>& value);
// Each entry is a float followed by a vec3, 16 bytes; the opacity entries below are two floats, 8
// bytes.
void WriteTransferFunctionColors(Serialiser& s,
                                 const std::vector<StateRecords::TransferFunctionColor>& value);
void ReadTransferFunctionColors(Serialiser& s,
                                std::vector<StateRecords::TransferFunctionColor>& value);
void WriteTransferFunctionOpacity(Serialiser& s,
                                  const std::vector<StateRecords::TransferFunctionOpacity>& value);
void ReadTransferFunctionOpacity(Serialiser& s,
                                 std::vector<StateRecords::TransferFunctionOpacity>& value);
// Each entry is a string key and a 4x4 float matrix of 64 bytes.
void WriteMeshTransforms(Serialiser& s, const MeshTransforms& value);
void ReadMeshTransforms(Serialiser& s, MeshTransforms& value);
void WriteFramePositions(Serialiser& s, const std::map<int32_t, glm::vec3>& value);
void ReadFramePositions(Serialiser& s, std::map<int32_t, glm::vec3>& value);
void WriteMultiTrackingSeries(Serialiser& s, const MultiTrackingSeries& value);
void ReadMultiTrackingSeries(Serialiser& s, MultiTrackingSeries& value);
void WriteDrawingNode(Serialiser& s, const StateRecords::DrawingNode& value);
void ReadDrawingNode(Serialiser& s, StateRecords::DrawingNode& value);
void WriteDrawingNodeList(Serialiser& s, const std::vector<StateRecords::DrawingNode>& value);
void ReadDrawingNodeList(Serialiser& s, std::vector<StateRecords::DrawingNode>& value);
void WriteLabels(Serialiser& s, const std::vector<StateRecords::PlacedLabelInfo>& value);
void ReadLabels(Serialiser& s, std::vector<StateRecords::PlacedLabelInfo>& value);
void WriteLeaderLabels(Serialiser& s,
                       const std::vector<StateRecords::PlacedLeaderLabelInfo>& value);
void ReadLeaderLabels(Serialiser& s, std::vector<StateRecords::PlacedLeaderLabelInfo>& value);
// Field by field a texel is 2 + 4 = 6 bytes, while the pair normally takes 8 in memory, so the
// vector's storage is not the record.
void WriteMaskTexelByID(Serialiser& s, const std::vector<StateRecords::MaskTexel>& value);
void ReadMaskTexelByID(Serialiser& s, std::vector<StateRecords::MaskTexel>& value);
// The audio record has only a writer in this header, unlike the records above.
void WriteUserAudioBuffers(Serialiser& s, const UserAudioBuffers& value);

// Entry points: one record written at the handle's position (the caller's
// position moves past it). A refused write throws.
void SerialiseString(const NQ::FileHandle& handle, const std::string& value);
void SerialiseStringList(const NQ::FileHandle& handle, const std::vector<std::string>& value);
void SerialiseCountingPoints(const NQ::FileHandle& handle,
                             const std::vector<StateRecords::ColorPoint>& value);
void SerialiseCountingPointColorMap(const NQ::FileHandle& handle,
                                    const CountingPointColorMap& value);
void SerialiseArrowDecorations(const NQ::FileHandle& handle,
                               const std::vector<StateRecords::Arrow>& value);
void SerialiseBoxDecorations(const NQ::FileHandle& handle,
                             const std::vector<StateRecords::Box>& value);
void SerialiseWhiteboardStrokes(const NQ::FileHandle& handle,
                                const std::vector<StateRecords::WhiteboardStroke>& value);
void SerialiseAngleMeasurements(const NQ::FileHandle& handle,
                                const std::vector<StateRecords::AngleAnchor>& value);
void SerialiseLengthMeasurements(const NQ::FileHandle& handle,
                                 const std::vector<StateRecords::LengthMeasurement>& value);
void SerialiseSurfaceTagOpacities(const NQ::FileHandle& handle, const SurfaceTagOpacities& value);
void SerialiseMaskStrokes(const NQ::FileHandle& handle,
                          const std::vector<StateRecords::MaskStroke>& value);
void SerialiseTransferFunctionColors(const NQ::FileHandle& handle,
                                     const std::vector<StateRecords::TransferFunctionColor>& value);
void SerialiseTransferFunctionOpacity(
    const NQ::FileHandle& handle, const std::vector<StateRecords::TransferFunctionOpacity>& value);
void SerialiseMultiTrackingSeries(const NQ::FileHandle& handle, const MultiTrackingSeries& value);
void SerialiseLabels(const NQ::FileHandle& handle,
                     const std::vector<StateRecords::PlacedLabelInfo>& value);
void SerialiseLeaderLabels(const NQ::FileHandle& handle,
                           const std::vector<StateRecords::PlacedLeaderLabelInfo>& value);
void SerialiseMaskTexelByID(const NQ::FileHandle& handle,
                            const std::vector<StateRecords::MaskTexel>& value);
// Moves the handle on by kUserAudioRecordBytes, whatever the buffers contain.
void SerialiseUserAudioBuffers(const NQ::FileHandle& handle, const UserAudioBuffers& value);

}  // namespace NQSerialisation
