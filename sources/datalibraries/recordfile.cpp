/*
 * Does the file work shared by libraries that keep an ordered list in a binary record file under
 * ProgramData. A reload asks EnsureFolder first, then uses either Exists and ReadAll or a scan of
 * the folder; WriteCount serves saving and ScriptFile turns entry names into file names. Nothing
 * is remembered between calls. ReadAll catches and logs damage itself, whereas WriteCount throws
 * to its caller.
 */
#include "datalibraries/recordfile.h"

#include <boost/filesystem/path.hpp>
#include <limits>
#include <stdexcept>

#include "datalibraries/libraryfile.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
constexpr NQ::Location::Type kRecordFileWhere = NQ::Location::ProgramData;

}  // namespace

namespace RecordFile {

// False covers both a folder just made and one that could not be made: either way the caller has
// nothing to read.
bool EnsureFolder(const std::string& folder) {
  if (FileSystem::IsDirectory(folder, kRecordFileWhere)) return true;
  try {
    FileSystem::MkDir(FileSystem::GetAbsolutePath(folder, kRecordFileWhere));
  } catch (const std::exception& error) {
    // No product folder yet: nothing is made, the library starts empty.
    Log(1, "The library folder %s cannot be made: %s", folder.c_str(), error.what());
  }
  return false;
}

bool Exists(const std::string& file) { return FileSystem::IsFile(file, kRecordFileWhere); }

void ReadAll(const std::string& file, uint64_t minRecordBytes,
             const std::function<void(NQSerialisation::Serialiser&)>& readRecord) {
  try {
    NQ::FileHandle handle = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, kRecordFileWhere);
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(handle);
    const int32_t count = NQSerialisation::ReadCount(s, minRecordBytes);
    for (int32_t i = 0; i < count; ++i) readRecord(s);
  } catch (const std::exception& error) {
    LOG_ERROR("The record file %s is damaged: %s", file.c_str(), error.what());
    // The handle and the serialiser belong to the try block, so both are destroyed before the file
    // is moved away.
    LibraryFile::SetAside(file, "record file");
  }
}

std::vector<std::string> ScanStems(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  FileSystem::GetFileList(FileSystem::GetAbsolutePath(folder, kRecordFileWhere).string() + "/*" + extension, names);
  std::vector<std::string> stems;
  // stem() drops only the last extension: "a.b.txt" gives "a.b".
  for (const std::string& name : names) stems.push_back(boost::filesystem::path(name).stem().string());
  return stems;
}

void WriteCount(NQSerialisation::Serialiser& s, size_t count) {
  // Without this test a larger count would turn negative or wrap in the int32 cast and make the
  // file unreadable.
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("too many records for a record file");
  }
  NQSerialisation::WriteInt(s, static_cast<int32_t>(count));
}

std::string ScriptFile(const std::string& folder, const std::string& name, const std::string& extension) {
  // The length 4 is spelled out because a string built from the literal alone would end before the
  // NUL and leave it out of the search.
  static const std::string kSeparators("/\\:\0", 4);
  const bool plain =
      !name.empty() && name != "." && name != ".." && name.find_first_of(kSeparators) == std::string::npos;
  if (!plain) {
    LOG_WARNING("The script name \"%s\" is not a plain file name", name.c_str());
    return std::string();
  }
  return folder + "/" + name + extension;
}

}  // namespace RecordFile
