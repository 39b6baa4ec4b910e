#pragma once
// Reading the engine's own C++ text in tests that check what the sources
// say: whole files, their string literals, and each line split into its
// code and its comment, so that a scan can tell a message from a remark.
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace SourceText {

// One line of C++ text: the code with its string literals kept whole, and
// the text of the comments on it (line and block comments, markers left
// out).
struct Line {
  std::string code;
  std::string comment;
};

std::string Read(const boost::filesystem::path& file);
// The double-quoted string literals outside comments, escapes resolved.
// Character literals are stepped over so that a quote character does not
// open a string.
std::vector<std::string> StringLiterals(const std::string& text);
// The lines of `text`; a block comment carries over to the lines it spans.
std::vector<Line> SplitLines(const std::string& text);

}  // namespace SourceText
