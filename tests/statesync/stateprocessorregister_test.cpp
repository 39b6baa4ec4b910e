/*
 * Checks what a single state item does to a WorldState once StateProcessorRegister::ProcessState
 * has read it. An Item writes a type id and payload into memory, and ApplyTo rewinds it, processes
 * it and returns how many bytes were left unread. The results show up in three places: fixed
 * values at byte offsets of the global record, variable-length values in sections of the state
 * buffer, and audio in a stream of its own. Refused items matter as much as accepted ones, since
 * they must change nothing and still be read to their end, or the next item in the stream would
 * start at the wrong byte.
 */
#include "statesync/stateprocessorregister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "network/droppedinput.h"
#include "nqframework/recordtesting.h"
#include "nqframework/nqrecords/staterecords.h"
#include "statesync/worldstate.h"
#include "support/logcapture.h"

using namespace NQSerialisation;
using namespace record_testing;
using StateSync::WorldState;
using R = StateSync::GlobalStateRecord;
using IP = IStateProcessor;

namespace {

// The item table in registration order, as peers must agree on it.
const char* const kItemNames[] = {"ProjectTransformation",
                                  "AttachedProjectTransformation",
                                  "OpenedProject",
                                  "AttachedProject",
                                  "Cutplanes",
                                  "HeadTransform",
                                  "HandleTransforms",
                                  "ToolNames",
                                  "UserGeometry",
                                  "UserAudioBuffer",
                                  "CountingPointUniqueID",
                                  "ROI",
                                  "ShaderVariant",
                                  "ShaderUniforms",
                                  "ShaderRenderID",
                                  "ColorMatrix",
                                  "ColorPalette",
                                  "PaletteHash",
                                  "AttachedShaderVariant",
                                  "AttachedShaderUniforms",
                                  "AttachedShaderRenderID",
                                  "AttachedColorMatrix",
                                  "AttachedColorPalette",
                                  "AttachedPaletteHash",
                                  "PaletteRaster",
                                  "AttachedPaletteRaster",
                                  "CountingPoints",
                                  "CountingPointColorMap",
                                  "ArrowDecorations",
                                  "BoxDecorations",
                                  "UserNames",
                                  "UserAffiliations",
                                  "UserColors",
                                  "MeshTransformation",
                                  "AttachedMeshTransformation",
                                  "WhiteboardStrokes",
                                  "ShouldClearWhiteboard",
                                  "AreMenusOpen",
                                  "SupplementalImage",
                                  "AngleMeasurements",
                                  "LengthMeasurements",
                                  "Labels",
                                  "LeaderLabels",
                                  "SelectedMesh",
                                  "SurfaceTagOpacities",
                                  "SurfaceGlobalOpacity",
                                  "TransferFunctionColors",
                                  "TransferFunctionOpacity",
                                  "UserEmotions",
                                  "ConfettiBuffer",
                                  "IsRoomOn",
                                  "FurnitureSettingID",
                                  "ChairCount",
                                  "SkyboxID",
                                  "NarrationState",
                                  "NarrationMenuState",
                                  "NarrationMenuTransform",
                                  "InactiveUsers",
                                  "MutedUsers",
                                  "PartyMode",
                                  "RoiLocked",
                                  "RoomBrightness",
                                  "UseAutoBrightness",
                                  "MaskStrokes",
                                  "IndependentMeshTransforms",
                                  "NarrationViewerPosition",
                                  "NarrationViewerLookDirection",
                                  "MVDTransformation",
                                  "MVDAxisIndex",
                                  "MVDSource",
                                  "AreLeftRadialMenusOpen",
                                  "AreRightRadialMenusOpen",
                                  "RightRadialMenuSelection",
                                  "LeftRadialMenuSelection",
                                  "OverlapMasks",
                                  "CutMeshes",
                                  "MeshCutDistance",
                                  "TimepointID",
                                  "AttachedTimepointID",
                                  "IsMoviePlaying",
                                  "IsAttachedMoviePlaying",
                                  "FrameHz",
                                  "AttachedFrameHz",
                                  "MultiTrackingSeries",
                                  "MultiTrackingHash",
                                  "UserAvatarVersions",
                                  "UserAvatarURLs",
                                  "DrawingPoints",
                                  "IsMirrorModeEnabled",
                                  "UserAudioBufferMeans",
                                  "RayCasterTransform",
                                  "IsRayCasterSaved",
                                  "DroneCameraTransform",
                                  "IsShowingMasks",
                                  "MaskIdTexelPairs",
                                  "SpinData",
                                  "CutplaneAngleOffset",
                                  "HardwareType",
                                  "UseHighestTagOpacity",
                                  "MenuPanelVisibility",
                                  "IsPassthroughModeEnabled",
                                  "RoomAccessCode"};

// SHA-256 of the names above followed by "12", computed outside the engine.
constexpr const char* kExpectedHash =
    "a951a47713d2921053593fbc6d1f0834aa548b7e693a0f62daee013250d41f2c";

// Adding, removing, renaming or reordering an item changes the digest, so the table, the count and
// the expected hash have to change together. The name string is compared as well, because it shows
// which item differs where a digest cannot.
TEST(StateProcessorRegisterTest, HashIsTheDigestOfTheNamesInOrder) {
  std::string names;
  for (const char* name : kItemNames) names += name;
  EXPECT_EQ(std::size(kItemNames), 102u);
  EXPECT_EQ(StateProcessorRegister::GetProcessorNames(), names + "12");
  EXPECT_EQ(StateProcessorRegister::GetProcessorHash(), kExpectedHash);
  // Constructing another register must leave the names and their digest as they were, rather than
  // add the items a second time.
  StateProcessorRegister again;
  EXPECT_EQ(StateProcessorRegister::GetProcessorHash(), kExpectedHash);
}

// Builds one item: the type id, then whatever `payload` writes.
class Item {
 public:
  // The type id goes in first because ProcessState reads it to pick the processor. The payload
  // calls that follow must write the fields in the order that processor reads them.
  explicit Item(uint32_t type)
      : m_handle(NewMemoryHandle()), m_s(Serialiser::ForWriting(m_handle)) {
    WriteUInt(m_s, type);
  }
  // For payloads that have no chained method here, such as doubles and lists. It returns the
  // serialiser and not the Item, so a chain ends with it and the Item needs a name.
  Serialiser& Payload() { return m_s; }
  Item& UInt(uint32_t v) {
    WriteUInt(m_s, v);
    return *this;
  }
  Item& Int(int32_t v) {
    WriteInt(m_s, v);
    return *this;
  }
  Item& Byte(uint8_t v) {
    WriteByte(m_s, v);
    return *this;
  }
  Item& Mat(const glm::mat4& m) {
    WriteMat4(m_s, m);
    return *this;
  }
  Item& Text(const std::string& t) {
    WriteString(m_s, t);
    return *this;
  }
  // Applies the item to `world` and returns the bytes it left unread.
  size_t ApplyTo(WorldState& world, bool restrict = false,
                 Network::DroppedInput* refusals = nullptr) {
    // Rewinding first lets one Item be applied again and again, as the counter test does for 30
    // rounds. ProcessState may throw on a short payload, and then no count is returned.
    NQ::FileHandle stream = m_handle;
    stream.Seek(0);
    StateProcessorRegister::ProcessState(&world, stream, restrict, refusals);
    return stream.GetSize() - stream.Tell();
  }
  size_t Size() const { return m_handle.GetSize(); }

 private:
  // Must stay declared before m_s: members are initialised in the order of declaration, and the
  // serialiser is built from this handle.
  NQ::FileHandle m_handle;
  Serialiser m_s;
};

// The tests lean on these defaults: a SkyboxID of -1, head transforms and cut planes of zero, 32
// empty user names, and the remote-state flag not set.
WorldState Fresh() {
  WorldState world;
  world.ResetToDefaults();
  return world;
}

// Holds 1 to 16 in memory order, so m[0][0] is 1, m[1][0] is 5 and m[3][3] is 16. No two elements
// match, so a transposed or shifted matrix compares unequal; it is also neither zero nor identity,
// which some processors treat specially.
glm::mat4 Distinct() {
  glm::mat4 m;
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(i + 1);
  return m;
}

TEST(StateProcessorTest, ZeroProjectTransformIsIgnoredButStillSetsTheFlag) {
  WorldState world = Fresh();
  const glm::mat4 before = world.GetField<glm::mat4>(R::ProjectTransformation);
  // A matrix of zeros is read in full and then dropped without an error. The item still counts as
  // processed, so the flag checked below is set, unlike for an unknown type or a restricted call.
  EXPECT_EQ(Item(IP::ProjectTransformation).Mat(glm::mat4(0.0f)).ApplyTo(world), 0u);
  EXPECT_EQ(world.GetField<glm::mat4>(R::ProjectTransformation), before);
  EXPECT_TRUE(world.GetIsRemoteState());
  Item(IP::AttachedProjectTransformation).Mat(Distinct()).ApplyTo(world);
  EXPECT_EQ(world.GetField<glm::mat4>(R::AttachedProjectTransformation), Distinct());
}

TEST(StateProcessorTest, FixedValuesLandAtTheirOffsets) {
  WorldState world = Fresh();
  Item(IP::SkyboxID).Int(12).ApplyTo(world);
  Item(IP::IsRoomOn).Byte(0).ApplyTo(world);
  Item(IP::NarrationMenuState).Payload();
  Item colorMatrix(IP::ColorMatrix);
  colorMatrix.Int(1).Int(2).Int(3).Int(4).ApplyTo(world);
  Item hash(IP::MultiTrackingHash);
  // The field is 65 bytes: 64 characters and a closing zero. Nothing left unread shows that the
  // zero belongs to the payload, and the check at offset 63 covers the last character.
  for (int i = 0; i < 65; ++i) hash.Byte(i < 64 ? 'f' : 0);
  EXPECT_EQ(hash.ApplyTo(world), 0u);
  Item(IP::MenuPanelVisibility).UInt(0xABCD).ApplyTo(world);
  EXPECT_EQ(world.GetField<int32_t>(R::SkyboxID), 12);
  EXPECT_EQ(world.GetField<uint8_t>(R::IsRoomOn), 0);
  EXPECT_EQ(world.GetField<glm::ivec4>(R::ColorMatrix), glm::ivec4(1, 2, 3, 4));
  EXPECT_EQ(world.GetField<char>(R::MultiTrackingHash + 63), 'f');
  EXPECT_EQ(world.GetField<uint32_t>(R::MenuPanelVisibility), 0xABCDu);
}

TEST(StateProcessorTest, PerUserValuesGoToTheirSlot) {
  WorldState world = Fresh();
  // Per-user items carry the slot before the value, which lands at the field's offset plus slot
  // times element size. A matrix is 64 bytes, so slot 5 starts 320 bytes in; slot 4 is checked as
  // well, to catch a write that is one slot off.
  Item(IP::HeadTransform).UInt(5).Mat(Distinct()).ApplyTo(world);
  // One item fills two separate arrays, the first matrix going to HandleTransformsFirst and the
  // second to HandleTransformsSecond, at the same slot.
  Item(IP::HandleTransforms).UInt(2).Mat(Distinct()).Mat(glm::mat4(3.0f)).ApplyTo(world);
  // Slot 31 is the last one, 124 bytes into the field.
  Item(IP::UserColors).UInt(31).Int(-5).ApplyTo(world);
  Item(IP::HardwareType).UInt(4).Byte(2).ApplyTo(world);
  Item confetti(IP::ConfettiBuffer);
  // The payload is packed into 9 bytes after the slot, a double and a byte, but an element in the
  // record takes 16. Slot 1 therefore starts at 16 and its byte lies at 16 + 8.
  confetti.UInt(1);
  WriteDouble(confetti.Payload(), 2.5);
  confetti.Byte(1).ApplyTo(world);
  EXPECT_EQ(world.GetField<glm::mat4>(R::HeadTransform + 5 * 64), Distinct());
  EXPECT_EQ(world.GetField<glm::mat4>(R::HeadTransform + 4 * 64), glm::mat4(0.0f));
  EXPECT_EQ(world.GetField<glm::mat4>(R::HandleTransformsFirst + 2 * 64), Distinct());
  EXPECT_EQ(world.GetField<glm::mat4>(R::HandleTransformsSecond + 2 * 64), glm::mat4(3.0f));
  EXPECT_EQ(world.GetField<int32_t>(R::UserColors + 31 * 4), -5);
  EXPECT_EQ(world.GetField<int8_t>(R::HardwareType + 4), 2);
  EXPECT_EQ(world.GetField<double>(R::ConfettiBuffer + 16), 2.5);
  EXPECT_EQ(world.GetField<uint8_t>(R::ConfettiBuffer + 16 + 8), 1);
}

TEST(StateProcessorTest, SlotOutsideTheRoomIsConsumedAndChangesNothing) {
  WorldState world = Fresh();
  const auto before = BytesOf(world.GetGlobalStream());
  Item head(IP::HeadTransform);
  // Slots end at 31. The item is 4 bytes of type, 4 of slot and 64 of matrix; the trailing integer
  // must be all that is left.
  head.UInt(40).Mat(Distinct()).Int(999);  // a second item's worth of bytes follows
  EXPECT_EQ(head.ApplyTo(world), 4u) << "slot and matrix consumed: 68 bytes";
  // Slot 32 is the first one outside. Written anyway, it would fall just past the array, into
  // whatever the record holds next.
  EXPECT_EQ(Item(IP::HandleTransforms).UInt(32).Mat(Distinct()).Mat(Distinct()).ApplyTo(world), 0u);
  EXPECT_EQ(Item(IP::UserEmotions).UInt(99).Byte(3).ApplyTo(world), 0u);
  // This field is one 32-bit mask, and shifting a 32-bit value by 35 has no defined result in C++,
  // so the slot has to be checked before the bit is formed.
  EXPECT_EQ(Item(IP::MutedUsers).UInt(35).Byte(1).ApplyTo(world), 0u);
  EXPECT_EQ(Item(IP::UserNames).UInt(32).Text("x").ApplyTo(world), 0u);
  // The whole record is compared, not just the fields named, so a write past the end of an array
  // is noticed too. Names are kept in the state buffer and need the separate check below.
  EXPECT_EQ(BytesOf(world.GetGlobalStream()), before);
  std::vector<std::string> names;
  world.GetStateBuffer().ReadSection(StateBuffer::UserNames, names);
  EXPECT_EQ(names, std::vector<std::string>(32));
}

TEST(StateProcessorTest, PerUserBitsSetAndClear) {
  WorldState world = Fresh();
  // The payload is a slot and an on/off byte. Slot 3 sets bit 3 and slot 31 the top bit; clearing
  // slot 3 later must leave the top bit alone.
  Item(IP::MutedUsers).UInt(3).Byte(1).ApplyTo(world);
  Item(IP::MutedUsers).UInt(31).Byte(1).ApplyTo(world);
  EXPECT_EQ(world.GetField<uint32_t>(R::MutedUsers), (1u << 3) | (1u << 31));
  Item(IP::MutedUsers).UInt(3).Byte(0).ApplyTo(world);
  Item(IP::AreLeftRadialMenusOpen).Int(0).Byte(1).ApplyTo(world);
  EXPECT_EQ(world.GetField<uint32_t>(R::MutedUsers), 1u << 31);
  EXPECT_EQ(world.GetField<uint32_t>(R::AreLeftRadialMenusOpen), 1u);
  // Unlike the two fields above, this item has no slot: its payload is the whole mask and replaces
  // the one held.
  Item(IP::AreMenusOpen).UInt(0x0F).ApplyTo(world);
  EXPECT_EQ(world.GetField<uint32_t>(R::AreMenusOpen), 0x0Fu);
}

TEST(StateProcessorTest, SectionsAreRewritten) {
  WorldState world = Fresh();
  Item(IP::OpenedProject).Text("brain").ApplyTo(world);
  // The two texts go to different sections, each into entry 2 of its list of 32.
  Item(IP::ToolNames).UInt(2).Text("left").Text("right").ApplyTo(world);
  Item(IP::UserAvatarURLs).UInt(31).Text("url").ApplyTo(world);
  Item counting(IP::CountingPoints);
  // A list item carries its own count and replaces the section, whereas the per-user texts above
  // change one entry of a list that is already there.
  WriteCountingPoints(counting.Payload(), {{{1, 2, 3}, 4, 5}});
  counting.ApplyTo(world);
  const StateBuffer& buffer = world.GetStateBuffer();
  std::string opened;
  buffer.ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "brain");
  std::vector<std::string> first, second, urls;
  buffer.ReadSection(StateBuffer::FirstToolNames, first);
  buffer.ReadSection(StateBuffer::SecondToolNames, second);
  buffer.ReadSection(StateBuffer::UserAvatarURLs, urls);
  EXPECT_EQ(first[2], "left");
  EXPECT_EQ(second[2], "right");
  EXPECT_EQ(urls[31], "url");
  std::vector<StateRecords::ColorPoint> points;
  buffer.ReadSection(StateBuffer::CountingPoints, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].uniqueID, 5);
}

TEST(StateProcessorTest, StrokesAreAppended) {
  WorldState world = Fresh();
  for (int i = 0; i < 2; ++i) {
    Item stroke(IP::WhiteboardStrokes);
    // The payload is a single stroke without a count, because this item adds to the list instead
    // of replacing it. The x of each stroke is its index, so the last check also covers the order.
    WriteWhiteboardStroke(stroke.Payload(), {{i, 0}, {1, 1}, {255, 0, 0, 255}, 2.0f});
    EXPECT_EQ(stroke.ApplyTo(world), 0u);
  }
  std::vector<StateRecords::WhiteboardStroke> strokes;
  world.GetStateBuffer().ReadSection(StateBuffer::WhiteboardStrokes, strokes);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[1].first.x, 1);
}

TEST(StateProcessorTest, IdentityRemovesAMeshTransformAndOthersSetIt) {
  WorldState world = Fresh();
  // Reads the section anew on each call, so the checks see what is stored at that moment and not
  // an earlier copy.
  const auto transforms = [&world] {
    MeshTransforms map;
    world.GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, map);
    return map;
  };
  // Identity for a name that has no entry must not create one. The same item further down, with an
  // entry present, removes it.
  Item(IP::IndependentMeshTransforms).Text("cortex").Mat(glm::mat4(1.0f)).ApplyTo(world);
  EXPECT_TRUE(transforms().empty());
  Item(IP::IndependentMeshTransforms).Text("cortex").Mat(Distinct()).ApplyTo(world);
  EXPECT_EQ(transforms().at("cortex"), Distinct());
  Item(IP::IndependentMeshTransforms).Text("cortex").Mat(glm::mat4(1.0f)).ApplyTo(world);
  EXPECT_TRUE(transforms().empty());
}

TEST(StateProcessorTest, DrawingPointReplacesItsSlotsNode) {
  WorldState world = Fresh();
  // The slot comes first and then one node. The section always holds 32 nodes, so the item
  // replaces entry 7 and the neighbouring entry 6 keeps its strokeID of 0.
  Item drawing(IP::DrawingPoints);
  drawing.UInt(7);
  StateRecords::DrawingNode node;
  node.values[0] = 1.5f;
  node.strokeID = 9;
  WriteDrawingNode(drawing.Payload(), node);
  EXPECT_EQ(drawing.ApplyTo(world), 0u);
  std::vector<StateRecords::DrawingNode> nodes;
  world.GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, nodes);
  ASSERT_EQ(nodes.size(), 32u);
  EXPECT_EQ(nodes[7].strokeID, 9);
  EXPECT_EQ(nodes[6].strokeID, 0);
}

TEST(StateProcessorTest, LeaderLabelsAreWrittenOverTheLastSection) {
  WorldState world = Fresh();
  // Leader labels occupy section 31. Rewriting it changes the length of the stream, but there is
  // no later offset to move.
  const auto offsets = world.GetStateBuffer().m_sectionOffsets;
  Item leaders(IP::LeaderLabels);
  WriteLeaderLabels(leaders.Payload(), {{1, {}, "note", 1.0f, {}}});
  leaders.ApplyTo(world);
  EXPECT_EQ(world.GetStateBuffer().m_sectionOffsets, offsets);
  std::vector<StateRecords::PlacedLeaderLabelInfo> read;
  world.GetStateBuffer().ReadSection(StateBuffer::LeaderLabels, read);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].text, "note");
}

TEST(StateProcessorTest, CutplanesNeedExactlyTen) {
  WorldState world = Fresh();
  testing_support::LogCapture log;
  // The nine planes are filled with 1 while the field starts at 0, so even one plane written
  // before the refusal would be seen in the first element.
  Item nine(IP::Cutplanes);
  WriteList(nine.Payload(), std::vector<glm::vec4>(9, glm::vec4(1)), WriteVec4);
  EXPECT_EQ(nine.ApplyTo(world), 0u);
  EXPECT_EQ(world.GetField<glm::vec4>(R::Cutplanes), glm::vec4(0));
  EXPECT_TRUE(log.Contains("Cutplanes item with 9 planes refused"));
  Item ten(IP::Cutplanes);
  // Only the last plane is set: it lies 9 * 16 = 144 bytes into the field, so finding it there
  // shows that the full ten were copied.
  std::vector<glm::vec4> planes(10);
  planes[9] = {1, 2, 3, 4};
  WriteList(ten.Payload(), planes, WriteVec4);
  ten.ApplyTo(world);
  EXPECT_EQ(world.GetField<glm::vec4>(R::Cutplanes + 9 * 16), glm::vec4(1, 2, 3, 4));
}

// A peer's annotation list (or tag opacities) with an element out of range
// is refused whole and named in the log: the section keeps what it held
// (here nothing), and a list in range of the same kind is taken.
TEST(StateProcessorTest, AnnotationListsOutOfRangeAreRefusedWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using W = std::function<void(Serialiser&, bool bad)>;
  struct Case {
    const char* what;
    uint32_t type;
    int section;
    W write;  // the list, with one element out of range when `bad`
    const char* refusal;
  };
  // `write` builds the same list for both runs and changes one value when `bad` is set, so a
  // refusal can only come from that value. Where the bad element is the second, as in the first
  // entry, the good one before it must not be kept. The in-range lists also mark the limits: tag
  // opacities of exactly 0 and 1 are taken, and so is a label text with bytes that are neither
  // printable nor valid UTF-8.
  const Case cases[] = {
      {"a counting point at NaN", IP::CountingPoints, StateBuffer::CountingPoints,
       [&](Serialiser& s, bool bad) { WriteCountingPoints(s, {{{1, 2, 3}, 4, 5}, {{bad ? nan : 1.0f, 0, 0}, 4, 6}}); },
       "CountingPoints item refused: counting point 1 has a position that is not a finite number"},
      {"a counting point of negative id", IP::CountingPoints, StateBuffer::CountingPoints,
       [&](Serialiser& s, bool bad) { WriteCountingPoints(s, {{{1, 2, 3}, 4, bad ? -1 : 1}}); },
       "counting point 0 has a negative id"},
      {"a negative count", IP::CountingPointColorMap, StateBuffer::CountingPointColorMap,
       [&](Serialiser& s, bool bad) { WriteCountingPointColorMap(s, {{2, bad ? -3 : 3}}); },
       "CountingPointColorMap item refused: counting colour 0 has a negative count"},
      {"an arrow at infinity", IP::ArrowDecorations, StateBuffer::ArrowDecorations,
       [&](Serialiser& s, bool bad) {
         // Infinity is refused along with NaN, so a check for NaN alone would not be enough.
         StateRecords::Arrow arrow;
         arrow.a = glm::vec4(bad ? std::numeric_limits<float>::infinity() : 1.0f, 0, 0, 1);
         WriteArrowDecorations(s, {arrow});
       },
       "ArrowDecorations item refused: arrow 0 has a position that is not a finite number"},
      {"an arrow of negative radius", IP::ArrowDecorations, StateBuffer::ArrowDecorations,
       [&](Serialiser& s, bool bad) {
         StateRecords::Arrow arrow;
         arrow.bRadius = bad ? -0.1f : 0.1f;
         WriteArrowDecorations(s, {arrow});
       },
       "arrow 0 has a negative or not finite size"},
      {"a box of negative id", IP::BoxDecorations, StateBuffer::BoxDecorations,
       [&](Serialiser& s, bool bad) {
         StateRecords::Box box;
         box.id = bad ? -7 : 7;
         WriteBoxDecorations(s, {box});
       },
       "BoxDecorations item refused: box 0 has a negative id"},
      {"an angle of NaN", IP::AngleMeasurements, StateBuffer::AngleMeasurements,
       [&](Serialiser& s, bool bad) {
         StateRecords::AngleAnchor angle;
         angle.values[9] = bad ? nan : 90.0f;
         WriteAngleMeasurements(s, {angle});
       },
       "AngleMeasurements item refused: angle 0 has a value that is not a finite number"},
      {"a distance of NaN", IP::LengthMeasurements, StateBuffer::LengthMeasurements,
       [&](Serialiser& s, bool bad) {
         // The distance in front of the bad one has no anchors. It passes and still counts, which
         // is why the message speaks of distance 1.
         StateRecords::LengthMeasurement distance(2);
         distance[1].values[4] = bad ? nan : 5.0f;
         WriteLengthMeasurements(s, {{}, distance});
       },
       "LengthMeasurements item refused: distance 1 has a value that is not a finite number"},
      {"a label at NaN", IP::Labels, StateBuffer::Labels,
       [&](Serialiser& s, bool bad) { WriteLabels(s, {{{bad ? nan : 0.0f, 0, 0}, "note", 1.0f}}); },
       "Labels item refused: label 0 has an anchor that is not a finite number"},
      {"a leader label's text over 1024 bytes", IP::LeaderLabels, StateBuffer::LeaderLabels,
       [&](Serialiser& s, bool bad) {
         // The limit is inclusive: 1024 bytes are taken and 1025 refused.
         WriteLeaderLabels(s, {{3, {}, std::string(bad ? 1025 : 1024, 'x'), 1.0f, {}}});
       },
       "LeaderLabels item refused: label 0 has a text over 1024 bytes"},
      {"a leader label of negative scale", IP::LeaderLabels, StateBuffer::LeaderLabels,
       [&](Serialiser& s, bool bad) { WriteLeaderLabels(s, {{3, {}, "\x01\xff odd", bad ? -1.0f : 1.0f, {}}}); },
       "label 0 has a negative or not finite scale"},
      {"an onion point at a negative frame", IP::MultiTrackingSeries, StateBuffer::MultiTrackingSeries,
       [&](Serialiser& s, bool bad) { WriteMultiTrackingSeries(s, {{1, {{0, 0, 255}, {{bad ? -2 : 2, {1, 2, 3}}}}}}); },
       "MultiTrackingSeries item refused: onion series 0 has a negative frame"},
      {"an onion point at NaN", IP::MultiTrackingSeries, StateBuffer::MultiTrackingSeries,
       [&](Serialiser& s, bool bad) { WriteMultiTrackingSeries(s, {{1, {{0, 0, 255}, {{2, {bad ? nan : 1.0f, 0, 3}}}}}}); },
       "onion series 0 has a position that is not a finite number"},
      {"a tag opacity of NaN", IP::SurfaceTagOpacities, StateBuffer::SurfaceTagOpacities,
       [&](Serialiser& s, bool bad) { WriteSurfaceTagOpacities(s, {{"cortex", 0.5f}, {"vessel", bad ? nan : 1.0f}}); },
       "SurfaceTagOpacities item refused: tag opacity 1 has a value outside 0 to 1"},
      {"a tag opacity above 1", IP::SurfaceTagOpacities, StateBuffer::SurfaceTagOpacities,
       [&](Serialiser& s, bool bad) { WriteSurfaceTagOpacities(s, {{"cortex", bad ? 1.5f : 0.0f}}); },
       "tag opacity 0 has a value outside 0 to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldState world = Fresh();
    // An empty list still takes 4 bytes for its count, so lengths are compared with this starting
    // value and not with 0.
    const uint64_t empty = world.GetStateBuffer().GetSectionLength(c.section);
    testing_support::LogCapture log;
    Item bad(c.type);
    c.write(bad.Payload(), true);
    // Even a list refused for its first element is read through, so that an item behind it in the
    // stream would still start at the right byte.
    EXPECT_EQ(bad.ApplyTo(world), 0u) << "the refused item is read to its end";
    EXPECT_EQ(world.GetStateBuffer().GetSectionLength(c.section), empty);
    // Matched as part of the log text, so some cases give the item name and the reason while
    // others give only the reason.
    EXPECT_TRUE(log.Contains(c.refusal)) << log.Text();
    Item good(c.type);
    c.write(good.Payload(), false);
    good.ApplyTo(world);
    // Without this half a processor that refused each list it was given would pass.
    EXPECT_GT(world.GetStateBuffer().GetSectionLength(c.section), empty) << "the list in range is refused too";
  }
}

// An ROI whose corner is not a finite number is refused and named: the
// box the room holds stays.
TEST(StateProcessorTest, AnROIAtNaNIsRefusedAndTheBoxStays) {
  WorldState world = Fresh();
  // The payload is six floats, two corners of three, stored one after the other in the field. Only
  // the first x varies between the two calls.
  const auto roi = [](float x) {
    Item item(IP::ROI);
    for (float v : {x, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f}) WriteFloat(item.Payload(), v);
    return item;
  };
  EXPECT_EQ(roi(0.5f).ApplyTo(world), 0u);
  testing_support::LogCapture log;
  // One bad coordinate refuses both corners. The box from the call before must survive, as 0.5 in
  // the first check shows; a half-written box would mix two regions.
  EXPECT_EQ(roi(std::numeric_limits<float>::quiet_NaN()).ApplyTo(world), 0u);
  EXPECT_EQ(world.GetField<glm::vec3>(R::ROI), glm::vec3(0.5f, 0.0f, 0.0f));
  EXPECT_EQ(world.GetField<glm::vec3>(R::ROI + sizeof(glm::vec3)), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(log.Contains("ROI item refused: a corner that is not a finite number")) << log.Text();
}

// A transform or other number of the shared record that is not finite is
// consumed, refused and named, and the room keeps the value it held: one
// NaN would put the project, a head or a camera nowhere for every user.
TEST(StateProcessorTest, TransformsAndNumbersThatAreNotFiniteAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // In glm's column order [3][1] is the y of the translation, and [0][0] below is the first scale
  // term. The two matrices are otherwise usable, so a check of the first element alone would miss
  // the former.
  glm::mat4 poisoned = Distinct();
  poisoned[3][1] = nan;
  glm::mat4 infinite = Distinct();
  infinite[0][0] = -inf;
  std::vector<glm::vec4> planes(10, glm::vec4(1));
  planes[4].w = inf;
  // Each entry holds a function that builds its item, so the item is made inside the loop and the
  // entries can refer to the local matrices and planes.
  struct Case {
    const char* name;
    std::function<Item()> item;
  } const cases[] = {
      {"project transformation", [&] { return Item(IP::ProjectTransformation).Mat(poisoned); }},
      {"head transform", [&] { return Item(IP::HeadTransform).UInt(3).Mat(infinite); }},
      {"second hand", [&] { return Item(IP::HandleTransforms).UInt(2).Mat(Distinct()).Mat(poisoned); }},
      {"drone camera", [&] { return Item(IP::DroneCameraTransform).Mat(infinite); }},
      {"cut planes", [&] {
         Item item(IP::Cutplanes);
         WriteList(item.Payload(), planes, WriteVec4);
         return item;
       }},
      {"mesh transform", [&] { return Item(IP::IndependentMeshTransforms).Text("cortex").Mat(poisoned); }},
      {"viewer position", [&] {
         Item item(IP::NarrationViewerPosition);
         // The bad value sits between two good ones, so neither the first nor the last float gives
         // it away.
         for (float v : {1.0f, nan, 2.0f}) WriteFloat(item.Payload(), v);
         return item;
       }},
      {"party mode", [&] {
         Item item(IP::PartyMode);
         WriteDouble(item.Payload(), std::numeric_limits<double>::infinity());
         return item;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldState world = Fresh();
    // Compared byte for byte after the refusal. For the second hand this also proves that the
    // valid first matrix was not written before the second one failed the check.
    const auto record = BytesOf(world.GetGlobalStream());
    testing_support::LogCapture log;
    EXPECT_EQ(c.item().ApplyTo(world), 0u) << "the item is read to its end";
    EXPECT_EQ(BytesOf(world.GetGlobalStream()), record);
    // Mesh transforms are stored in the state buffer and not in the record compared above, so they
    // need a check of their own.
    MeshTransforms meshes;
    world.GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, meshes);
    EXPECT_TRUE(meshes.empty());
    EXPECT_TRUE(log.Contains("State item refused: a value that is not a finite number")) << log.Text();
  }
}

TEST(StateProcessorTest, UserAudioFillsTheSlotAndRefusesOversizedBuffers) {
  WorldState world = Fresh();
  Item audio(IP::UserAudioBuffer);
  // The item holds slot, time stamp, byte count and bytes. In the stream a slot is 2720 bytes,
  // with 2712 for the audio and the 8-byte stamp behind it, so slot 1 starts at 2720 and its stamp
  // at 2720 + 2712.
  audio.UInt(1);
  WriteDouble(audio.Payload(), 3.25);
  audio.UInt(4).Byte(1).Byte(2).Byte(3).Byte(4).ApplyTo(world);
  const char* bytes = world.GetUserAudioStream().GetPointerConst();
  EXPECT_EQ(bytes[2720], 1);
  EXPECT_EQ(bytes[2723], 4);
  double stamp;
  // Copied out rather than read through a cast pointer, since the stream is handed out as plain
  // characters.
  std::memcpy(&stamp, bytes + 2720 + 2712, 8);
  EXPECT_EQ(stamp, 3.25);

  testing_support::LogCapture log;
  Item oversized(IP::UserAudioBuffer);
  oversized.UInt(2);
  WriteDouble(oversized.Payload(), 1.0);
  // One byte more than a slot's audio part holds; stored, it would run into the time stamp. The
  // item is refused but still read to its end, and the first byte of slot 2 stays 0.
  oversized.UInt(2713);
  for (int i = 0; i < 2713; ++i) oversized.Byte(7);
  EXPECT_EQ(oversized.ApplyTo(world), 0u);
  EXPECT_EQ(world.GetUserAudioStream().GetPointerConst()[2 * 2720], 0);
  EXPECT_TRUE(log.Contains("User audio buffer of 2713 bytes refused"));

  Item missing(IP::UserAudioBuffer);
  missing.UInt(2);
  WriteDouble(missing.Payload(), 1.0);
  // Promises 100 bytes and supplies one. That is a broken record and not a refused value, so it
  // throws instead of logging and reading on.
  missing.UInt(100).Byte(1);
  EXPECT_NE(ThrownMessage([&] { missing.ApplyTo(world); }), "");
}

TEST(StateProcessorTest, SupplementalImageReplacesNameAndData) {
  WorldState world = Fresh();
  Item image(IP::SupplementalImage);
  // The name comes first, then a 64-bit length and that many raw bytes.
  image.Text("scan.png");
  WriteUInt64(image.Payload(), 3);
  image.Byte('a').Byte('b').Byte('c').ApplyTo(world);
  EXPECT_EQ(world.GetSupplementalImageName(), "scan.png");
  EXPECT_EQ(BytesOf(world.GetSupplementalImage()), std::vector<uint8_t>({'a', 'b', 'c'}));
}

TEST(StateProcessorTest, RestrictedCallsDropGlobalItemsOnly) {
  WorldState world = Fresh();
  // With `restrict` set, an item for the whole room is dropped and leaves the remote-state flag
  // alone. One that carries a user slot still goes through and sets it.
  Item(IP::SkyboxID).Int(5).ApplyTo(world, true);
  EXPECT_EQ(world.GetField<int32_t>(R::SkyboxID), -1);
  EXPECT_FALSE(world.GetIsRemoteState());
  Item(IP::UserColors).UInt(1).Int(9).ApplyTo(world, true);
  EXPECT_EQ(world.GetField<int32_t>(R::UserColors + 4), 9);
  EXPECT_TRUE(world.GetIsRemoteState());
}

TEST(StateProcessorTest, UnknownTypeIsWarnedAndDropsTheRestOfTheRecord) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  WorldState world = Fresh();
  const auto before = BytesOf(world.GetGlobalStream());
  // A processor is what knows how long its payload is, so without one the next item cannot be
  // found. The valid skybox item behind the unknown type is therefore dropped too, and the stream
  // ends up at its end.
  Item unknown(999);
  unknown.UInt(IP::SkyboxID).Int(3);
  EXPECT_EQ(unknown.ApplyTo(world), 0u);
  EXPECT_TRUE(log.Contains("Unknown state processor type"));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(BytesOf(world.GetGlobalStream()), before);
  EXPECT_FALSE(world.GetIsRemoteState());
}

// A peer's items come with the reader's counter: what they make the
// processors refuse is counted there and logged at most once a second,
// where a reader without one logs a line for each.
TEST(StateProcessorTest, RefusalsGoToTheReadersCounterAtMostALineASecond) {
  testing_support::LogCapture log;
  WorldState world = Fresh();
  Item unknown(999);
  Item ninePlanes(IP::Cutplanes);
  WriteList(ninePlanes.Payload(), std::vector<glm::vec4>(9, glm::vec4(1)), WriteVec4);
  Item oversized(IP::UserAudioBuffer);
  oversized.UInt(2);
  WriteDouble(oversized.Payload(), 1.0);
  oversized.UInt(2713);
  for (int i = 0; i < 2713; ++i) oversized.Byte(7);
  // Adds up the captured log calls that contain one of three texts, one text for each of the three
  // refused items. Other log output does not change the number.
  const auto countLines = [&] {
    int lines = 0;
    for (const std::string& call : log.Calls()) {
      for (const char* text : {"Unknown state processor type", "planes refused", "audio buffer of"}) {
        lines += call.find(text) != std::string::npos;
      }
    }
    return lines;
  };
  // One counter serves the three kinds of refusal, so the limit on log lines covers them together:
  // 30 rounds of three items make 90 refusals.
  Network::DroppedInput counter("A peer's items");
  for (int i = 0; i < 30; ++i) {
    for (Item* item : {&unknown, &ninePlanes, &oversized}) item->ApplyTo(world, false, &counter);
  }
  EXPECT_EQ(counter.GetCount(), 90u);
  // A line for the first, one more if the run crossed into another second.
  EXPECT_LE(countLines(), 2) << log.Text();
  // Taken after the limited part, so the next check is exact however many lines the rounds above
  // produced. The same three items without a counter must log one line each and leave the count at
  // 90.
  const int counted = countLines();
  for (Item* item : {&unknown, &ninePlanes, &oversized}) item->ApplyTo(world);
  EXPECT_EQ(countLines(), counted + 3);
  EXPECT_EQ(counter.GetCount(), 90u);
}

TEST(StateProcessorTest, ShortPayloadThrowsAndLeavesTheFlag) {
  WorldState world = Fresh();
  Item cut(IP::RoomBrightness);
  // The value is a 4-byte float and one byte is there. The flag is set only once an item was
  // processed, so a throw leaves the world looking as if no peer had written to it.
  cut.Byte(1);
  // The expected text includes the place of the check in NQSerialisation.h, so moving that code
  // means updating the texts here.
  EXPECT_EQ(ThrownMessage([&] { cut.ApplyTo(world); }),
            "IO Error. Failed on ReadFloat in NQSerialisation.h line 239");
  EXPECT_FALSE(world.GetIsRemoteState());
  Item noType(0);
  // Fewer bytes than a type id needs, so the failure comes before a processor is chosen.
  NQ::FileHandle twoBytes = HandleOver({1, 2});
  EXPECT_EQ(ThrownMessage([&] { StateProcessorRegister::ProcessState(&world, twoBytes, false); }),
            "IO Error. Failed on ReadUInt in NQSerialisation.h line 199");
}

}  // namespace
