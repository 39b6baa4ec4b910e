#pragma once
// The code lines of a hoc file's text, as the hoc reader matches them: a
// line ends at LF, CR LF or a lone CR (old Mac editors), and what is no
// code is blanked, each character a space, so that no brace, comment mark,
// keyword or number in it is read: comments ("//" to the line's end, and
// "/* ... */" over any lines) and what string literals hold between their
// quotes (with hoc's backslash escapes). A UTF-8 byte order mark before
// the text is passed over. Line i of the result is line i + 1 of the file.
// Stateless; any thread.
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> HocCodeLines(std::string_view text);
