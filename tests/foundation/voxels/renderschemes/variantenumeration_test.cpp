// Which option subsets become shader variants, in which order, and the
// defines texts that name their fragment files.
#include "foundation/voxels/renderschemes/variantenumeration.h"

#include <gtest/gtest.h>

namespace {

// These tests use only the name and the defines, so the other fields stay empty.
RenderOption Option(const std::string& name, const std::string& defines) { return {name, "", "", defines, "", ""}; }

std::vector<std::string> DefinesOf(const std::vector<VariantLeaf>& leaves) {
  std::vector<std::string> defines;
  for (const VariantLeaf& leaf : leaves) defines.push_back(leaf.defines);
  return defines;
}

// The order is that of binary counting with the first option as the lowest bit, while each text
// lists the later option first. Leaf 3 is binary 11, both options, and reads "D-b-a".
TEST(VariantEnumerationTest, SubsetsComeInLeafOrderNamedByTheirDefines) {
  const auto leaves = EnumerateVariants("D", {Option("A", "a"), Option("B", "b")}, {});
  EXPECT_EQ(DefinesOf(leaves), (std::vector<std::string>{"D", "D-a", "D-b", "D-b-a"}));
  ASSERT_EQ(leaves.size(), 4u);
  ASSERT_EQ(leaves[3].chosen.size(), 2u);
  EXPECT_EQ(leaves[3].chosen[0].name, "B");
  EXPECT_EQ(leaves[3].chosen[1].name, "A");

  const auto three = EnumerateVariants("", {Option("A", "a"), Option("B", "b"), Option("C", "c")}, {});
  EXPECT_EQ(DefinesOf(three), (std::vector<std::string>{"", "-a", "-b", "-b-a", "-c", "-c-a", "-c-b", "-c-b-a"}));
}

// A rule's condition is matched against an option's defines ("a"), but the options it requires or
// forbids are given by name ("B").
TEST(VariantEnumerationTest, RulesKeyedByDefinesRejectSubsets) {
  struct Case {
    const char* what;
    RenderRule rule;
    std::vector<std::string> expected;
  };
  // The first rule forbids B beside A and so drops "D-b-a"; the second requires B with A and so
  // drops "D-a". The third matches no defines text, so all four subsets stay.
  const Case cases[] = {
      {"B inactive while A is on", {"a", {}, {"B"}}, {"D", "D-a", "D-b"}},
      {"B active while A is on", {"a", {"B"}, {}}, {"D", "D-b", "D-b-a"}},
      {"a rule keyed by the name only applies when it equals the defines", {"A", {}, {"B"}}, {"D", "D-a", "D-b", "D-b-a"}},
  };
  for (const Case& c : cases) {
    // The map key repeats the rule's own condition, so both always agree here.
    const std::map<std::string, RenderRule> rules{{c.rule.condition, c.rule}};
    EXPECT_EQ(DefinesOf(EnumerateVariants("D", {Option("A", "a"), Option("B", "b")}, rules)), c.expected) << c.what;
  }
}

TEST(VariantEnumerationTest, AnOptionWithoutDefinesStillAddsItsDash) {
  // The dash keeps the two leaves apart: "D" without the option, "D-" with it.
  EXPECT_EQ(DefinesOf(EnumerateVariants("D", {Option("A", "")}, {})), (std::vector<std::string>{"D", "D-"}));
}

}  // namespace
