/*
 * Converts the drawing, label, measurement and display data that accompanies a state to and from a
 * flat byte sequence. A reader takes the same fields in the same order as its writer; nothing in
 * the bytes names a field, so the two must change together. Lists and maps go through shared
 * helpers that receive the element function and, when reading, the smallest size one stored
 * element can have. That size is a plain number here and has to follow each change of an element's
 * fields. The Serialise functions at the end run one of the writers on a file handle.
 */
#include "nqframework/staterecords.h"

namespace NQSerialisation {

using namespace StateRecords;

namespace {

// Writes the bare values without a count, so N is part of the stored layout: an array of another
// length no longer reads what was stored before.
template <size_t N>
void WriteFloatArray(Serialiser& s, const std::array<float, N>& values) {
  for (float value : values) WriteFloat(s, value);
}

template <size_t N>
void ReadFloatArray(Serialiser& s, std::array<float, N>& values) {
  for (float& value : values) ReadFloat(s, value);
}

void WriteVec2(Serialiser& s, const glm::vec2& value) {
  WriteFloat(s, value.x);
  WriteFloat(s, value.y);
}

void ReadVec2(Serialiser& s, glm::vec2& value) {
  ReadFloat(s, value.x);
  ReadFloat(s, value.y);
}

// The stored size is fixed: four 4-component vectors of 16 bytes, one 2-component vector of 8 and
// four 4-byte numbers make 88, the size given in ReadArrowDecorations.
void WriteArrow(Serialiser& s, const Arrow& arrow) {
  WriteVec4(s, arrow.a);
  WriteVec4(s, arrow.b);
  WriteVec2(s, arrow.threshold_along);
  WriteIVec4(s, arrow.color);
  WriteIVec4(s, arrow.alternativeColor);
  WriteFloat(s, arrow.length);
  WriteFloat(s, arrow.aRadius);
  WriteFloat(s, arrow.bRadius);
  WriteInt(s, arrow.id);
}

void ReadArrow(Serialiser& s, Arrow& arrow) {
  ReadVec4(s, arrow.a);
  ReadVec4(s, arrow.b);
  ReadVec2(s, arrow.threshold_along);
  ReadIVec4(s, arrow.color);
  ReadIVec4(s, arrow.alternativeColor);
  ReadFloat(s, arrow.length);
  ReadFloat(s, arrow.aRadius);
  ReadFloat(s, arrow.bRadius);
  ReadInt(s, arrow.id);
}

// Four 16-byte vectors plus edgeRadius and id come to 72 bytes, the size given in
// ReadBoxDecorations.
void WriteDecorationBox(Serialiser& s, const StateRecords::Box& box) {
  WriteVec4(s, box.min);
  WriteVec4(s, box.max);
  WriteIVec4(s, box.color);
  WriteIVec4(s, box.alternativeColor);
  WriteFloat(s, box.edgeRadius);
  WriteInt(s, box.id);
}

void ReadDecorationBox(Serialiser& s, StateRecords::Box& box) {
  ReadVec4(s, box.min);
  ReadVec4(s, box.max);
  ReadIVec4(s, box.color);
  ReadIVec4(s, box.alternativeColor);
  ReadFloat(s, box.edgeRadius);
  ReadInt(s, box.id);
}

void WriteAngleAnchor(Serialiser& s, const AngleAnchor& anchor) {
  WriteFloatArray(s, anchor.values);
}
void ReadAngleAnchor(Serialiser& s, AngleAnchor& anchor) { ReadFloatArray(s, anchor.values); }
void WriteAnchor(Serialiser& s, const Anchor& anchor) { WriteFloatArray(s, anchor.values); }
void ReadAnchor(Serialiser& s, Anchor& anchor) { ReadFloatArray(s, anchor.values); }

// A single measurement is itself a counted list of anchors, which makes the list of measurements a
// list of lists.
void WriteLengthMeasurement(Serialiser& s, const LengthMeasurement& anchors) {
  WriteList(s, anchors, WriteAnchor);
}

void ReadLengthMeasurement(Serialiser& s, LengthMeasurement& anchors) {
  // 20 bytes hold five floats; another array length in Anchor needs another number here.
  ReadList(s, anchors, 20, ReadAnchor);
}

void WriteTransferFunctionColor(Serialiser& s, const TransferFunctionColor& point) {
  WriteFloat(s, point.first);
  WriteVec3(s, point.second);
}

void ReadTransferFunctionColor(Serialiser& s, TransferFunctionColor& point) {
  ReadFloat(s, point.first);
  ReadVec3(s, point.second);
}

void WriteOpacityPoint(Serialiser& s, const TransferFunctionOpacity& point) {
  WriteFloat(s, point.first);
  WriteFloat(s, point.second);
}

void ReadOpacityPoint(Serialiser& s, TransferFunctionOpacity& point) {
  ReadFloat(s, point.first);
  ReadFloat(s, point.second);
}

// The three colour components have no count before them, while the positions are a counted map. A
// series without positions takes 12 + 4 = 16 bytes.
void WriteOnionPointSeries(Serialiser& s, const OnionPointSeries& series) {
  for (int i = 0; i < 3; ++i) WriteInt(s, series.m_color[i]);
  WriteFramePositions(s, series.framePositions);
}

void ReadOnionPointSeries(Serialiser& s, OnionPointSeries& series) {
  for (int i = 0; i < 3; ++i) ReadInt(s, series.m_color[i]);
  ReadFramePositions(s, series.framePositions);
}

// The text varies in length, so the place of the scale is known only once the text has been read.
void WriteLabel(Serialiser& s, const PlacedLabelInfo& label) {
  WriteVec3(s, label.position);
  WriteString(s, label.text);
  WriteFloat(s, label.scale);
}

void ReadLabel(Serialiser& s, PlacedLabelInfo& label) {
  ReadVec3(s, label.position);
  ReadString(s, label.text);
  ReadFloat(s, label.scale);
}

void WriteLeaderLabel(Serialiser& s, const PlacedLeaderLabelInfo& label) {
  // Stored ahead of the other fields but carried as plain data: the reader takes the same five
  // fields whatever its value.
  WriteInt(s, label.version);
  WriteVec3(s, label.position);
  WriteString(s, label.text);
  WriteFloat(s, label.scale);
  WriteVec3(s, label.secondPosition);
}

void ReadLeaderLabel(Serialiser& s, PlacedLeaderLabelInfo& label) {
  ReadInt(s, label.version);
  ReadVec3(s, label.position);
  ReadString(s, label.text);
  ReadFloat(s, label.scale);
  ReadVec3(s, label.secondPosition);
}

// Writing the members one by one keeps an element at 2 + 4 = 6 bytes, without any padding the type
// may have in memory.
void WriteMaskTexel(Serialiser& s, const MaskTexel& texel) {
  WriteUInt16(s, texel.first);
  WriteUInt(s, texel.second);
}

void ReadMaskTexel(Serialiser& s, MaskTexel& texel) {
  ReadUInt16(s, texel.first);
  ReadUInt(s, texel.second);
}

}  // namespace

void WriteColorPoint(Serialiser& s, const ColorPoint& value) {
  WriteVec3(s, value.position);
  WriteInt(s, value.color);
  WriteInt(s, value.uniqueID);
}

void ReadColorPoint(Serialiser& s, ColorPoint& value) {
  ReadVec3(s, value.position);
  ReadInt(s, value.color);
  ReadInt(s, value.uniqueID);
}

void WriteCountingPoints(Serialiser& s, const std::vector<ColorPoint>& value) {
  WriteList(s, value, WriteColorPoint);
}

void ReadCountingPoints(Serialiser& s, std::vector<ColorPoint>& value) {
  // 12 bytes of position and two 4-byte integers.
  ReadList(s, value, 20, ReadColorPoint);
}

void WriteCountingPointColorMap(Serialiser& s, const CountingPointColorMap& value) {
  WriteMap(s, value, WriteInt, WriteInt);
}

void ReadCountingPointColorMap(Serialiser& s, CountingPointColorMap& value) {
  // A 4-byte key and a 4-byte value; both sides of the map are plain integers.
  ReadMap(s, value, 8, ReadInt, ReadInt);
}

void WriteArrowDecorations(Serialiser& s, const std::vector<Arrow>& value) {
  WriteList(s, value, WriteArrow);
}

void ReadArrowDecorations(Serialiser& s, std::vector<Arrow>& value) {
  ReadList(s, value, 88, ReadArrow);
}

void WriteBoxDecorations(Serialiser& s, const std::vector<StateRecords::Box>& value) {
  WriteList(s, value, WriteDecorationBox);
}

void ReadBoxDecorations(Serialiser& s, std::vector<StateRecords::Box>& value) {
  ReadList(s, value, 72, ReadDecorationBox);
}

void WriteWhiteboardStroke(Serialiser& s, const WhiteboardStroke& value) {
  WriteIVec2(s, value.first);
  WriteIVec2(s, value.second);
  WriteIVec4(s, value.color);
  WriteFloat(s, value.width);
}

void ReadWhiteboardStroke(Serialiser& s, WhiteboardStroke& value) {
  ReadIVec2(s, value.first);
  ReadIVec2(s, value.second);
  ReadIVec4(s, value.color);
  ReadFloat(s, value.width);
}

void WriteWhiteboardStrokes(Serialiser& s, const std::vector<WhiteboardStroke>& value) {
  WriteList(s, value, WriteWhiteboardStroke);
}

void ReadWhiteboardStrokes(Serialiser& s, std::vector<WhiteboardStroke>& value) {
  // Two integer pairs of 8 bytes each, 16 for the colour and 4 for the width.
  ReadList(s, value, 36, ReadWhiteboardStroke);
}

void WriteAngleMeasurements(Serialiser& s, const std::vector<AngleAnchor>& value) {
  WriteList(s, value, WriteAngleAnchor);
}

void ReadAngleMeasurements(Serialiser& s, std::vector<AngleAnchor>& value) {
  // Ten stored floats; the number has to follow the length of the array in AngleAnchor.
  ReadList(s, value, 40, ReadAngleAnchor);
}

// Two measurements with 2 and 3 anchors give 4 + (4 + 2 * 20) + (4 + 3 * 20) = 112 bytes: the
// outer count, then an inner count and its anchors for each.
void WriteLengthMeasurements(Serialiser& s, const std::vector<LengthMeasurement>& value) {
  WriteList(s, value, WriteLengthMeasurement);
}

void ReadLengthMeasurements(Serialiser& s, std::vector<LengthMeasurement>& value) {
  // Only the inner count is certain to be present: a measurement without anchors takes 4 bytes, so
  // the 20 of a single anchor would be too large a minimum.
  ReadList(s, value, 4, ReadLengthMeasurement);
}

void WriteSurfaceTagOpacities(Serialiser& s, const SurfaceTagOpacities& value) {
  WriteMap(s, value, WriteString, WriteFloat);
}

void ReadSurfaceTagOpacities(Serialiser& s, SurfaceTagOpacities& value) {
  // An empty tag still stores its 4-byte length, and the 4-byte opacity follows. Longer tags take
  // more, so 8 is a lower bound and not the entry size.
  ReadMap(s, value, 8, ReadString, ReadFloat);
}

// The flags lie between the two float arrays. Moving them in only one of the two functions would
// keep the total size but mix float bits with flag bits.
void WriteMaskStroke(Serialiser& s, const MaskStroke& value) {
  WriteFloatArray(s, value.head);
  WriteUInt(s, value.flags);
  WriteFloatArray(s, value.tail);
}

void ReadMaskStroke(Serialiser& s, MaskStroke& value) {
  ReadFloatArray(s, value.head);
  ReadUInt(s, value.flags);
  ReadFloatArray(s, value.tail);
}

void WriteMaskStrokes(Serialiser& s, const std::vector<MaskStroke>& value) {
  WriteList(s, value, WriteMaskStroke);
}

void ReadMaskStrokes(Serialiser& s, std::vector<MaskStroke>& value) {
  // The flags take 4 bytes, which leaves 80 for head and tail together, or 20 floats.
  ReadList(s, value, 84, ReadMaskStroke);
}

void WriteTransferFunctionColors(Serialiser& s, const std::vector<TransferFunctionColor>& value) {
  WriteList(s, value, WriteTransferFunctionColor);
}

void ReadTransferFunctionColors(Serialiser& s, std::vector<TransferFunctionColor>& value) {
  // A 4-byte float followed by a 12-byte vector.
  ReadList(s, value, 16, ReadTransferFunctionColor);
}

void WriteTransferFunctionOpacity(Serialiser& s,
                                  const std::vector<TransferFunctionOpacity>& value) {
  WriteList(s, value, WriteOpacityPoint);
}

void ReadTransferFunctionOpacity(Serialiser& s, std::vector<TransferFunctionOpacity>& value) {
  ReadList(s, value, 8, ReadOpacityPoint);
}

void WriteMeshTransforms(Serialiser& s, const MeshTransforms& value) {
  WriteMap(s, value, WriteString, WriteMat4);
}

void ReadMeshTransforms(Serialiser& s, MeshTransforms& value) {
  // 4 bytes for the length of an empty name and 64 for the sixteen floats of the matrix.
  ReadMap(s, value, 68, ReadString, ReadMat4);
}

// Also called for each series of the multi-tracking data, so a change to this layout changes that
// record as well.
void WriteFramePositions(Serialiser& s, const std::map<int32_t, glm::vec3>& value) {
  WriteMap(s, value, WriteInt, WriteVec3);
}

void ReadFramePositions(Serialiser& s, std::map<int32_t, glm::vec3>& value) {
  ReadMap(s, value, 16, ReadInt, ReadVec3);
}

// One key whose series has two positions gives 4 + 4 + 12 + 4 + 2 * 16 = 56 bytes: outer count,
// key, colour, inner count and the positions.
void WriteMultiTrackingSeries(Serialiser& s, const MultiTrackingSeries& value) {
  WriteMap(s, value, WriteInt, WriteOnionPointSeries);
}

void ReadMultiTrackingSeries(Serialiser& s, MultiTrackingSeries& value) {
  // The key (4), the three colour integers (12) and the count of an empty position map (4).
  ReadMap(s, value, 20, ReadInt, ReadOnionPointSeries);
}

// The 2-byte strokeID is followed directly by the next integer, with no filler, so a node's stored
// size is not a multiple of 4.
void WriteDrawingNode(Serialiser& s, const DrawingNode& value) {
  WriteFloatArray(s, value.values);
  WriteUInt16(s, value.strokeID);
  WriteInt(s, value.action);
  WriteInt(s, value.extra);
}

void ReadDrawingNode(Serialiser& s, DrawingNode& value) {
  ReadFloatArray(s, value.values);
  ReadUInt16(s, value.strokeID);
  ReadInt(s, value.action);
  ReadInt(s, value.extra);
}

void WriteDrawingNodeList(Serialiser& s, const std::vector<DrawingNode>& value) {
  WriteList(s, value, WriteDrawingNode);
}

void ReadDrawingNodeList(Serialiser& s, std::vector<DrawingNode>& value) {
  // 40 bytes of floats, 2 for strokeID and 4 each for action and extra.
  ReadList(s, value, 50, ReadDrawingNode);
}

void WriteLabels(Serialiser& s, const std::vector<PlacedLabelInfo>& value) {
  WriteList(s, value, WriteLabel);
}

void ReadLabels(Serialiser& s, std::vector<PlacedLabelInfo>& value) {
  // 12 bytes of position, 4 for the length of an empty text and 4 for the scale.
  ReadList(s, value, 20, ReadLabel);
}

void WriteLeaderLabels(Serialiser& s, const std::vector<PlacedLeaderLabelInfo>& value) {
  WriteList(s, value, WriteLeaderLabel);
}

void ReadLeaderLabels(Serialiser& s, std::vector<PlacedLeaderLabelInfo>& value) {
  // 16 bytes more than a plain label: 4 for the version and 12 for the second position.
  ReadList(s, value, 36, ReadLeaderLabel);
}

void WriteMaskTexelByID(Serialiser& s, const std::vector<MaskTexel>& value) {
  WriteList(s, value, WriteMaskTexel);
}

void ReadMaskTexelByID(Serialiser& s, std::vector<MaskTexel>& value) {
  ReadList(s, value, 6, ReadMaskTexel);
}

// Neither the slots nor their samples are preceded by a count, so whoever reads these bytes has to
// know both array lengths.
void WriteUserAudioBuffers(Serialiser& s, const UserAudioBuffers& value) {
  for (const UserAudioSlot& slot : value.slots) {
    for (int16_t sample : slot.samples) WriteInt16(s, sample);
    // A constant 0 takes this place whatever the slot holds; leaving it out would move the time
    // and everything after it by 4 bytes.
    WriteInt(s, 0);
    WriteDouble(s, slot.time);
  }
  WriteInt(s, value.trailing);
}

// This and the functions below hand one writer to SerialiseWith, so a value written to a handle of
// its own uses the same element layout as inside a larger record.
void SerialiseString(const NQ::FileHandle& handle, const std::string& value) {
  SerialiseWith(handle, value, WriteString);
}
void SerialiseStringList(const NQ::FileHandle& handle, const std::vector<std::string>& value) {
  SerialiseWith(handle, value, WriteStringList);
}
void SerialiseCountingPoints(const NQ::FileHandle& handle, const std::vector<ColorPoint>& value) {
  SerialiseWith(handle, value, WriteCountingPoints);
}
void SerialiseCountingPointColorMap(const NQ::FileHandle& handle,
                                    const CountingPointColorMap& value) {
  SerialiseWith(handle, value, WriteCountingPointColorMap);
}
void SerialiseArrowDecorations(const NQ::FileHandle& handle, const std::vector<Arrow>& value) {
  SerialiseWith(handle, value, WriteArrowDecorations);
}
void SerialiseBoxDecorations(const NQ::FileHandle& handle,
                             const std::vector<StateRecords::Box>& value) {
  SerialiseWith(handle, value, WriteBoxDecorations);
}
void SerialiseWhiteboardStrokes(const NQ::FileHandle& handle,
                                const std::vector<WhiteboardStroke>& value) {
  SerialiseWith(handle, value, WriteWhiteboardStrokes);
}
void SerialiseAngleMeasurements(const NQ::FileHandle& handle,
                                const std::vector<AngleAnchor>& value) {
  SerialiseWith(handle, value, WriteAngleMeasurements);
}
void SerialiseLengthMeasurements(const NQ::FileHandle& handle,
                                 const std::vector<LengthMeasurement>& value) {
  SerialiseWith(handle, value, WriteLengthMeasurements);
}
void SerialiseSurfaceTagOpacities(const NQ::FileHandle& handle, const SurfaceTagOpacities& value) {
  SerialiseWith(handle, value, WriteSurfaceTagOpacities);
}
void SerialiseMaskStrokes(const NQ::FileHandle& handle, const std::vector<MaskStroke>& value) {
  SerialiseWith(handle, value, WriteMaskStrokes);
}
void SerialiseTransferFunctionColors(const NQ::FileHandle& handle,
                                     const std::vector<TransferFunctionColor>& value) {
  SerialiseWith(handle, value, WriteTransferFunctionColors);
}
void SerialiseTransferFunctionOpacity(const NQ::FileHandle& handle,
                                      const std::vector<TransferFunctionOpacity>& value) {
  SerialiseWith(handle, value, WriteTransferFunctionOpacity);
}
void SerialiseMultiTrackingSeries(const NQ::FileHandle& handle, const MultiTrackingSeries& value) {
  SerialiseWith(handle, value, WriteMultiTrackingSeries);
}
void SerialiseLabels(const NQ::FileHandle& handle, const std::vector<PlacedLabelInfo>& value) {
  SerialiseWith(handle, value, WriteLabels);
}
void SerialiseLeaderLabels(const NQ::FileHandle& handle,
                           const std::vector<PlacedLeaderLabelInfo>& value) {
  SerialiseWith(handle, value, WriteLeaderLabels);
}
void SerialiseMaskTexelByID(const NQ::FileHandle& handle, const std::vector<MaskTexel>& value) {
  SerialiseWith(handle, value, WriteMaskTexelByID);
}
// Unlike the lists above, the writer's output has a length set by the array sizes alone: 2 bytes
// per sample plus 12 for each slot, and 4 at the end.
void SerialiseUserAudioBuffers(const NQ::FileHandle& handle, const UserAudioBuffers& value) {
  SerialiseWith(handle, value, WriteUserAudioBuffers);
}

}  // namespace NQSerialisation
