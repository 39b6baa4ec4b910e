#include "datalibraries/libraryfile.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqlog.h"

namespace LibraryFile {

std::string StyledText(const Json::Value& document) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  return writer.write(document);
}

bool Parse(const std::string& text, Json::Value& document, std::string& errors) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &document, &errors);
}

void SetAside(const std::string& fileName, const char* what) {
  constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;
  const std::string corrupt = fileName + ".corrupt";
  NQ::FileSystem::Delete(corrupt, kWhere);
  if (NQ::FileSystem::Rename(fileName, corrupt, kWhere)) {
    Log(1, "The unreadable %s was kept as %s", what, corrupt.c_str());
  }
}

void Save(const std::string& fileName, const std::string& text, const char* what) {
  using NQ::FileSystem;
  constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;
  const std::string temporary = fileName + ".tmp";
  const std::string backup = fileName + ".bak";
  bool written = false;
  try {
    NQ::FileHandle file = FileSystem::OpenFile(temporary, NQ::IFile::FILE_WRITE, kWhere);
    written = file.Valid() && file.Write(text.data(), text.size());
  } catch (const std::exception& error) {
    LOG_ERROR("The %s cannot be written: %s", what, error.what());
  }
  if (!written) {
    LOG_ERROR("The %s could not be written", what);
    FileSystem::Delete(temporary, kWhere);
    return;
  }
  FileSystem::GrantAllUsersFilePermission(FileSystem::GetAbsolutePath(temporary, kWhere));
  FileSystem::Rename(fileName, backup, kWhere);
  FileSystem::Rename(temporary, fileName, kWhere);
  FileSystem::Delete(backup, kWhere);
}

void WriteThroughTemporary(const boost::filesystem::path& file, NQ::Location::Type where,
                           const std::function<void(const NQ::FileHandle&)>& write) {
  using NQ::FileSystem;
  const boost::filesystem::path temporary = file.string() + ".tmp";
  try {
    NQ::FileHandle output = FileSystem::OpenFile(temporary, NQ::IFile::FILE_WRITE, where);
    if (!output.Valid()) throw std::runtime_error("Cannot write " + file.string());
    write(output);
    output.Close();
  } catch (...) {
    FileSystem::Delete(temporary, where);
    throw;
  }
  if (!FileSystem::Rename(temporary, file, where)) {
    FileSystem::Delete(temporary, where);
    throw std::runtime_error("Cannot replace " + file.string());
  }
}

boost::filesystem::path PathFromStored(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return boost::filesystem::path(text);
}

std::string UpperCaseExtension(const boost::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace LibraryFile
