#pragma once
// Every sentence a JSGF grammar (the subset the voice-command grammar
// writes: rules, alternatives, groups, optional parts, rule references and
// tags) produces from its public rule, with the tags met on the way. A
// rule named in `samples` stands for the listed phrases only, so that
// numbers do not multiply the forms by thousands.
//
// Throws std::runtime_error on text outside that subset or on a reference
// to a rule that does not exist.
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct GrammarForm {
  std::string text;  // words joined by single spaces
  // The tags in the order met; a tag follows the words of what it tags,
  // which are recorded with it.
  struct Tag {
    std::string name;
    std::string tagged;
  };
  std::vector<Tag> tags;
};

std::vector<GrammarForm> GrammarForms(const std::string& grammar,
                                      const std::map<std::string, std::vector<std::string>>& samples);

}  // namespace testing_support
