#include "datalibraries/userlibraryfile.h"

#include <json/json.h>

#include <memory>

#include "misc/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqlog.h"
#include "nqframework/nqserialisation.h"

namespace {

using NQ::FileSystem;
constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;

// The ProgramData folder may be impossible to make on a machine where
// nobody made it writable: the library then lives in memory only.
NQ::FileHandle OpenIn(const std::string& name, NQ::IFile::MODE mode) {
  try {
    return FileSystem::OpenFile(name, mode, kWhere);
  } catch (const std::exception& error) {
    Log(1, "The library file %s cannot be opened: %s", name.c_str(), error.what());
    return NQ::FileHandle();
  }
}

void SetAside(const std::string& fileName, const char* what) {
  const std::string corrupt = fileName + ".corrupt";
  FileSystem::Delete(corrupt, kWhere);
  if (FileSystem::Rename(fileName, corrupt, kWhere)) {
    Log(1, "The unreadable %s was kept as %s", what, corrupt.c_str());
  }
}

// Moves the written temporary file in place of the old one.
void Replace(const std::string& fileName) {
  const std::string temporary = fileName + ".tmp";
  const std::string backup = fileName + ".bak";
  FileSystem::GrantAllUsersFilePermission(FileSystem::GetAbsolutePath(temporary, kWhere));
  FileSystem::Rename(fileName, backup, kWhere);
  FileSystem::Rename(temporary, fileName, kWhere);
  FileSystem::Delete(backup, kWhere);
}

}  // namespace

namespace UserLibraryFile {

Json::Value ReadJson(const std::string& fileName, const char* version, const char* what) {
  if (!FileSystem::IsFile(fileName, kWhere)) return Json::Value();
  NQ::FileHandle file = OpenIn(fileName, NQ::IFile::FILE_READ);
  if (!file.Valid()) return Json::Value();
  const std::string text = ReadFileToString(file);
  file.Close();

  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value document;
  std::string errors;
  const bool parsed = reader->parse(text.data(), text.data() + text.size(), &document, &errors);
  if (!parsed || !document.isObject()) {
    LOG_WARNING("Failed to parse the %s: %s", what, parsed ? "not a JSON object" : errors.c_str());
    SetAside(fileName, what);
    return Json::Value();
  }
  const Json::Value& found = document["Version"];
  if (!found.isString() || found.asString() != version) {
    // Saving the next change would overwrite what this engine cannot read.
    LOG_WARNING("The %s has a version other than %s", what, version);
    SetAside(fileName, what);
    return Json::Value();
  }
  return document;
}

std::string StyledText(const Json::Value& document) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return writer.write(document);
}

bool WriteJson(const std::string& fileName, const Json::Value& document, const char* what) {
  const std::string text = StyledText(document);
  const std::string temporary = fileName + ".tmp";
  NQ::FileHandle file = OpenIn(temporary, NQ::IFile::FILE_WRITE);
  const bool written = file.Valid() && file.Write(text.data(), text.size());
  file.Close();
  if (!written) {
    LOG_ERROR("The %s could not be written", what);
    FileSystem::Delete(temporary, kWhere);
    return false;
  }
  Replace(fileName);
  return true;
}

void WriteRecords(const std::string& fileName, const std::function<void(NQSerialisation::Serialiser&)>& write) {
  const std::string temporary = fileName + ".tmp";
  {
    NQ::FileHandle file = OpenIn(temporary, NQ::IFile::FILE_WRITE);
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
    try {
      write(s);
    } catch (...) {
      file.Close();
      FileSystem::Delete(temporary, kWhere);
      throw;
    }
    file.Close();
  }
  Replace(fileName);
}

}  // namespace UserLibraryFile
