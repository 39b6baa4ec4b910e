/*
 * Reads and saves library files, in ProgramData unless the caller names a location. Text goes
 * through Save in one storage call; records and copies are streamed into a ".tmp" file, flushed,
 * closed and then moved over the target. ReadJson chains ReadText, Parse and the version check,
 * and returns null for whatever it rejects, so a caller tests one value. The JSON functions report
 * failure by a log line and a false or null result, whereas WriteRecords, WriteThroughTemporary
 * and CopyThroughTemporary throw.
 */
#include "datalibraries/libraryfile.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "misc/filehelpers/commentedjson.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"

namespace {

using NQ::FileSystem;
constexpr NQ::Location::Type kLibraryFileWhere = NQ::Location::ProgramData;

void GrantAllUsers(const std::string& fileName) {
  FileSystem::GrantAllUsersFilePermission(FileSystem::GetAbsolutePath(fileName, kLibraryFileWhere));
}

// Moves the written "<file>.tmp" over the old file in one step, so that a
// failed move leaves the old file in place; the cause is the storage's.
bool Replace(const std::string& fileName) {
  const std::string temporary = fileName + ".tmp";
  // The grant is made under the temporary name, before the move; Save instead grants on the final
  // name after its own replacement.
  GrantAllUsers(temporary);
  if (NQ::Storage::Current().ReplaceFile(FileSystem::GetAbsolutePath(temporary, kLibraryFileWhere),
                                         FileSystem::GetAbsolutePath(fileName, kLibraryFileWhere))) {
    return true;
  }
  FileSystem::Delete(temporary, kLibraryFileWhere);
  return false;
}

}  // namespace

namespace LibraryFile {

NQ::FileHandle Open(const std::string& fileName, NQ::IFile::MODE mode, const char* what) {
  try {
    return FileSystem::OpenFile(fileName, mode, kLibraryFileWhere);
  } catch (const std::exception& error) {
    LOG_ERROR("The %s file %s cannot be opened: %s", what, fileName.c_str(), error.what());
    return NQ::FileHandle();
  }
}

std::string ReadText(const std::string& fileName, const char* what) {
  NQ::FileHandle file = Open(fileName, NQ::IFile::FILE_READ, what);
  const std::string text = file.Valid() ? ReadFileToString(file) : std::string();
  file.Close();
  return text;
}

void CreateEmptyObject(const std::string& fileName, const char* what) {
  NQ::FileHandle file = Open(fileName, NQ::IFile::FILE_WRITE, what);
  // The length 2 leaves out the literal's terminating zero, so the file holds the two braces and
  // nothing else.
  if (file.Valid()) file.Write("{}", 2);
  file.Close();
  GrantAllUsers(fileName);
}

std::string StyledText(const Json::Value& document) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return writer.write(document);
}

bool Parse(const std::string& text, Json::Value& document, std::string& errors) {
  return CommentedJson::Parse(text, document, errors);
}

void SetAside(const std::string& fileName, const char* what) {
  const std::string corrupt = fileName + ".corrupt";
  FileSystem::Delete(corrupt, kLibraryFileWhere);
  // Logged only when the rename worked, so the line never claims a copy that was not made.
  if (FileSystem::Rename(fileName, corrupt, kLibraryFileWhere)) {
    Log(1, "The unreadable %s was kept as %s", what, corrupt.c_str());
  }
}

bool Save(const std::string& fileName, const std::string& text, const char* what) {
  const boost::filesystem::path target = FileSystem::GetAbsolutePath(fileName, kLibraryFileWhere);
  NQ::Storage& storage = NQ::Storage::Current();
  // The order matters: the folder has to exist before the temporary file can be written in it, and
  // when it cannot be made the write is not tried.
  if (storage.CreateFolders(target.parent_path()) &&
      storage.WriteBesideAndReplace(target.string() + ".tmp", target, text)) {
    GrantAllUsers(fileName);
    return true;
  }
  LOG_ERROR("The %s %s could not be written; it is kept as it was: %s", what, target.string().c_str(),
            NQ::Storage::LastFailureText().c_str());
  return false;
}

Json::Value ReadJson(const std::string& fileName, const char* version, const char* what) {
  // A missing file is no error: null comes back without a log line, and nothing is set aside.
  if (!FileSystem::IsFile(fileName, kLibraryFileWhere)) return Json::Value();
  Json::Value document;
  std::string errors;
  const bool parsed = Parse(ReadText(fileName, what), document, errors);
  // A text such as "[]" parses without being an object. It has to be turned away here, because
  // JsonCpp throws when an array is looked up by a text key.
  if (!parsed || !document.isObject()) {
    LOG_WARNING("Failed to parse the %s: %s", what, parsed ? "not a JSON object" : errors.c_str());
    SetAside(fileName, what);
    return Json::Value();
  }
  const Json::Value& found = document["Version"];
  // The comparison is exact and by text: for version "2", both "2.0" and the number 2 are refused.
  // A missing "Version" reads as null, which fails the string test.
  if (!found.isString() || found.asString() != version) {
    // Saving the next change would overwrite what this engine cannot read.
    LOG_WARNING("The %s has a version other than %s", what, version);
    SetAside(fileName, what);
    return Json::Value();
  }
  return document;
}

bool WriteJson(const std::string& fileName, const Json::Value& document, const char* what) {
  return Save(fileName, StyledText(document), what);
}

void WriteRecords(const std::string& fileName, const std::function<void(NQSerialisation::Serialiser&)>& write) {
  const std::string temporary = fileName + ".tmp";
  {
    NQ::FileHandle file = Open(temporary, NQ::IFile::FILE_WRITE, "record");
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
    try {
      write(s);
      if (!file.Flush()) {
        throw std::runtime_error("Cannot write " + temporary + ": " + NQ::Storage::LastFailureText());
      }
    } catch (...) {
      // Closed before the delete, since some platforms refuse to delete an open file. The bare
      // rethrow then keeps the type and text of whatever `write` or the flush threw.
      file.Close();
      FileSystem::Delete(temporary, kLibraryFileWhere);
      throw;
    }
    // The file is closed before Replace moves it, for the same reason; the block also ends the
    // serialiser's life by then.
    file.Close();
  }
  if (!Replace(fileName)) {
    throw std::runtime_error("Cannot replace " + fileName + ": " + NQ::Storage::LastFailureText());
  }
}

namespace {

// Runs `write` on `written` and flushes it; the errors name `file`.
void WriteWhole(const boost::filesystem::path& written, const boost::filesystem::path& file,
                NQ::Location::Type where, const std::function<void(const NQ::FileHandle&)>& write) {
  NQ::FileHandle output = FileSystem::OpenFile(written, NQ::IFile::FILE_WRITE, where);
  if (!output.Valid()) throw std::runtime_error("Cannot open " + file.string());
  // The text is built when the lambda is called, not here, so it carries the storage's failure as
  // it stands at the throw.
  const auto unwritten = [&file] {
    return std::runtime_error("Cannot write " + file.string() + ": " + NQ::Storage::LastFailureText());
  };
  try {
    write(output);
  } catch (const std::exception&) {
    // A write larger than the handle's buffer meets a full disk inside
    // `write`: the disk's reason is the one to give, not the serialiser's.
    if (!output.Flush()) throw unwritten();
    // The flush succeeded, so the disk is not to blame and the error from `write` passes on
    // unchanged.
    throw;
  }
  // The handle buffers, and a failed write fails its flush: a full disk
  // shows here.
  if (!output.Flush()) throw unwritten();
  output.Close();
}

}  // namespace

void WriteThroughTemporary(const boost::filesystem::path& file, NQ::Location::Type where,
                           const std::function<void(const NQ::FileHandle&)>& write) {
  namespace fs = boost::filesystem;
  // Renamed over, a link would become a plain file and the file it names
  // keep its old bytes, and a device or pipe would be replaced: a link is
  // written through to the file it names, and anything else that is no
  // plain file takes the bytes where it is.
  const fs::path absolute = FileSystem::GetAbsolutePath(file, where);
  boost::system::error_code error;
  // symlink_status looks at the link itself instead of following it. A missing target throws
  // nothing here: it counts as not existing and takes the ordinary way through the temporary file.
  const fs::file_status status = fs::symlink_status(absolute, error);
  if (fs::is_symlink(status)) {
    // canonical follows a whole chain, so a link to b, itself a link to c, gives c. That path has
    // no link left in it, and the recursive call therefore takes one of the branches below.
    const fs::path named = fs::canonical(absolute, error);
    if (error) throw std::runtime_error("Cannot write " + file.string() + ": it is a link to no file");
    return WriteThroughTemporary(named, where, write);
  }
  // The exists test is needed because a missing file is not a regular one either, and would
  // otherwise be written in place.
  if (fs::exists(status) && !fs::is_regular_file(status)) return WriteWhole(file, file, where, write);
  const boost::filesystem::path temporary = file.string() + ".tmp";
  try {
    WriteWhole(temporary, file, where, write);
  } catch (...) {
    // The handle WriteWhole held is already destroyed by the unwinding when this delete runs.
    FileSystem::Delete(temporary, where);
    throw;
  }
  if (!FileSystem::Rename(temporary, file, where)) {
    FileSystem::Delete(temporary, where);
    throw std::runtime_error("Cannot replace " + file.string());
  }
}

bool SaveIndices(const std::string& fileName, const std::map<boost::filesystem::path, int32_t>& indices,
                 const char* what) {
  Json::Value document;
  // The map is keyed by path, so elements are written in path order and the user's order lives in
  // "index" alone: {a: 1, b: 0} writes a first, with index 1.
  for (const auto& [entry, index] : indices) {
    Json::Value element(Json::objectValue);
    element["index"] = index;
    element["path"] = entry.string();
    document.append(element);
  }
  return Save(fileName, StyledText(document), what);
}

void CopyThroughTemporary(const boost::filesystem::path& source, NQ::Location::Type sourceWhere,
                          const boost::filesystem::path& target, NQ::Location::Type targetWhere) {
  constexpr size_t kChunkBytes = 1 << 20;
  const NQ::FileHandle input = FileSystem::OpenFile(source, NQ::IFile::FILE_READ, sourceWhere);
  // The IsFile test is there because some platforms let a folder be opened for reading. Both tests
  // come before the target is touched.
  if (!input.Valid() || !FileSystem::IsFile(source, sourceWhere)) {
    throw std::runtime_error("Cannot read " + source.string());
  }
  WriteThroughTemporary(target, targetWhere, [&](const NQ::FileHandle& handle) {
    // A copied handle shares its file, so writing through this copy fills the file that WriteWhole
    // opened and will flush.
    NQ::FileHandle output = handle;
    std::vector<char> chunk(kChunkBytes);
    // The size is taken once, at the start. A source of 2.5 MiB goes over in chunks of 1, 1 and
    // 0.5 MiB; an empty one skips the loop and still gives an empty target.
    for (size_t left = input.GetSize(); left > 0;) {
      const size_t bytes = std::min(left, kChunkBytes);
      if (!input.Read(chunk.data(), bytes)) throw std::runtime_error("Cannot read " + source.string());
      if (!output.Write(chunk.data(), bytes)) {
        throw std::runtime_error("Cannot write " + target.string() + ": " + NQ::Storage::LastFailureText());
      }
      left -= bytes;
    }
  });
}

boost::filesystem::path PathFromStored(std::string text) {
  // "a\b\c.vqn" becomes "a/b/c.vqn"; without this, platforms that separate with "/" only would
  // take the whole text for one name.
  std::replace(text.begin(), text.end(), '\\', '/');
  return boost::filesystem::path(text);
}

std::string UpperCaseExtension(const boost::filesystem::path& file) {
  std::string extension = file.extension().string();
  // toupper is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast to unsigned first.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace LibraryFile
