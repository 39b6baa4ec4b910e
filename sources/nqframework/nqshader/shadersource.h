#pragma once
// Source composition for shader stages: the define list callers give to
// every compile ("A;B=1") and the text handed to the GLSL compiler, with
// one "#define" line per entry placed after the "#version" line and a
// "#line" directive so that the driver's messages carry the line numbers
// of the file. Pure text work; any thread.
#include <string>
#include <utility>
#include <vector>

namespace NQ {

using ShaderDefine = std::pair<std::string, std::string>;

struct ShaderDefineList {
  // The entries read, in order; an entry without "=" has an empty value.
  std::vector<ShaderDefine> entries;
  // False when an entry did not start with a letter or "_"; `entries` then
  // holds those read before the fault.
  bool valid = true;
};

// Entries are a name (letters and "_") with an optional "=" and value
// (letters, digits and "_"), separated by ";"; spaces and tabs around them
// are skipped. Any other character ends the list; what follows is ignored.
ShaderDefineList ParseShaderDefines(const std::string& text);

struct ComposedShaderSource {
  std::string text;
  // Number of the first line of `text` in a listing numbered so that the
  // lines after the injected ones carry their line numbers in the file.
  int firstListingLine = 1;
};

// The version line (with any comments and blank lines before it) stays
// first; the "#define NAME VALUE" lines follow it, then "#line K" naming
// the file line on which the rest starts. A list that does not parse adds
// nothing, and so does the empty list: the source is then returned
// byte for byte.
ComposedShaderSource ComposeShaderSource(const std::string& source, const ShaderDefineList& defines);

// Length of the leading comments, blank lines and "#version" line of
// `source`; 0 when the source does not start with a version line.
size_t VersionPrefixLength(const std::string& source);

}  // namespace NQ
