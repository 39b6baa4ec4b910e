/*
 * Reads a metadata file whole, parses it with jsoncpp and turns a failure into a one-line cause.
 * ReadZarrMetadata tells an absent file from an unusable one; after a failed parse
 * EndsInsideDocument decides between a truncated file and a syntax error, for which FirstError
 * condenses the parser's report.
 */
#include "foundation/voxels/readers/zarr/zarrmetadatafile.h"

#include <json/reader.h>

#include <cctype>
#include <memory>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// Whether `text` stops inside its JSON document: within a string, with an
// object or array still open, or before any value.
bool EndsInsideDocument(const std::string& text) {
  // The scan only counts brackets outside strings. The text {"a": 1 ends at depth 1 and counts as
  // cut short, while {"a" 1} returns to depth 0 and is left as a syntax error.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  bool sawValue = false;
  for (const char ch : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
      continue;
    }
    if (ch == '"') {
      inString = true;
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      --depth;
    } else if (std::isspace(static_cast<unsigned char>(ch))) {
      continue;
    }
    sawValue = true;
  }
  // Whitespace does not set sawValue, so an empty file counts as truncated as well.
  return inString || depth > 0 || !sawValue;
}

std::string Trimmed(const std::string& text) {
  // The star goes only from the front, where jsoncpp marks an error with it.
  const size_t first = text.find_first_not_of(" \t\r\n*");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// jsoncpp's first error ("* Line 3, Column 5\n  Missing ',' ...\n") on
// one line: "line 3, column 5: Missing ',' ...".
std::string FirstError(const std::string& errors) {
  const size_t lineEnd = errors.find('\n');
  std::string where = Trimmed(errors.substr(0, lineEnd));
  for (char& ch : where) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lineEnd == std::string::npos) return where;
  const size_t messageEnd = errors.find('\n', lineEnd + 1);
  const std::string message = Trimmed(errors.substr(lineEnd + 1, messageEnd - lineEnd - 1));
  return message.empty() ? where : where + ": " + message;
}

}  // namespace

ZarrMetadataRead ReadZarrMetadata(const std::string& path, Json::Value& root, std::string& cause) {
  NQ::FileHandle file =
      NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    // Missing leaves cause untouched, so the caller supplies the message.
    if (!NQ::FileSystem::IsFile(path, NQ::Location::WorkingDir)) return ZarrMetadataRead::Missing;
    cause = "the file cannot be opened";
    return ZarrMetadataRead::Refused;
  }
  std::string text(file.GetSize(), '\0');
  size_t count = 0;
  file.Read(text.data(), text.size(), &count);
  // After a short read the rest of text is still zero bytes, which the parser would report as a
  // misleading syntax error.
  if (count != text.size()) {
    cause = "the file cannot be read whole";
    return ZarrMetadataRead::Refused;
  }
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (reader->parse(text.data(), text.data() + text.size(), &root, &errors))
    return ZarrMetadataRead::Read;
  cause = EndsInsideDocument(text) ? "the file is truncated: it ends at byte " +
                                         std::to_string(text.size()) +
                                         " before its JSON document's end"
                                   : "the file is not valid JSON: " + FirstError(errors);
  return ZarrMetadataRead::Refused;
}
