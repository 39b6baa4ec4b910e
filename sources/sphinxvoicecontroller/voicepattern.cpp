/*
 * Wraps one boost regular expression behind a pointer to Compiled, so the pattern is parsed once,
 * at construction, and the searches run the stored expression.
 */
#include "sphinxvoicecontroller/voicepattern.h"

#include <boost/regex.hpp>

namespace VoiceCmd {

struct VoicePattern::Compiled {
  boost::regex expression;
  std::string text;
};

VoicePattern::VoicePattern(const std::string& pattern)
    : m_compiled(std::make_unique<Compiled>(Compiled{boost::regex(pattern), pattern})) {}

// Defaulted here because unique_ptr can destroy a Compiled only where that type is complete.
VoicePattern::~VoicePattern() = default;
VoicePattern::VoicePattern(VoicePattern&&) noexcept = default;
VoicePattern& VoicePattern::operator=(VoicePattern&&) noexcept = default;

bool VoicePattern::Search(const std::string& text) const { return boost::regex_search(text, m_compiled->expression); }

std::string VoicePattern::FirstGroup(const std::string& text) const {
  boost::smatch match;
  // Entry 0 is the whole match, so a pattern without a group has size 1 and gives "".
  if (!boost::regex_search(text, match, m_compiled->expression) || match.size() < 2 || !match[1].matched) return "";
  return match[1].str();
}

bool VoicePattern::MatchesWhole(const std::string& text) const {
  return boost::regex_match(text, m_compiled->expression);
}

const std::string& VoicePattern::GetText() const { return m_compiled->text; }

bool RegexMatchWhole(const std::string& text, const VoicePattern& pattern) { return pattern.MatchesWhole(text); }

}  // namespace VoiceCmd
