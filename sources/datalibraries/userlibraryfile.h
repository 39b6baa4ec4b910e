#pragma once
// Files of the smaller user libraries in the ProgramData location: JSON
// library files and binary record files. Both are written whole to
// "<file>.tmp", the old file is moved to "<file>.bak", the new one moved in
// place and the backup dropped, so a crash or a full disk mid-save leaves
// the old file whole. A JSON file that cannot be read as the library's
// version is set aside as "<file>.corrupt" before anything is saved over it.
//
// Stateless; the caller's thread (the libraries lock nothing).
#include <functional>
#include <string>

namespace Json {
class Value;
}
namespace NQSerialisation {
struct Serialiser;
}

namespace UserLibraryFile {

// The document of a JSON library file whose "Version" is `version`, or null
// when there is no usable file. A file that does not parse, is not an
// object or has another version is logged (as `what`) and set aside.
Json::Value ReadJson(const std::string& fileName, const char* version, const char* what);

// jsoncpp's styled text: three-space indentation, members in key order,
// right margin 74, a final line break.
std::string StyledText(const Json::Value& document);

// Writes the document as styled text, open to every user of the machine.
// False (logged) when the file cannot be written; the old file stays.
bool WriteJson(const std::string& fileName, const Json::Value& document, const char* what);

// Writes a record file through `write`. A failed write throws the
// serialisation error and leaves the old file as it was.
void WriteRecords(const std::string& fileName, const std::function<void(NQSerialisation::Serialiser&)>& write);

}  // namespace UserLibraryFile
