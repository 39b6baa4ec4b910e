// NarrationLibrary: the projects that its narrations and learning modules
// name, and following a project that was renamed.
#include <cstring>
#include <exception>
#include <stdexcept>

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/narrationlibrary.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqworldrecords/learningmoduleprojects.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"

namespace {

using path = NarrationLibrary::path;
constexpr NQ::Location::Type kRenamedFilesWhere = NQ::Location::ProgramData;

// How one kind of library file is read, written and renamed in.
template <typename Record>
struct FileForm {
  void (*read)(const NQ::FileHandle&, Record&);
  void (*write)(const NQ::FileHandle&, const Record&);
  bool (*rename)(Record&, const std::string&, const std::string&);
};

const FileForm<NarrationFile> kNarrationForm{NQSerialisation::ReadNarrationFile, NQSerialisation::WriteNarrationFile,
                                             NarrationFileWriter::RenameProjectReference};
const FileForm<LearningModuleRecord> kModuleForm{
    static_cast<void (*)(const NQ::FileHandle&, LearningModuleRecord&)>(NQSerialisation::Deserialise),
    static_cast<void (*)(const NQ::FileHandle&, const LearningModuleRecord&)>(NQSerialisation::Serialise),
    LearningModuleProjects::RenameProject};

NQ::FileHandle ReadWhole(const path& libraryPath) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(libraryPath, NQ::IFile::FILE_READ, kRenamedFilesWhere);
  if (!file.Valid()) throw std::runtime_error("Cannot open " + libraryPath.string());
  return MemoryCopyOf(file);
}

template <typename Record>
bool WritesBackTo(const Record& record, const FileForm<Record>& form, const NQ::FileHandle& original) {
  const NQ::FileHandle written = NewEmbeddedFile();
  form.write(written, record);
  return written.GetSize() == original.GetSize() &&
         std::memcmp(written.GetPointerConst(), original.GetPointerConst(), original.GetSize()) == 0;
}

// Renames the project in the file when the file names it; the new file
// replaces the old one only once it is whole. A record that would not
// write back to the very bytes it was read from (a newer format, bytes
// past the record) is refused, since a rewrite would lose what this build
// does not know. Throws what stops it.
template <typename Record>
void RenameIn(const path& libraryPath, const FileForm<Record>& form, const std::string& oldName,
              const std::string& newName) {
  const NQ::FileHandle original = ReadWhole(libraryPath);
  Record record;
  form.read(original, record);
  const bool writesBack = WritesBackTo(record, form, original);
  if (!form.rename(record, oldName, newName)) return;
  if (!writesBack) throw std::runtime_error("it holds more than this version can write back");
  LibraryFile::WriteThroughTemporary(libraryPath, kRenamedFilesWhere,
                                     [&](const NQ::FileHandle& file) { form.write(file, record); });
}

}  // namespace

bool NarrationLibrary::RenameProject(const std::string& oldName, const std::string& newName) {
  bool followed = true;
  for (const path& file : m_files) {
    const std::string extension = LibraryFile::UpperCaseExtension(file);
    try {
      if (extension == ".VQN") RenameIn(file, kNarrationForm, oldName, newName);
      if (extension == ".VQA") RenameIn(file, kModuleForm, oldName, newName);
    } catch (const std::exception& error) {
      LOG_ERROR("%s could not follow the project %s to its new name %s: %s", file.string().c_str(), oldName.c_str(),
                newName.c_str(), error.what());
      followed = false;
    }
  }
  return followed;
}
