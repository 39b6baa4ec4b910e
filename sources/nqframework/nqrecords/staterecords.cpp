/*
 * Gives the state's records named write and read functions, each running the record archive for
 * one type. Both directions follow the same TransferFields lists, so a pair stays mirrored without
 * layout code of its own. The Serialise functions at the end take a file handle and hand
 * SerialiseWith the matching writer, or a string primitive for plain text. No version number is
 * put in front of a record here, so inserting, dropping or reordering a field in a TransferFields
 * list changes how data already stored is read.
 */
#include "nqframework/nqrecords/staterecords.h"

namespace NQSerialisation {

using namespace StateRecords;

// Field order and widths come from the archive's handling of the type. A record type it does not
// know as a primitive or container needs a TransferFields overload, or this call fails to compile
// in the last branch of Field.
void WriteColorPoint(Serialiser& s, const ColorPoint& value) { WriteFields(s, value); }
void ReadColorPoint(Serialiser& s, ColorPoint& value) { ReadFields(s, value); }
// The list form is an int32 count followed by the fields of each item, so an empty list still
// takes four bytes.
void WriteCountingPoints(Serialiser& s, const std::vector<ColorPoint>& value) {
  WriteFields(s, value);
}
void ReadCountingPoints(Serialiser& s, std::vector<ColorPoint>& value) { ReadFields(s, value); }
void WriteCountingPointColorMap(Serialiser& s, const CountingPointColorMap& value) {
  WriteFields(s, value);
}
void ReadCountingPointColorMap(Serialiser& s, CountingPointColorMap& value) {
  ReadFields(s, value);
}
void WriteArrowDecorations(Serialiser& s, const std::vector<Arrow>& value) {
  WriteFields(s, value);
}
void ReadArrowDecorations(Serialiser& s, std::vector<Arrow>& value) { ReadFields(s, value); }
// The qualified name selects the record type even where another Box is visible beside the using
// directive.
void WriteBoxDecorations(Serialiser& s, const std::vector<StateRecords::Box>& value) {
  WriteFields(s, value);
}
void ReadBoxDecorations(Serialiser& s, std::vector<StateRecords::Box>& value) {
  ReadFields(s, value);
}
void WriteWhiteboardStroke(Serialiser& s, const WhiteboardStroke& value) { WriteFields(s, value); }
void ReadWhiteboardStroke(Serialiser& s, WhiteboardStroke& value) { ReadFields(s, value); }
// Items pass through the archive's Field, not through WriteWhiteboardStroke, so special handling
// added to the single-stroke pair would not reach strokes in a list. A list of one stroke also
// differs from a lone stroke by the four count bytes in front; the two forms cannot be read for
// each other. Mask strokes and drawing nodes follow the same split.
void WriteWhiteboardStrokes(Serialiser& s, const std::vector<WhiteboardStroke>& value) {
  WriteFields(s, value);
}
void ReadWhiteboardStrokes(Serialiser& s, std::vector<WhiteboardStroke>& value) {
  ReadFields(s, value);
}
void WriteAngleMeasurements(Serialiser& s, const std::vector<AngleAnchor>& value) {
  WriteFields(s, value);
}
void ReadAngleMeasurements(Serialiser& s, std::vector<AngleAnchor>& value) {
  ReadFields(s, value);
}
void WriteLengthMeasurements(Serialiser& s, const std::vector<LengthMeasurement>& value) {
  WriteFields(s, value);
}
void ReadLengthMeasurements(Serialiser& s, std::vector<LengthMeasurement>& value) {
  ReadFields(s, value);
}
void WriteSurfaceTagOpacities(Serialiser& s, const SurfaceTagOpacities& value) {
  WriteFields(s, value);
}
void ReadSurfaceTagOpacities(Serialiser& s, SurfaceTagOpacities& value) { ReadFields(s, value); }
void WriteMaskStroke(Serialiser& s, const MaskStroke& value) { WriteFields(s, value); }
void ReadMaskStroke(Serialiser& s, MaskStroke& value) { ReadFields(s, value); }
void WriteMaskStrokes(Serialiser& s, const std::vector<MaskStroke>& value) {
  WriteFields(s, value);
}
void ReadMaskStrokes(Serialiser& s, std::vector<MaskStroke>& value) { ReadFields(s, value); }
void WriteTransferFunctionColors(Serialiser& s, const std::vector<TransferFunctionColor>& value) {
  WriteFields(s, value);
}
void ReadTransferFunctionColors(Serialiser& s, std::vector<TransferFunctionColor>& value) {
  ReadFields(s, value);
}
void WriteTransferFunctionOpacity(Serialiser& s,
                                  const std::vector<TransferFunctionOpacity>& value) {
  WriteFields(s, value);
}
void ReadTransferFunctionOpacity(Serialiser& s, std::vector<TransferFunctionOpacity>& value) {
  ReadFields(s, value);
}
void WriteMeshTransforms(Serialiser& s, const MeshTransforms& value) { WriteFields(s, value); }
void ReadMeshTransforms(Serialiser& s, MeshTransforms& value) { ReadFields(s, value); }
// A std::map iterates in ascending key order, so the same entries give the same bytes whatever
// order they were added in. Two entries take 36 bytes: 4 for the count, then twice 4 for the key
// and 12 for the vector.
void WriteFramePositions(Serialiser& s, const std::map<int32_t, glm::vec3>& value) {
  WriteFields(s, value);
}
// The smallest entry is 16 bytes (4 + 12), the bound handed to ReadMap; a stored count of 100
// therefore stands for at least 1600 bytes of entries.
void ReadFramePositions(Serialiser& s, std::map<int32_t, glm::vec3>& value) {
  ReadFields(s, value);
}
void WriteMultiTrackingSeries(Serialiser& s, const MultiTrackingSeries& value) {
  WriteFields(s, value);
}
void ReadMultiTrackingSeries(Serialiser& s, MultiTrackingSeries& value) { ReadFields(s, value); }
void WriteDrawingNode(Serialiser& s, const DrawingNode& value) { WriteFields(s, value); }
void ReadDrawingNode(Serialiser& s, DrawingNode& value) { ReadFields(s, value); }
void WriteDrawingNodeList(Serialiser& s, const std::vector<DrawingNode>& value) {
  WriteFields(s, value);
}
void ReadDrawingNodeList(Serialiser& s, std::vector<DrawingNode>& value) { ReadFields(s, value); }
void WriteLabels(Serialiser& s, const std::vector<PlacedLabelInfo>& value) {
  WriteFields(s, value);
}
void ReadLabels(Serialiser& s, std::vector<PlacedLabelInfo>& value) { ReadFields(s, value); }
void WriteLeaderLabels(Serialiser& s, const std::vector<PlacedLeaderLabelInfo>& value) {
  WriteFields(s, value);
}
void ReadLeaderLabels(Serialiser& s, std::vector<PlacedLeaderLabelInfo>& value) {
  ReadFields(s, value);
}
void WriteMaskTexelByID(Serialiser& s, const std::vector<MaskTexel>& value) {
  WriteFields(s, value);
}
void ReadMaskTexelByID(Serialiser& s, std::vector<MaskTexel>& value) { ReadFields(s, value); }
// The archive has a writer but no reader for signed 16-bit values, so a ReadFields counterpart
// would not compile for a record that holds them.
void WriteUserAudioBuffers(Serialiser& s, const UserAudioBuffers& value) {
  WriteFields(s, value);
}

// The archive's own string fields also go through WriteString, so text has one encoding in both
// places: "abc" takes 7 bytes, a 4-byte length and three characters.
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
// WriteLabels puts no type mark in front of its list, so whoever reads the handle must already
// know that it holds labels and not leader labels.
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
void SerialiseUserAudioBuffers(const NQ::FileHandle& handle, const UserAudioBuffers& value) {
  SerialiseWith(handle, value, WriteUserAudioBuffers);
}

}  // namespace NQSerialisation
