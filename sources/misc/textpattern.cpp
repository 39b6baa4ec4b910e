/*
 * Compiles the expression once at construction; each search then runs against that stored form.
 */
#include "misc/textpattern.h"

#include <regex>

struct TextPattern::Compiled {
  std::regex expression;
};

TextPattern::TextPattern(const std::string& expression)
    : m_compiled(std::make_unique<Compiled>(Compiled{std::regex(expression, std::regex::ECMAScript)})) {}

// Defaulted here, where Compiled is a complete type, because unique_ptr needs that to delete it.
TextPattern::~TextPattern() = default;

bool TextPattern::Search(const std::string& text, std::vector<std::string>& groups) const {
  std::smatch match;
  if (!std::regex_search(text, match, m_compiled->expression)) return false;
  groups.assign(match.begin(), match.end());
  return true;
}
