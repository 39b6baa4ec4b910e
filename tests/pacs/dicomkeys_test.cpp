// Ports, UIDs, search keys and storage peers the PACS client accepts.
#include "pacs/dicomkeys.h"

#include <gtest/gtest.h>

#include "pacs/dicomretrieval.h"

namespace {

TEST(DicomKeysTest, PortIsAWholeNumberFrom1To65535) {
  // A negative expectation means the text is refused. "0080" passes as 80, so leading zeros are
  // allowed, while a sign, a blank or trailing letters are not. 70000 does not fit 16 bits, and
  // the twenty nines do not even fit 64.
  const std::pair<const char*, int> cases[] = {
      {"104", 104}, {"65535", 65535}, {"1", 1},     {"70000", -1}, {"104abc", -1},
      {" 104", -1}, {"0", -1},        {"", -1},     {"-5", -1},    {"99999999999999999999", -1},
      {"+80", -1},  {"0080", 80},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // Starts at a value that no case expects, so a success that leaves the port unset is noticed.
    uint16_t port = 7;
    EXPECT_EQ(expected >= 0, DicomKeys::ParsePort(text, port));
    if (expected >= 0) {
      EXPECT_EQ(expected, port);
    }
  }
}

TEST(DicomKeysTest, OnlyDigitsAndPointsNameAFile) {
  EXPECT_TRUE(DicomKeys::IsUID("1.2.840.10008.5.1.4.1.1.2"));
  // 65 digits is one more than a DICOM UID may have. The explicit length of 5 keeps the null byte
  // and the "x" after it in the string; without it the text would end at "1.2" and be a valid UID.
  for (const std::string& bad : std::vector<std::string>{"", "../../etc/passwd", "1.2/3", std::string(65, '1'), "1.2 ",
                                std::string("1.2\0x", 5)})
    EXPECT_FALSE(DicomKeys::IsUID(bad)) << bad;
}

TEST(DicomKeysTest, FiltersAreSingleValuesWithWildcardsAndRanges) {
  struct Case {
    DicomEntry filter;
    const char* error;  // empty when accepted
  };
  // The first three positions are patient name, patient ID and study date, and the sixth is the
  // modality. A backslash separates values in DICOM, so it is refused in a name but joins modality
  // codes. Dates may be open at one end, as in "-20240101", but not at both.
  const Case cases[] = {
      {{}, ""},
      {{"Doe*", "P?", "20240101-20241231", "", "", "CT\\SR"}, ""},
      {{"", "", "-20240101", "", "", "*"}, ""},
      {{"Doe\\Smith", "", "", "", "", ""}, "the patient name must be one printable value of at most 194 characters"},
      {{"Doe\n", "", "", "", "", ""}, "the patient name must be one printable value of at most 194 characters"},
      {{"M\u00fcller*", "", "", "", "", ""}, ""},
      // Latin-1 bytes, not the UTF-8 a host hands over.
      {{"M\xfcller", "", "", "", "", ""}, "the patient name must be one printable value of at most 194 characters"},
      {{"", std::string(65, 'x'), "", "", "", ""},
       "the patient ID must be one printable value of at most 64 characters"},
      {{"", "", "2024", "", "", ""}, "the study date must be YYYYMMDD or a range of such dates joined by \"-\""},
      {{"", "", "-", "", "", ""}, "the study date must be YYYYMMDD or a range of such dates joined by \"-\""},
      {{"", "", "", "", "", "ct"},
       "modalities must be upper-case codes of at most 16 characters joined by \"\\\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(std::string(c.error).empty(), DicomKeys::IsValidFilter(c.filter, error));
    // Compared for accepted filters too: the message must stay empty then.
    EXPECT_EQ(c.error, error);
  }
}

TEST(DicomKeysTest, OnlyWellFormedUTF8IsText) {
  // In the last case a lead byte that promises three bytes is followed by one continuation byte
  // and a plain "x", so a check that only counts bytes would let it through.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"Doe^John", true},
      {"M\u00fcller", true},
      {"\u5c71\u7530", true},
      {"\U0001f600", true},
      {"M\xfcller", false},          // Latin-1
      {"\xc3", false},               // cut short
      {"\xc0\xaf", false},           // an overlong "/"
      {"\xe0\x80\xaf", false},       // another
      {"\xed\xa0\x80", false},       // a surrogate
      {"\xf4\x90\x80\x80", false},   // beyond U+10FFFF
      {"\xe6\xb1x", false},          // a continuation byte missing
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(expected, DicomKeys::IsUTF8(text)) << text;
}

// Both the title and the address have to match. The wrong title at a listed address fails, as does
// the right title from an unlisted one, and an empty address list matches nobody.
TEST(DicomKeysTest, StoragePeerMustBeTheCalledServerAtItsAddress) {
  const std::vector<std::string> addresses = {"127.0.0.1", "::1"};
  EXPECT_TRUE(StudyRetrieval::IsServerPeer("TESTPACS", "127.0.0.1", "TESTPACS", addresses));
  EXPECT_TRUE(StudyRetrieval::IsServerPeer("TESTPACS", "::1", "TESTPACS", addresses));
  EXPECT_FALSE(StudyRetrieval::IsServerPeer("STRANGER", "127.0.0.1", "TESTPACS", addresses));
  EXPECT_FALSE(StudyRetrieval::IsServerPeer("TESTPACS", "10.0.0.9", "TESTPACS", addresses));
  EXPECT_FALSE(StudyRetrieval::IsServerPeer("TESTPACS", "127.0.0.1", "TESTPACS", {}));
}

}  // namespace
