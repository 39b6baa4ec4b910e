#pragma once
// Helpers the JSON library files of the narration and presentation
// libraries share: their text layout, parsing, setting a damaged file aside
// and the paths they store. Library files live in the ProgramData location.
// Threads: any (each call touches only its own file).
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqlocation.h"

namespace NQ {
class FileHandle;
}

namespace Json {
class Value;
}

namespace LibraryFile {

// Three-space indentation, members in key order, margin 74, a final line
// break: the layout peers' library files have.
std::string StyledText(const Json::Value& document);
// Comments are not collected; false with the parser's messages on failure.
bool Parse(const std::string& text, Json::Value& document, std::string& errors);
// Moves an unreadable library file to "<file>.corrupt" (replacing an older
// one) so that the next save cannot bury it; `what` names the library.
void SetAside(const std::string& fileName, const char* what);
// Writes "<file>.tmp", moves the old file to "<file>.bak", moves the new one
// in place and drops the backup, so a crash mid-save leaves one whole file.
// A failed write logs and leaves the old file as it was.
void Save(const std::string& fileName, const std::string& text, const char* what);
// Runs `write` on "<file>.tmp" and renames that over `file`, so the old file
// stays whole until its replacement is complete. Throws std::runtime_error
// (after removing the temporary file) when the file cannot be written or
// replaced; what `write` throws passes on the same way.
void WriteThroughTemporary(const boost::filesystem::path& file, NQ::Location::Type where,
                           const std::function<void(const NQ::FileHandle&)>& write);
// Paths stored on another platform carry backslashes.
boost::filesystem::path PathFromStored(std::string text);
// ".vqn" gives ".VQN"; "" for no extension.
std::string UpperCaseExtension(const boost::filesystem::path& file);

}  // namespace LibraryFile
