#pragma once
// Building URLs for the web clients. Pure functions; any thread.
#include <string>
#include <string_view>

namespace WebUtils {

// Clears `output` and writes `input` with every byte but the letters, the
// digits and "$-_.+!*'()," as "%XX" (upper-case hexadecimal). Always true.
bool EscapeUrl(const std::string& input, std::string& output);
// The same as a value: one path part or query value that cannot change the
// address around it.
std::string EscapedUrl(const std::string& input);

}  // namespace WebUtils

// Each part followed by one "/": JoinUrl(B) is "B/", JoinUrl(B, "a", "b") is
// "B/a/b/". Parts go in unchanged (callers escape what needs escaping); an
// empty part gives an empty segment.
inline std::string JoinUrl() { return {}; }
template <class... Rest>
std::string JoinUrl(std::string_view first, const Rest&... rest) {
  std::string joined(first);
  joined += '/';
  return joined + JoinUrl(std::string_view(rest)...);
}
