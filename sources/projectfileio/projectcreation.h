#pragma once
// Creating and opening projects on disk.
//
// A project named N in folder F is the folder F/N holding the data file
// N.vqg, its packed metadata N.vqm (and N.bak), mask files N.vqk or
// N_<experiment>.vqk and the mesh folder. A new project's metadata holds
// "1" under kConversionInProgressKey until its conversion has written the
// index and every metadata value (then ""); OpenProject refuses a project
// whose value is not empty, so an interrupted conversion never passes for
// a finished project. Files go through the current storage (nqstorage.h).
//
// Threads: any; two calls for the same project must not overlap.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "projectfileio/project.h"

namespace ProjectIO {

inline constexpr const char* kConversionInProgressKey = MetadataStore::kUnfinishedKey;

// Creates folder/name/name.vqg with its metadata database ("creationTimestamp",
// the experiment "default" and "currentExp") and returns the project,
// converting (IsConverting) until a ConversionDriver has finished it. An
// older project of that name is replaced (its metadata, masks and meshes at
// once, its data file when the conversion's file is finished); one that is
// open in this process is not: the assertion "Couldn't overwrite project, it may be opened by
// other instance. Failed with error: %s" and an empty project. A name that
// is not one plain path component ("a/b", "..", "") is refused (logged)
// with an empty project. `asMask`: the project is the mask file
// folder/name (".vqk" added when missing) that a mask conversion fills.
Project CreateProject(const boost::filesystem::path& folder, const std::string& name, bool asMask);

// Opens an existing project: its data file and its metadata database.
// Throws std::runtime_error (after logging why: a folder is said to be one,
// with the project file in it, when it holds one) when either cannot be
// opened, the data file is refused (a signed one also when `trustedKeys`
// lists keys and its signer is not among them), or its conversion never
// finished.
Project OpenProject(const boost::filesystem::path& path,
                    const std::vector<std::string>& trustedKeys = {});

// True when the project's metadata still marks its conversion as running:
// the data file may be finished, its metadata is not.
bool IsConversionUnfinished(const DBAccessor& db);

// The current UTC time as "%Y-%m-%dT%TZ".
std::string CurrentTimestamp();

}  // namespace ProjectIO
