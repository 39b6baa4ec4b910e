// The dictation filter: the nine characters go, everything else stays in
// order, nothing takes their place.
#include "toolchain/components/removeforbiddenlabelcharacters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RemoveForbiddenLabelCharactersTest, DropsTheNineCharactersAndKeepsTheRestInOrder) {
  struct Case {
    std::string dictated;
    std::string kept;
  };
  for (const Case& c : {Case{"Nucleus: cell 2.5 / a*b", "Nucleus cell 25  ab"},
                        Case{"\\/:*\"<>|.", ""},
                        Case{"plain words 42", "plain words 42"},
                        Case{"", ""},
                        Case{"a\\b\"c<d>e|f", "abcdef"},
                        Case{"Zellkern \xc3\xa4 - _ , ; ' ( ) ?", "Zellkern \xc3\xa4 - _ , ; ' ( ) ?"}}) {
    EXPECT_EQ(RemoveForbiddenLabelCharacters(c.dictated), c.kept) << c.dictated;
  }
}

}  // namespace
