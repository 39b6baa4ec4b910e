/*
 * Checks how a state buffer keeps 32 variable-length records in one byte stream, with a table
 * saying where each record starts. Setters rewrite or extend one section; the tests then check
 * that later offsets move by the change in length and that later records still read back. They
 * look at m_data and m_sectionOffsets directly as well as through the readers, because a wrong
 * layout can still yield a plausible value. FilledBuffer and PutSectionBytes serve the damage
 * cases: the first supplies a buffer that reads throughout, the second swaps one record for raw
 * bytes before FindUnreadableSection is asked about it.
 */
#include "statesync/statebuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nqframework/recordtesting.h"
#include "support/logcapture.h"

using namespace StateRecords;
using testing::ElementsAreArray;

namespace {

// Start of each section in a new buffer; a section runs to the next offset, and the last one to
// the stream's end at 2520. An empty string or list takes 4 bytes, its length or count. Gaps of
// 132, such as 16 to 148, are lists of 32 empty strings: 4 + 32 * 4. The two gaps of 16 from 728
// to 760 are empty palettes, and 900 to 2504 is 4 + 32 * 50 bytes for the drawing nodes.
constexpr std::array<uint64_t, 32> kFreshOffsets = {
    0,   4,   8,   12,  16,  148, 280, 412, 416, 420, 424, 428, 560,  692,  696,  700,
    704, 708, 712, 716, 720, 724, 728, 744, 760, 764, 768, 900, 2504, 2508, 2512, 2516};

std::vector<std::string> Strings(const StateBuffer& buffer, int section) {
  std::vector<std::string> list;
  buffer.ReadSection(section, list);
  return list;
}

TEST(StateBufferTest, FreshBufferHasTheKnownLayout) {
  StateBuffer buffer;
  EXPECT_EQ(buffer.m_data.GetSize(), 2520u);
  EXPECT_THAT(buffer.m_sectionOffsets, ElementsAreArray(kFreshOffsets));
  // Per-user lists start with 32 empty entries rather than as empty lists, so a slot can be
  // indexed before anything was written to it.
  EXPECT_EQ(Strings(buffer, StateBuffer::UserNames), std::vector<std::string>(32));
  std::vector<DrawingNode> nodes;
  buffer.ReadDrawingSection(StateBuffer::DrawingPoints, nodes);
  EXPECT_EQ(nodes.size(), 32u);
  // Starts as 1x1x1, so the zero size checked below has to come from the read.
  Raster palette = Raster::ConstructEmpty(Raster::R8, {1, 1, 1});
  buffer.ReadSection(StateBuffer::PaletteRaster, palette);
  EXPECT_EQ(palette.GetSize(), glm::ivec3(0));
}

TEST(StateBufferTest, GrowingAndShrinkingSectionZeroMovesTheLaterOffsets) {
  StateBuffer buffer;
  // The record grows from 4 to 7 bytes, which adds 3 to offsets 1 to 31. Offset 0 stays at 0,
  // hence the loop from 1.
  buffer.SetString(StateBuffer::OpenedProject, "abc");
  EXPECT_EQ(buffer.m_data.GetSize(), 2523u);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(buffer.m_sectionOffsets[i], kFreshOffsets[i] + 3) << i;
  std::string opened;
  buffer.ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "abc");

  // Back at 4 bytes the offsets drop by 3 again, while the last 3 of the stream's 2523 bytes now
  // belong to no section.
  buffer.SetString(StateBuffer::OpenedProject, "");
  EXPECT_THAT(buffer.m_sectionOffsets, ElementsAreArray(kFreshOffsets));
  EXPECT_EQ(buffer.m_data.GetSize(), 2523u) << "the stream never shrinks";
}

// An append in place gives the bytes a whole rewrite of the longer list
// gives, and costs the element, not the list: twenty thousand strokes, each
// of which copied the whole list before, take a moment.
TEST(StateBufferTest, AppendsInPlaceMatchAWholeRewriteAndStayLinear) {
  StateBuffer appended;
  StateBuffer rewritten;
  std::vector<WhiteboardStroke> strokes;
  for (int i = 0; i < 3; ++i) {
    WhiteboardStroke stroke;
    stroke.first = {i, i + 1};
    stroke.color = {i, 0, 0, 255};
    stroke.width = 0.5f * static_cast<float>(i);
    strokes.push_back(stroke);
    appended.AppendWhiteboardStroke(StateBuffer::WhiteboardStrokes, stroke);
  }
  rewritten.SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, strokes);
  EXPECT_EQ(appended.m_sectionOffsets, rewritten.m_sectionOffsets);
  // Whole streams are compared, sizes included, so the append path may not leave spare bytes
  // behind: three strokes of 36 bytes take both streams from 2520 to 2628.
  const std::string a(static_cast<const char*>(appended.m_data.GetPointerConst()), appended.m_data.GetSize());
  const std::string b(static_cast<const char*>(rewritten.m_data.GetPointerConst()), rewritten.m_data.GetSize());
  EXPECT_EQ(a, b);
  EXPECT_EQ(Strings(appended, StateBuffer::UserNames), std::vector<std::string>(32)) << "later sections move intact";

  StateBuffer many;
  const auto started = std::chrono::steady_clock::now();
  // Copying the list on each append would move about 200 million strokes, the sum of 0 to 19999.
  // The bound is wall-clock time, so it also depends on the load of the machine.
  for (int i = 0; i < 20000; ++i) many.AppendMaskStroke(StateBuffer::MaskStrokes, MaskStroke{});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  std::vector<MaskStroke> masks;
  many.ReadSection(StateBuffer::MaskStrokes, masks);
  EXPECT_EQ(masks.size(), 20000u);
}

TEST(StateBufferTest, RewrittenSectionsKeepTheLaterOnesReadable) {
  StateBuffer buffer;
  std::vector<std::string> names(32);
  names[4] = "Ada";
  buffer.SetStringList(StateBuffer::UserNames, names);
  buffer.SetLabels(StateBuffer::Labels, {{{1, 2, 3}, "label", 2.0f}});
  // This record grows to 304 bytes here and falls to 9 further down, so the sections after it are
  // moved both ways.
  buffer.SetString(StateBuffer::ShaderUniforms, std::string(300, 'x'));
  buffer.SetArrowDecorations(StateBuffer::ArrowDecorations, {Arrow{}, Arrow{}});
  EXPECT_EQ(Strings(buffer, StateBuffer::UserNames), names);
  std::vector<PlacedLabelInfo> labels;
  buffer.ReadSection(StateBuffer::Labels, labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "label");

  buffer.SetString(StateBuffer::ShaderUniforms, "short");
  buffer.SetArrowDecorations(StateBuffer::ArrowDecorations, {});
  EXPECT_EQ(Strings(buffer, StateBuffer::UserNames), names);
  // Emptied first, so the second read cannot pass on the label left by the first.
  labels.clear();
  buffer.ReadSection(StateBuffer::Labels, labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].position, glm::vec3(1, 2, 3));
  // Preset to a text the section does not hold: the check passes only if the read overwrites it
  // with the empty string.
  std::string selected = "unchanged?";
  buffer.ReadSection(StateBuffer::SelectedMesh, selected);
  EXPECT_EQ(selected, "");
}

TEST(StateBufferTest, LastSectionGrowsTheStreamWithoutMovingOffsets) {
  StateBuffer buffer;
  // The 43 bytes are a 4-byte count and one label of 39, of which 7 are the text and its length.
  // No section starts after this one, so no offset has to move.
  buffer.SetLeaderLabels(StateBuffer::LeaderLabels, {{1, {}, "abc", 1.0f, {}}});
  EXPECT_THAT(buffer.m_sectionOffsets, ElementsAreArray(kFreshOffsets));
  EXPECT_EQ(buffer.m_data.GetSize(), 2516u + 43u);
}

TEST(StateBufferTest, SameSizeValueMovesNothing) {
  StateBuffer buffer;
  buffer.SetString(StateBuffer::PaletteHash, "abcd");
  const auto offsets = buffer.m_sectionOffsets;
  const auto before = record_testing::BytesOf(buffer.m_data);
  buffer.SetString(StateBuffer::PaletteHash, "wxyz");
  EXPECT_EQ(buffer.m_sectionOffsets, offsets);
  const auto after = record_testing::BytesOf(buffer.m_data);
  const size_t start = offsets[StateBuffer::PaletteHash];
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + start, after.begin()));
  // The record is 8 bytes, a 4-byte length and four characters, and only those may differ. A text
  // of another length would need another skip here.
  EXPECT_TRUE(std::equal(before.begin() + start + 8, before.end(), after.begin() + start + 8));
}

TEST(StateBufferTest, CopiesAreIndependent) {
  StateBuffer original;
  original.SetString(StateBuffer::SelectedMesh, "mesh");
  StateBuffer copy(original);
  StateBuffer assigned;
  // Assigns over a buffer that already has a stream and table of its own, so both must be replaced
  // together.
  assigned = original;
  original.SetString(StateBuffer::SelectedMesh, "changed");
  for (const StateBuffer* other : {&copy, &assigned}) {
    std::string selected;
    other->ReadSection(StateBuffer::SelectedMesh, selected);
    EXPECT_EQ(selected, "mesh");
    // The four characters of the copied text put the last offset at 2520. A table shared with the
    // original would show 2523 after its change to seven characters.
    EXPECT_EQ(other->m_sectionOffsets[31], kFreshOffsets[31] + 4);
  }
}

// Every section holding a value other than its initial one.
StateBuffer FilledBuffer() {
  // Seven strings, six string lists and nineteen typed setters make up the 32 sections. A new
  // section needs a setter here too, or the cases below run with it still at its initial value.
  StateBuffer buffer;
  std::vector<std::string> perSlot(32);
  perSlot[3] = "Ada \xE2\x9C\x93";
  for (int section : {StateBuffer::OpenedProject, StateBuffer::AttachedProject, StateBuffer::ShaderUniforms,
                      StateBuffer::AttachedShaderUniforms, StateBuffer::PaletteHash,
                      StateBuffer::AttachedPaletteHash, StateBuffer::SelectedMesh}) {
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after the first character.
    buffer.SetString(section, std::string("a\0b\n", 4));
  }
  for (int section : {StateBuffer::FirstToolNames, StateBuffer::SecondToolNames, StateBuffer::UserGeometry,
                      StateBuffer::UserNames, StateBuffer::UserAffiliations, StateBuffer::UserAvatarURLs}) {
    buffer.SetStringList(section, perSlot);
  }
  buffer.SetCountingPoints(StateBuffer::CountingPoints, {ColorPoint{{1, 2, 3}, 4, 5}});
  buffer.SetCountingPointColorMap(StateBuffer::CountingPointColorMap, {{1, 2}, {3, 4}});
  buffer.SetArrowDecorations(StateBuffer::ArrowDecorations, {Arrow{}});
  buffer.SetBoxDecorations(StateBuffer::BoxDecorations, {Box{}, Box{}});
  buffer.SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {WhiteboardStroke{}});
  buffer.SetAngleMeasurements(StateBuffer::AngleMeasurements, {AngleAnchor{}});
  // One distance with two anchors and one with none, so that a nested count of zero has to read as
  // well.
  buffer.SetLengthMeasurements(StateBuffer::LengthMeasurements, {{Anchor{}, Anchor{}}, {}});
  buffer.SetSurfaceTagOpacities(StateBuffer::SurfaceTagOpacities, {{"cortex", 0.5f}});
  buffer.SetMaskStrokes(StateBuffer::MaskStrokes, {MaskStroke{}});
  buffer.SetTransferFunctionColors(StateBuffer::TransferFunctionColors, {{0.5f, {1, 0, 0}}});
  buffer.SetTransferFunctionOpacity(StateBuffer::TransferFunctionOpacity, {{0.5f, 0.25f}});
  buffer.SetMeshTransforms(StateBuffer::IndependentMeshTransforms, {{"mesh", glm::mat4(2.0f)}});
  Raster palette = Raster::ConstructEmpty(Raster::R8, {4, 1, 1});
  buffer.SetRasterPalette(StateBuffer::PaletteRaster, palette);
  buffer.SetRasterPalette(StateBuffer::AttachedPaletteRaster, palette);
  buffer.SetMultiTrackingSeries(StateBuffer::MultiTrackingSeries, {{7, OnionPointSeries{{1, 2, 3}, {{0, {1, 1, 1}}}}}});
  buffer.SetDrawingPoints(StateBuffer::DrawingPoints, std::vector<DrawingNode>(32, DrawingNode{{}, 2, 1, 0}));
  buffer.SetLabels(StateBuffer::Labels, {{{1, 2, 3}, "label", 2.0f}});
  buffer.SetMaskTexelByID(StateBuffer::MaskIdTexelPairs, {{1, 2}});
  buffer.SetLeaderLabels(StateBuffer::LeaderLabels, {{1, {}, "abc", 1.0f, {}}});
  return buffer;
}

// `section` holding exactly `bytes`, whatever record they make.
void PutSectionBytes(StateBuffer& buffer, int section, const std::vector<uint8_t>& bytes) {
  // SetString stores a 4-byte length and the characters, so a text 4 bytes shorter than `bytes`
  // gives a section of exactly the wanted size and moves the later offsets to match. The copy then
  // replaces the length as well. `bytes` must hold at least 4 bytes, as the subtraction is
  // unsigned.
  buffer.SetString(section, std::string(bytes.size() - sizeof(int32_t), ' '));
  std::memcpy(buffer.m_data.GetPointer() + buffer.m_sectionOffsets[section], bytes.data(), bytes.size());
}

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    // Lowest byte first: 0x7F000000 becomes 00 00 00 7F.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

// A buffer taken from a peer or a file is read section by section every
// frame: one whose record does not decode within its own section is found
// before it is taken, and every value the setters write reads.
TEST(StateBufferTest, FindsTheFirstSectionWhoseRecordDoesNotRead) {
  struct Case {
    const char* name;
    std::function<void(StateBuffer&)> damage;
    int expected;
  };
  // `expected` is the section found, or -1 for none. The first two entries mark out what passes:
  // the filled buffer left alone, and a table whose offsets all equal the stream's size, which
  // makes each section zero bytes long.
  const std::vector<Case> cases = {
      {"fresh", [](StateBuffer&) {}, -1},
      {"every section empty", [](StateBuffer& b) { b.m_sectionOffsets.fill(b.m_data.GetSize()); }, -1},
      {"the last section followed by bytes of no section", [](StateBuffer& b) {
         // The section shrinks from 43 to 4 bytes and leaves 39 old bytes at the end of the
         // stream, which must not count as part of it.
         b.SetLeaderLabels(StateBuffer::LeaderLabels, {});
       }, -1},
      {"a name longer than the buffer", [](StateBuffer& b) {
         // One name that claims 2130706432 bytes, in a section of 8.
         PutSectionBytes(b, StateBuffer::UserNames, Le32({1, 0x7F000000u}));
       }, StateBuffer::UserNames},
      {"three strokes with the bytes of one", [](StateBuffer& b) {
         // The count asks for 108 bytes of strokes and 36 are there, so reading on would run into
         // the next section.
         std::vector<uint8_t> bytes = Le32({3});
         bytes.resize(4 + 36);
         PutSectionBytes(b, StateBuffer::WhiteboardStrokes, bytes);
       }, StateBuffer::WhiteboardStrokes},
      {"a whole record and four bytes more", [](StateBuffer& b) {
         // The first word alone is a complete empty string; the second is left over, and a record
         // has to fill its section exactly.
         PutSectionBytes(b, StateBuffer::SelectedMesh, Le32({0, 0}));
       }, StateBuffer::SelectedMesh},
      {"a palette of an unknown data type", [](StateBuffer& b) {
         PutSectionBytes(b, StateBuffer::AttachedPaletteRaster, Le32({99, 1, 1, 1}));
       }, StateBuffer::AttachedPaletteRaster},
      {"a negative count", [](StateBuffer& b) {
         // Read as a signed 32-bit count this is -1.
         PutSectionBytes(b, StateBuffer::Labels, Le32({0xFFFFFFFFu}));
       }, StateBuffer::Labels},
      {"an offset past the stream", [](StateBuffer& b) {
         // The damaged entry is 31, yet the answer is 0: an offset table that is itself invalid is
         // reported as section 0.
         b.m_sectionOffsets[31] = b.m_data.GetSize() + 1;
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateBuffer buffer = FilledBuffer();
    // Shows that the buffer reads before the damage, so what is found afterwards comes from the
    // case. Each case gets a new buffer and damage does not add up.
    ASSERT_EQ(buffer.FindUnreadableSection(), -1);
    c.damage(buffer);
    EXPECT_EQ(buffer.FindUnreadableSection(), c.expected);
  }
}

TEST(StateBufferTest, SectionOutsideTheTableIsReportedAndIgnored) {
  testing_support::LogCapture log;
  StateBuffer buffer;
  // Valid sections are 0 to 31, so these two are the nearest indexes outside on either side.
  // Neither may touch the stream, and asking for the length of such a section gives 0.
  buffer.SetString(32, "x");
  buffer.SetString(-1, "x");
  EXPECT_TRUE(log.Contains("State buffer section 32 does not exist"));
  EXPECT_EQ(buffer.m_data.GetSize(), 2520u);
  EXPECT_EQ(buffer.GetSectionLength(40), 0u);
}

}  // namespace
