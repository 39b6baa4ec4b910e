/*
 * Pins the base64 encoder and decoder against fixed text pairs and a full byte-range round trip,
 * and shows what the decoder returns for malformed or unpadded input.
 */
#include "misc/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned int>(bytes.size()));
}

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  // The last case holds a NUL and bytes that encode to '+' and '/'; its explicit length 5 keeps
  // the leading NUL from ending the string.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), bytes) << text;
  }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(Base64Decode(Encode(bytes)), bytes);
}

TEST(Base64Test, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
  // What was decoded before the stop is kept: "Zm9vY" leaves one spare character, six bits and so
  // no whole byte, giving "foo".
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v\nYmFy", "foo"},          {"Zm9v YmFy", "foo"}, {"Zm9vYg", "foob"},
      {"Zm9vYmE", "fooba"},           {"Zm9vY", "foo"},     {"Zg==Zm9v", "f"},
      {std::string("Zm\0v", 4), "f"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(Base64Decode(text), bytes) << text;
}

}  // namespace
