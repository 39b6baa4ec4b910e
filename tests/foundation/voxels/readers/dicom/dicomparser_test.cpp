/*
 * Writes synthetic DICOM files into a temporary folder, walks them with DICOMParser and checks the
 * DICOMFileInfo that results. The fixtures encode one image description in different transfer
 * syntaxes, so the same expectations can be run against all of them. The walk only records
 * attributes and the position of the pixel data; the samples are read later, through GetData.
 * Other tests damage or cut the files and expect the walk to return false.
 */
#include "foundation/voxels/readers/dicom/dicomparser.h"

#include <gtest/gtest.h>

#include "foundation/voxels/dicomfixtures.h"
#include "foundation/voxels/imagefixtures.h"
#include "support/logcapture.h"

using namespace dicom_fixtures;

namespace {

// The name becomes part of the test's name, where GoogleTest accepts only letters and digits.
struct EncodingCase {
  const char* name;
  Syntax syntax;
};

class DICOMParserEncodingTest : public testing::TestWithParam<EncodingCase> {};

// Every encoding: the attributes come out with their values (byte-swapped
// where the file is big endian) and the pixel data offset points at the
// samples.
TEST_P(DICOMParserEncodingTest, ReadsTheAttributesAndFindsThePixelData) {
  voxel_fixtures::TempFolder folder;
  Image image;
  image.columns = 0x0102;  // distinct bytes, so a missed swap shows
  image.rows = 0x0203;
  // The two bytes differ, so the first byte found at the pixel data offset tells the byte order:
  // 0x12 comes first in big endian files and second in little endian ones.
  image.samples = {0x1234};
  image.instance = 7;
  // A backslash separates the values of a multi-valued DICOM attribute. The first one, 40, is the
  // one that counts.
  image.windowCenter = "40\\50";
  const std::string bytes = WriteImage(GetParam().syntax, image);
  const bool big = GetParam().syntax == Syntax::kExplicitBig || GetParam().syntax == Syntax::kRawExplicitBig;
  Save(folder.Path("a.dcm"), bytes);
  DICOMFileInfo info;
  ASSERT_TRUE(DICOMParser::Walk(folder.Path("a.dcm"), info));
  EXPECT_EQ(info.m_ivSize, glm::ivec3(0x0102, 0x0203, 1));
  EXPECT_EQ(info.m_iAllocated, 16);
  EXPECT_EQ(info.m_iStored, 16);
  EXPECT_EQ(info.m_iImageIndex, 7);
  EXPECT_TRUE(info.m_hasImageIndex);
  EXPECT_FLOAT_EQ(info.m_fWindowCenter, 40.0f);
  EXPECT_EQ(info.m_fvfAspect, glm::vec3(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(info.m_bIsBigEndian, big);
  EXPECT_EQ(info.m_strModality, "CT");
  EXPECT_EQ(info.GetDataSize(), 2u * 0x0102 * 0x0203);
  // The pixel data is the last element, so it must end exactly where the file ends. An offset that
  // is wrong by even one byte fails here.
  EXPECT_EQ(info.GetOffsetToData() + info.GetDataSize(), bytes.size());
  const unsigned char first[2] = {static_cast<unsigned char>(bytes[info.GetOffsetToData()]),
                                  static_cast<unsigned char>(bytes[info.GetOffsetToData() + 1])};
  EXPECT_EQ(big ? first[0] : first[1], 0x12);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DICOMParserEncodingTest,
                         testing::Values(EncodingCase{"ExplicitLittle", Syntax::kExplicitLittle},
                                         EncodingCase{"ImplicitLittle", Syntax::kImplicitLittle},
                                         EncodingCase{"ExplicitBig", Syntax::kExplicitBig},
                                         EncodingCase{"RawImplicit", Syntax::kRawImplicit},
                                         EncodingCase{"RawExplicitLittle", Syntax::kRawExplicitLittle},
                                         EncodingCase{"RawExplicitBig", Syntax::kRawExplicitBig}),
                         [](const testing::TestParamInfo<EncodingCase>& info) {
                           return info.param.name;
                         });

TEST(DICOMParserTest, RefusesFilesThatAreNotDICOMOrNameAnUnknownSyntax) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  DICOMFileInfo info;
  // A raw data set must start with group 0008.
  for (uint16_t group : {0x0002, 0x0010}) {
    // A raw data set has no preamble, so its first two bytes are already the group number, low
    // byte first. Both replacement groups are real DICOM groups, just not ones that such a file
    // may start with.
    std::string bytes = WriteImage(Syntax::kRawImplicit, Image());
    bytes[0] = static_cast<char>(group & 0xFF);
    bytes[1] = static_cast<char>(group >> 8);
    Save(folder.Path("raw.dcm"), bytes);
    EXPECT_FALSE(DICOMParser::Walk(folder.Path("raw.dcm"), info)) << group;
  }
  EXPECT_TRUE(log.Contains("neither the DICM marker nor a group 0008 element"));
  Save(folder.Path("deflated.dcm"),
       Meta(Syntax::kExplicitLittle, "1.2.840.10008.1.2.1.99") + std::string(200, '\0'));
  EXPECT_FALSE(DICOMParser::Walk(folder.Path("deflated.dcm"), info));
  EXPECT_TRUE(log.Contains("transfer syntax 1.2.840.10008.1.2.1.99"));
  // One byte short of the 132 that the 128-byte preamble and the 4-byte marker take up.
  Save(folder.Path("short.dcm"), std::string(131, '\0'));
  EXPECT_FALSE(DICOMParser::Walk(folder.Path("short.dcm"), info));
  EXPECT_FALSE(DICOMParser::Walk(folder.Path("missing.dcm"), info));
}

TEST(DICOMParserTest, ATransferSyntaxPaddedWithNulMatchesAndJPEG2000FindsItsCodeStream) {
  voxel_fixtures::TempFolder folder;
  Image image;
  // The bytes FF 4F FF 51 open a JPEG 2000 code stream. The space after \x51 also ends the escape,
  // which would otherwise take in the c of "code" as another hex digit.
  image.frameBytes = {std::string("\xFF\x4F\xFF\x51 code stream", 16)};
  std::string bytes = WriteImage(Syntax::kJPEG2000, image);
  Save(folder.Path("j2k.dcm"), bytes);
  DICOMFileInfo info;
  ASSERT_TRUE(DICOMParser::Walk(folder.Path("j2k.dcm"), info));
  EXPECT_TRUE(info.m_bIsJPEGEncoded);
  EXPECT_TRUE(info.m_isJ2K);
  // The offset must lead to the code stream itself and not to the item header in front of it.
  EXPECT_EQ(bytes.substr(info.GetOffsetToData(), 2), "\xFF\x4F");
}

// Elements the walk must pass over exactly, in the encoding of `syntax`:
// UN elements short and longer than 16 bits can count, nested sequences
// and items of undefined and defined length, and an undefined-length UN
// (implicit little endian inside, whatever the file's encoding).
std::string HardElements(Syntax syntax) {
  const std::string inner = Element(syntax, 0x0008, 0x1150, "UI", "1.2");
  // An undefined-length sequence holding an item of defined length, the reverse of the outer item
  // that it is placed in.
  const std::string nested = Element(syntax, 0x0008, 0x1155, "SQ", "", true) +
                             Item(syntax, static_cast<uint32_t>(inner.size())) + inner +
                             SequenceDelimiter(syntax);
  const std::string implicitInner = Element(Syntax::kImplicitLittle, 0x0009, 0x0001, "", "xy");
  // Order matters here: the window centre comes last, so a miscount in any element before it makes
  // the walk miss the value 77. The 70000-byte value exceeds the 65535 that a 16-bit length can
  // express.
  return Element(syntax, 0x0009, 0x0010, "UN", std::string(10, '\x7F')) +
         Element(syntax, 0x0009, 0x1001, "UN", std::string(70000, '\x7F')) +
         Element(syntax, 0x0008, 0x1140, "SQ", "", true) + Item(syntax, 0xFFFFFFFFu) + inner +
         nested + ItemDelimiter(syntax) + Item(syntax, static_cast<uint32_t>(inner.size())) +
         inner + SequenceDelimiter(syntax) + Element(syntax, 0x0009, 0x1002, "UN", "", true) +
         Item(Syntax::kImplicitLittle, 0xFFFFFFFFu) + implicitInner +
         ItemDelimiter(Syntax::kImplicitLittle) + SequenceDelimiter(Syntax::kImplicitLittle) +
         Element(syntax, 0x0028, 0x1050, "DS", "77");
}

TEST_P(DICOMParserEncodingTest, SkipsUNElementsAndNestedSequencesExactly) {
  voxel_fixtures::TempFolder folder;
  Image image;
  image.extra = HardElements(GetParam().syntax);
  const std::string bytes = WriteImage(GetParam().syntax, image);
  Save(folder.Path("a.dcm"), bytes);
  DICOMFileInfo info;
  ASSERT_TRUE(DICOMParser::Walk(folder.Path("a.dcm"), info));
  // The element after them was read, and the pixel data found where it is.
  EXPECT_FLOAT_EQ(info.m_fWindowCenter, 77.0f);
  // The default image has 4 x 3 samples of 2 bytes, 24 bytes in all at the very end of the file.
  EXPECT_EQ(info.GetOffsetToData(), bytes.size() - 2 * 4 * 3);
}

// A file cut at any byte ends the walk with false, never with a read past
// its end or a loop.
TEST_P(DICOMParserEncodingTest, AFileCutAnywhereEndsTheWalk) {
  voxel_fixtures::TempFolder folder;
  Image image;
  image.extra = HardElements(GetParam().syntax);
  const std::string bytes = WriteImage(GetParam().syntax, image);
  testing_support::LogCapture log;
  // Every cut in the headers before and the elements after the long UN
  // value, and some inside it.
  for (size_t length = 0;
       length<bytes.size(); length += length> 600 && length + 600 < bytes.size() ? 997 : 1) {
    // Cuts advance by one byte through the first 600 bytes and then by 997 through the long value,
    // because saving and walking a file for each of its 70000 bytes would be slow. The uncut file
    // is left out, as that one must succeed.
    Save(folder.Path("cut.dcm"), bytes.substr(0, length));
    DICOMFileInfo info;
    EXPECT_FALSE(DICOMParser::Walk(folder.Path("cut.dcm"), info)) << length;
  }
}

TEST(DICOMParserTest, RefusesAMetaGroupLengthThatIsNot4BytesLong) {
  voxel_fixtures::TempFolder folder;
  std::string bytes = WriteImage(Syntax::kExplicitLittle, Image());
  // The 128-byte preamble and the 4-byte marker come first. In the element after them, group,
  // element and type code take 6 bytes, so the low byte of its length is at 132 + 6.
  bytes[132 + 6] = 6;  // the length of (0002,0000)
  Save(folder.Path("a.dcm"), bytes);
  testing_support::LogCapture log;
  DICOMFileInfo info;
  EXPECT_FALSE(DICOMParser::Walk(folder.Path("a.dcm"), info));
  EXPECT_TRUE(log.Contains("meta group length is not 4 bytes long"));
}

TEST(DICOMParserTest, Reads512By512SixteenBitSizesAndOrientation) {
  voxel_fixtures::TempFolder folder;
  Image image;
  image.columns = image.rows = 512;
  // Element (0018,0050) is the slice thickness and supplies the z aspect. Without it z stays at 1,
  // as the encoding test above expects.
  image.extra = Element(Syntax::kExplicitLittle, 0x0018, 0x0050, "DS", "3");
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, image));
  DICOMFileInfo info;
  ASSERT_TRUE(DICOMParser::Walk(folder.Path("a.dcm"), info));
  // 512 * 512 * 2 bytes.
  EXPECT_EQ(info.GetDataSize(), 524288u);
  EXPECT_EQ(info.m_fvPatientOrientation[0], glm::vec3(1, 0, 0));
  EXPECT_EQ(info.m_fvPatientOrientation[1], glm::vec3(0, 1, 0));
  EXPECT_EQ(info.m_fvPatientPosition, glm::vec3(10, 20, 0));
  EXPECT_EQ(info.m_fvfAspect, glm::vec3(0.5f, 0.25f, 3.0f));
}

TEST(DICOMFileInfoTest, AShortReadOfPixelDataIsReportedNotReturnedAsSuccess) {
  voxel_fixtures::TempFolder folder;
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, Image()));
  DICOMFileInfo info;
  ASSERT_TRUE(DICOMParser::Walk(folder.Path("a.dcm"), info));
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(info.GetData(bytes));
  testing_support::LogCapture log;
  // The first call has sized `bytes` to the full 24. Asking for 24 again from offset 2 leaves only
  // 22 in the file, and the shortfall must be reported, not padded.
  EXPECT_FALSE(info.GetData(bytes, bytes.size(), 2));
  EXPECT_TRUE(log.Contains("holds 22 of the 24 bytes of pixel data"));
  // GetData opens the file by its stored name on each call, so a file that is gone after a
  // successful walk still has to be handled here.
  info.m_strFileName = folder.Path("gone.dcm");
  EXPECT_FALSE(info.GetData(bytes));
}

}  // namespace
