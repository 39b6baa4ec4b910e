#pragma once
// The check every command that works on a project makes of the path it
// was given before it opens anything: a path that names no project file
// would otherwise get a metadata database, or a mesh folder, made beside
// it, or start the engine only to be refused.
#include <string>

// False, with the cause on standard error ("<who>: there is no project
// file P", "... P is a folder, not a project file", "... P is not a
// project file: it does not start with "velq""), when `path` names no project file; true when it may name
// one (the project's own reader says what else is wrong with it).
bool CheckProjectFile(const std::string& path, const char* who = "velquor");

// CheckProjectFile for a command that opens the project's metadata, which
// is also refused, in one line ("<who>: P: its metadata database is in use
// by another program"), while another program (the viewer) has it open.
bool CheckProjectMetadata(const std::string& path, const char* who = "velquor");
