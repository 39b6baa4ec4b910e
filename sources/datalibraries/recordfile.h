#pragma once
// The record-file scheme of the Python script, shader setting and
// teleprompter script libraries: a folder F in the ProgramData location and
// a record file R in it, which is an int32 count followed by the records in
// list order (strings as an int32 byte count and the bytes). R is written
// whole through LibraryFile::WriteRecords.
//
// Stateless; the caller's thread.
#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"

namespace RecordFile {

// True when the folder exists; otherwise makes it (one level, so nothing
// when the product folder is missing) and answers false.
bool EnsureFolder(const std::string& folder);

bool Exists(const std::string& file);

// Reads R's count and calls `readRecord` that many times. The count is
// checked against the bytes left (each record takes at least
// `minRecordBytes`) before anything is allocated. A damaged or short file is
// logged and set aside as "R.corrupt", so that the next save keeps it; the
// records read before the damage stay. Never throws.
void ReadAll(const std::string& file, uint64_t minRecordBytes,
             const std::function<void(NQSerialisation::Serialiser&)>& readRecord);

// Writes the count and each record; throws the serialisation error when R
// cannot be written (the old R stays whole).
template <typename Record>
void WriteAll(const std::string& file, const std::vector<Record>& records,
              void (*writeRecord)(NQSerialisation::Serialiser&, const Record&));

// The names of the scripts in the folder matching "*<extension>" (unsorted),
// without their extension.
std::vector<std::string> ScanStems(const std::string& folder, const std::string& extension);

// Exchanges the first record named `name` with its neighbour `step` places
// away (+1 towards the end, -1 towards the start). False when there is no
// such record or no such neighbour.
template <typename Record>
bool Move(std::vector<Record>& records, const std::string& name, int step) {
  const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.name == name; });
  if (found == records.end()) return false;
  const auto index = found - records.begin();
  const auto other = index + step;
  if (other < 0 || other >= static_cast<decltype(other)>(records.size())) return false;
  std::swap(records[index], records[other]);
  return true;
}

template <typename Records>
auto Find(Records& records, const std::string& name) {
  return std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.name == name; });
}

template <typename Record>
bool Has(const std::vector<Record>& records, const std::string& name) {
  return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.name == name; });
}

// The names as paths, in list order.
template <typename Record>
std::vector<boost::filesystem::path> NamesAsPaths(const std::vector<Record>& records) {
  std::vector<boost::filesystem::path> names;
  for (const Record& record : records) names.emplace_back(record.name);
  return names;
}

void WriteCount(NQSerialisation::Serialiser& s, size_t count);

// "<folder>/<name><extension>", or "" when the name is not a plain file name
// (empty, "." or "..", or holding a slash, a backslash, a colon or a NUL):
// a name from the host must not reach a file outside the folder.
std::string ScriptFile(const std::string& folder, const std::string& name, const std::string& extension);

}  // namespace RecordFile

#include "datalibraries/libraryfile.h"

template <typename Record>
void RecordFile::WriteAll(const std::string& file, const std::vector<Record>& records,
                          void (*writeRecord)(NQSerialisation::Serialiser&, const Record&)) {
  LibraryFile::WriteRecords(file, [&](NQSerialisation::Serialiser& s) {
    WriteCount(s, records.size());
    for (const Record& record : records) writeRecord(s, record);
  });
}
