#pragma once
// The 32 variable-size values of the world state, each serialised in its own
// section of one growable memory stream. Section i runs from offset i to
// offset i+1 (section 31 to the end of the stream). Offsets never decrease
// and every section holds exactly one record of its kind (at least 4 bytes).
// Rewriting a section of another size moves the later sections and their
// offsets; the stream never shrinks, so after a section has become shorter
// the stream may end with bytes that belong to no section.
//
// Sections, the state item that fills each and its initial value:
//   0-3   OpenedProject, AttachedProject, ShaderUniforms, AttachedShaderUniforms: ""
//   4, 5  ToolNames (first, second tool per slot): 32 ""     6 UserGeometry: 32 ""
//   7 CountingPoints  8 CountingPointColorMap  9 ArrowDecorations  10 BoxDecorations
//   11 UserNames: 32 ""  12 UserAffiliations: 32 ""  13 WhiteboardStrokes
//   14 AngleMeasurements  15 LengthMeasurements  16 SurfaceTagOpacities  17 MaskStrokes
//   18 TransferFunctionColors  19 TransferFunctionOpacity  20 IndependentMeshTransforms
//   21 PaletteHash: ""  22 PaletteRaster, 23 AttachedPaletteRaster: empty raster
//   24 AttachedPaletteHash: ""  25 MultiTrackingSeries  26 UserAvatarURLs: 32 ""
//   27 DrawingPoints: 32 zero nodes  28 Labels  29 SelectedMesh: ""
//   30 MaskIdTexelPairs  31 LeaderLabels
// (lists and maps not named with a value start empty).
//
// The offsets and the stream are public: the holder of section 31 may write
// it in place (seek to offset 31 and write the record), as the leader labels
// do. Threads: no lock; one thread at a time (the render thread for the
// application's world state). Setters and readers throw the serialisation
// error when the stream refuses a write or runs short.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/staterecords.h"

class StateBuffer {
 public:
  static constexpr int kSectionCount = 32;
  static constexpr int kUserSlots = 32;

  enum Section : int {
    OpenedProject = 0,
    AttachedProject = 1,
    ShaderUniforms = 2,
    AttachedShaderUniforms = 3,
    FirstToolNames = 4,
    SecondToolNames = 5,
    UserGeometry = 6,
    CountingPoints = 7,
    CountingPointColorMap = 8,
    ArrowDecorations = 9,
    BoxDecorations = 10,
    UserNames = 11,
    UserAffiliations = 12,
    WhiteboardStrokes = 13,
    AngleMeasurements = 14,
    LengthMeasurements = 15,
    SurfaceTagOpacities = 16,
    MaskStrokes = 17,
    TransferFunctionColors = 18,
    TransferFunctionOpacity = 19,
    IndependentMeshTransforms = 20,
    PaletteHash = 21,
    PaletteRaster = 22,
    AttachedPaletteRaster = 23,
    AttachedPaletteHash = 24,
    MultiTrackingSeries = 25,
    UserAvatarURLs = 26,
    DrawingPoints = 27,
    Labels = 28,
    SelectedMesh = 29,
    MaskIdTexelPairs = 30,
    LeaderLabels = 31,
  };

  // A new stream with every section at its initial value: 2520 bytes.
  StateBuffer();
  // Copies are independent: their own stream holding all of the source's
  // bytes, and the source's offsets.
  StateBuffer(const StateBuffer& other);
  StateBuffer& operator=(const StateBuffer& other);
  StateBuffer(StateBuffer&&) noexcept = default;
  StateBuffer& operator=(StateBuffer&&) noexcept = default;
  void CopyFrom(const StateBuffer& other);

  void SetString(int section, const std::string& value);
  void SetStringList(int section, const std::vector<std::string>& value);
  void SetCountingPoints(int section, const std::vector<StateRecords::ColorPoint>& value);
  void SetCountingPointColorMap(int section, const NQSerialisation::CountingPointColorMap& value);
  void SetArrowDecorations(int section, const std::vector<StateRecords::Arrow>& value);
  void SetBoxDecorations(int section, const std::vector<StateRecords::Box>& value);
  void SetWhiteboardStrokes(int section, const std::vector<StateRecords::WhiteboardStroke>& value);
  void SetAngleMeasurements(int section, const std::vector<StateRecords::AngleAnchor>& value);
  void SetLengthMeasurements(int section,
                             const std::vector<StateRecords::LengthMeasurement>& value);
  void SetSurfaceTagOpacities(int section, const NQSerialisation::SurfaceTagOpacities& value);
  void SetMaskStrokes(int section, const std::vector<StateRecords::MaskStroke>& value);
  void SetTransferFunctionColors(int section,
                                 const std::vector<StateRecords::TransferFunctionColor>& value);
  void SetTransferFunctionOpacity(int section,
                                  const std::vector<StateRecords::TransferFunctionOpacity>& value);
  void SetMeshTransforms(int section, const NQSerialisation::MeshTransforms& value);
  void SetRasterPalette(int section, const Raster& value);
  void SetMultiTrackingSeries(int section, const NQSerialisation::MultiTrackingSeries& value);
  void SetDrawingPoints(int section, const std::vector<StateRecords::DrawingNode>& value);
  void SetLabels(int section, const std::vector<StateRecords::PlacedLabelInfo>& value);
  void SetLeaderLabels(int section, const std::vector<StateRecords::PlacedLeaderLabelInfo>& value);
  void SetMaskTexelByID(int section, const std::vector<StateRecords::MaskTexel>& value);
  // Append one element to the list a section holds (a 32-bit count, then
  // the elements) in place: the count is rewritten and the element goes at
  // the section's end, so an append costs the element and the later
  // sections, never the list itself. Not for the last section, whose end
  // may hold stale bytes.
  void AppendWhiteboardStroke(int section, const StateRecords::WhiteboardStroke& stroke);
  void AppendMaskStroke(int section, const StateRecords::MaskStroke& stroke);

  // Section readers: an empty section leaves the value as it was.
  void ReadSection(int section, std::string& value) const;
  void ReadSection(int section, std::vector<std::string>& value) const;
  void ReadSection(int section, std::vector<StateRecords::ColorPoint>& value) const;
  void ReadSection(int section, NQSerialisation::CountingPointColorMap& value) const;
  void ReadSection(int section, std::vector<StateRecords::Arrow>& value) const;
  void ReadSection(int section, std::vector<StateRecords::Box>& value) const;
  void ReadSection(int section, std::vector<StateRecords::WhiteboardStroke>& value) const;
  void ReadSection(int section, std::vector<StateRecords::AngleAnchor>& value) const;
  void ReadSection(int section, std::vector<StateRecords::LengthMeasurement>& value) const;
  void ReadSection(int section, NQSerialisation::SurfaceTagOpacities& value) const;
  void ReadSection(int section, std::vector<StateRecords::MaskStroke>& value) const;
  void ReadSection(int section, std::vector<StateRecords::TransferFunctionColor>& value) const;
  void ReadSection(int section, std::vector<StateRecords::TransferFunctionOpacity>& value) const;
  void ReadSection(int section, NQSerialisation::MeshTransforms& value) const;
  void ReadSection(int section, Raster& value) const;
  void ReadSection(int section, NQSerialisation::MultiTrackingSeries& value) const;
  void ReadSection(int section, std::vector<StateRecords::PlacedLabelInfo>& value) const;
  void ReadSection(int section, std::vector<StateRecords::PlacedLeaderLabelInfo>& value) const;
  void ReadSection(int section, std::vector<StateRecords::MaskTexel>& value) const;
  void ReadDrawingSection(int section, std::vector<StateRecords::DrawingNode>& value) const;

  // Bytes of a section (0 for an index outside 0 to 31).
  uint64_t GetSectionLength(int section) const;
  // The first section whose bytes are not one whole record of its kind, or
  // -1 when every section reads. Each record is read within its own
  // section (it may not run on into the next one; the last section may be
  // followed by bytes of no section); an empty section reads, as its
  // readers leave their value alone. The section readers throw on a record
  // that does not decode, and most of their callers read a section every
  // frame: a buffer that comes from elsewhere (a peer, a file) is checked
  // once, before it is taken.
  int FindUnreadableSection() const;
  // True when the offsets fit the rules above for a stream of `streamSize`
  // bytes; readers of stored buffers check this before taking them.
  static bool AreOffsetsValid(const std::array<uint64_t, kSectionCount>& offsets,
                              uint64_t streamSize);

  std::array<uint64_t, kSectionCount> m_sectionOffsets{};
  NQ::FileHandle m_data;

 private:
  template <typename T, typename WriteRecord>
  void SetSection(int section, const T& value, WriteRecord writeRecord);
  template <typename T, typename WriteElement>
  void AppendToList(int section, const T& element, WriteElement writeElement);
  template <typename T, typename ReadRecord>
  void ReadSectionWith(int section, T& value, ReadRecord readRecord) const;
  // Moves the bytes after `section` so that the section can hold `newLength`.
  void ResizeSection(int section, uint64_t newLength);
};
