#pragma once
// The files of the user's data libraries in the ProgramData location: the
// JSON library files (volume, narration, presentation, exercise and question
// libraries) and the binary record files (recordfile.h).
//
// Every save writes "<file>.tmp" whole, moves the old file to "<file>.bak",
// moves the new one in place and drops the backup, so a crash or a full disk
// mid-save leaves the old file whole. A library file that cannot be read is
// set aside as "<file>.corrupt" before anything is saved over it.
//
// The ProgramData folder may be missing and impossible to make (a machine
// where nobody made it writable): a file that cannot be opened is logged and
// the library lives in memory only, which must not stop the engine.
//
// `what` names the library in log lines ("volume library").
// Stateless; threads: any (each call touches only its own file; the
// libraries lock their own state).
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqlocation.h"

namespace Json {
class Value;
}
namespace NQSerialisation {
struct Serialiser;
}

namespace LibraryFile {

// The open file, or an invalid handle (logged) when it cannot be opened.
NQ::FileHandle Open(const std::string& fileName, NQ::IFile::MODE mode, const char* what);
// The whole file; "" when it cannot be opened.
std::string ReadText(const std::string& fileName, const char* what);
// Makes the file holding "{}", open to every user of the machine.
void CreateEmptyObject(const std::string& fileName, const char* what);

// Three-space indentation, members in key order, margin 74, a final line
// break: the layout peers' library files have.
std::string StyledText(const Json::Value& document);
// Comments are not collected; false with the parser's messages on failure
// (nesting deeper than the parser goes included).
bool Parse(const std::string& text, Json::Value& document, std::string& errors);
// Moves an unreadable library file to "<file>.corrupt" (replacing an older
// one) so that the next save cannot bury it.
void SetAside(const std::string& fileName, const char* what);

// Saves the text, open to every user of the machine. False (logged with the
// file and the cause) when it cannot be written; the old file stays as it
// was.
bool Save(const std::string& fileName, const std::string& text, const char* what);

// Saves the user's order of a library's entries: an array of {"index",
// "path"} objects, as peers' library files hold it.
bool SaveIndices(const std::string& fileName, const std::map<boost::filesystem::path, int32_t>& indices,
                 const char* what);

// The document of a JSON library file whose "Version" is `version`, or null
// when there is no usable file. A file that does not parse, is not an
// object or has another version is logged and set aside.
Json::Value ReadJson(const std::string& fileName, const char* version, const char* what);
// Saves the document as styled text.
bool WriteJson(const std::string& fileName, const Json::Value& document, const char* what);

// Saves a record file written through `write`. A failed write throws the
// serialisation error, a failed replacement its cause; either leaves the
// old file as it was.
void WriteRecords(const std::string& fileName, const std::function<void(NQSerialisation::Serialiser&)>& write);

// Runs `write` on "<file>.tmp" and renames that over `file`, so the old file
// stays whole until its replacement is complete. Throws std::runtime_error
// "Cannot open <file>" when the temporary file cannot be opened, "Cannot
// write <file>: <reason>" when it cannot be written whole (a full disk) and
// "Cannot replace <file>" when it cannot be renamed, the temporary file
// removed in both; what `write` throws passes on the same way. A link is
// written through to the file it names (the link stays); a device or pipe
// is written in place.
void WriteThroughTemporary(const boost::filesystem::path& file, NQ::Location::Type where,
                           const std::function<void(const NQ::FileHandle&)>& write);
// Copies the file `source` whole to `target` through WriteThroughTemporary,
// so a failure leaves an older `target` as it was and nothing cut short.
// Throws std::runtime_error "Cannot read <source>" when the source cannot be
// opened or read whole, and what WriteThroughTemporary throws.
void CopyThroughTemporary(const boost::filesystem::path& source, NQ::Location::Type sourceWhere,
                          const boost::filesystem::path& target, NQ::Location::Type targetWhere);
// Paths stored on another platform carry backslashes.
boost::filesystem::path PathFromStored(std::string text);
// ".vqn" gives ".VQN"; "" for no extension.
std::string UpperCaseExtension(const boost::filesystem::path& file);

}  // namespace LibraryFile
