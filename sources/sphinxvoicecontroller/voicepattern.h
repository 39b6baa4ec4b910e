#pragma once
// A compiled voice command pattern (Perl syntax, case-sensitive: sentences
// arrive lower case). The regular expression engine stays inside the .cpp.
#include <memory>
#include <string>

namespace VoiceCmd {

class VoicePattern {
 public:
  explicit VoicePattern(const std::string& pattern);
  ~VoicePattern();
  VoicePattern(VoicePattern&&) noexcept;
  VoicePattern& operator=(VoicePattern&&) noexcept;

  // Whether the pattern occurs anywhere in `text`.
  bool Search(const std::string& text) const;
  // The text of group 1 of the leftmost match; empty when nothing matches
  // or the group took no part.
  std::string FirstGroup(const std::string& text) const;
  // Whether the pattern matches the whole of `text`.
  bool MatchesWhole(const std::string& text) const;
  // The pattern as it was written.
  const std::string& GetText() const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> m_compiled;
};

// True when `pattern` matches all of `text`, not just a part of it.
bool RegexMatchWhole(const std::string& text, const VoicePattern& pattern);

}  // namespace VoiceCmd
