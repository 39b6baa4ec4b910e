#pragma once
// ReadZarrMetadata: one Zarr metadata file (".zattrs", ".zarray",
// "zarr.json") parsed as JSON, with the cause when it cannot be: a file
// whose text stops inside its document (within a string, or with an object
// or array left open) is cut short ("the file is truncated: it ends at
// byte N before its JSON document's end"); any other parse error is a
// syntax error named with its line and column. Any thread.
#include <string>

#include <json/value.h>

enum class ZarrMetadataRead { Read, Missing, Refused };

// `cause` is set when the file is there but cannot be used (Refused).
ZarrMetadataRead ReadZarrMetadata(const std::string& path, Json::Value& root, std::string& cause);
