#pragma once
// TextPattern: a compiled regular expression (ECMAScript syntax) and the
// search for its first match in a text. The standard library's matcher
// stays inside the .cpp: one instantiation of it serves every caller.
//
// Thread: Search is const and may run on any number of threads at once;
// the object is built and destroyed by one.
#include <memory>
#include <string>
#include <vector>

class TextPattern {
 public:
  // Throws std::regex_error for an expression that does not compile.
  explicit TextPattern(const std::string& expression);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // Looks for the leftmost match in `text`. On a match `groups` holds the
  // whole match, then each group in order (empty for a group that took no
  // part); otherwise it is left unchanged.
  bool Search(const std::string& text, std::vector<std::string>& groups) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> m_compiled;
};
