// The operations of PresentationLibrary that bring presentation files in,
// take them out and scramble them.
#include <algorithm>
#include <exception>
#include <vector>

#include "datalibraries/libraryfile.h"
#include "datalibraries/presentationheader.h"
#include "datalibraries/presentationlibrary.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqlog.h"

namespace {

using NQ::FileSystem;
using path = PresentationLibrary::path;
constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;
constexpr uint16_t kCurrentVersion = 5;
constexpr size_t kSmallestHeader = 22;

// The text after the last "." of the path, exactly as written.
std::string TypeOf(const path& file) {
  const std::string text = file.string();
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

enum class Scrambled { Now, Already, Failed };

// Scrambles the body of `file` (relative to `where`) with `key` and puts
// the result in place through a temporary file, so a failure leaves the
// presentation as it was. Throws on a damaged header.
Scrambled ScrambleFile(const path& file, NQ::Location::Type where, const std::string& key) {
  std::vector<char> bytes;
  {
    const NQ::FileHandle input = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, where);
    if (!input.Valid()) return Scrambled::Failed;
    bytes.resize(input.GetSize());
    if (!bytes.empty() && !input.Read(bytes.data(), bytes.size())) {
      throw std::runtime_error("the file could not be read whole");
    }
  }
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  memory.Write(bytes.data(), bytes.size());
  memory.Seek(0);
  PresentationFileHeader header;
  NQSerialisation::DeserialisePresentationHeader(memory, header);
  if (header.IsScrambled()) return Scrambled::Already;
  header.formatVersion |= PresentationFileHeader::kScrambledBit;
  memory.Seek(0);
  NQSerialisation::SerialisePresentationHeader(memory, header);
  const size_t bodyStart = memory.Tell();
  std::vector<char> scrambled(memory.GetPointerConst(), memory.GetPointerConst() + memory.GetSize());
  NQ::ScrambleBuffer(scrambled.data() + bodyStart, scrambled.size() - bodyStart, key.c_str());

  const path temporary = file.string() + ".tmp";
  NQ::FileHandle output = FileSystem::OpenFile(temporary, NQ::IFile::FILE_WRITE, where);
  const bool written = output.Valid() && output.Write(scrambled.data(), scrambled.size());
  output.Close();
  if (!written || !FileSystem::Rename(temporary, file, where)) {
    FileSystem::Delete(temporary, where);
    throw std::runtime_error("the scrambled file could not be written");
  }
  return Scrambled::Now;
}

}  // namespace

int PresentationLibrary::GetFileFormat(path file) {
  const std::string extension = LibraryFile::UpperCaseExtension(file);
  static const char* const kKinds[] = {".PNG", ".JPG", ".PDF", ".VQC", ".MP4"};
  for (int kind = 0; kind < 5; ++kind) {
    if (extension == kKinds[kind]) return kind;
  }
  return 5;
}

bool PresentationLibrary::EncryptPresentationFile(const std::string& fileName) {
  const path file = GetPathFromFilename(fileName);
  if (file.empty()) {
    LOG_ERROR("Could not find VQP with name %s in library.", fileName.c_str());
    return false;
  }
  if (!FileSystem::IsFile(file, kWhere)) {
    LOG_ERROR("Failed to open selected VQP with name %s.", fileName.c_str());
    return false;
  }
  if (m_encryptionKey.empty()) {
    LOG_ERROR("Cannot encrypt presentation; no encryption key available.");
    return false;
  }
  try {
    switch (ScrambleFile(file, kWhere, m_encryptionKey)) {
      case Scrambled::Now:
        Log(0, "Encrypted the presentation %s.", fileName.c_str());
        return true;
      case Scrambled::Already:
        LOG_ERROR("Presentation %s is already encrypted.", fileName.c_str());
        return false;
      case Scrambled::Failed:
        LOG_ERROR("Failed to open selected VQP with name %s.", fileName.c_str());
        return false;
    }
  } catch (const std::exception& error) {
    LOG_ERROR("Failed to open the presentation \"%s\" because its file is corrupt: %s", fileName.c_str(),
              error.what());
  }
  return false;
}

bool PresentationLibrary::EncryptPresentationFileByPath(const std::string& filePath) {
  if (m_encryptionKey.empty()) return false;
  return ScrambleFile(filePath, NQ::Location::WorkingDir, m_encryptionKey) == Scrambled::Now;
}

bool PresentationLibrary::DoOldFormatPresentationsExist() {
  for (const PresentationEntry& entry : m_entries) {
    const NQ::FileHandle file =
        FileSystem::OpenFile(path(kFolder) / entry.parentPath / entry.fileName, NQ::IFile::FILE_READ, kWhere);
    if (!file.Valid() || file.GetSize() < kSmallestHeader) continue;
    try {
      PresentationFileHeader header;
      NQSerialisation::DeserialisePresentationHeader(file, header);
      if (header.formatVersion < kCurrentVersion) return true;
    } catch (const std::exception&) {
      LOG_ERROR("Skipping version check for corrupted presentation file: %s.", entry.fileName.c_str());
    }
  }
  return false;
}

void PresentationLibrary::ImportFile(path source) {
  const path copy = path(kFolder) / source.filename();
  FileSystem::Copy(source, NQ::Location::WorkingDir, copy, kWhere);
  if (!HasFile(source.filename().string())) {
    PresentationEntry entry;
    entry.fileName = source.filename().string();
    entry.thumbnailString = ThumbnailString(GetThumbnailImage(copy));
    m_entries.push_back(entry);
  }
  SaveLibrary();
}

bool PresentationLibrary::ImportVQPIfNotImported(path source) {
  if (HasFile(source.filename().string())) return false;
  ImportFile(source);
  return true;
}

std::string PresentationLibrary::ImportPresentation(path source) {
  const std::string type = TypeOf(source);
  if (type == "vqp") {
    return ImportVQPIfNotImported(source) ? "Presentation was successfully added." : "Presentation already exists.";
  }
  if (type != "vqz" && type != "zip") return "File type is not a presentation";
  const NQ::FileHandle file = FileSystem::OpenFile(source, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return "File type is not a presentation";
  NQ::ZipReader archive(file);
  if (!archive.IsValid()) return "File type is not a presentation";
  // Entries with ".." or absolute names are refused by the reader.
  const path unpacked = source.parent_path() / source.stem();
  archive.UnzipTo(unpacked);
  std::vector<std::string> names;
  FileSystem::GetFileList(unpacked.string() + "/*", names);
  bool alreadyListed = false;
  for (const std::string& name : names) {
    const std::string nameType = TypeOf(name);
    if (nameType == "vqp") {
      alreadyListed = !ImportVQPIfNotImported(unpacked / name) || alreadyListed;
    } else if (nameType == "vqg") {
      LOG_WARNING("The project %s of the bundle stays where it was unpacked", (unpacked / name).string().c_str());
    }
  }
  return alreadyListed ? "Presentation already exists." : "Presentation successfully added.";
}

void PresentationLibrary::ExportPresentation(const path& presentationPath, const path& destination) {
  if (!IsSafeRelativeFolder(presentationPath)) return;
  FileSystem::Copy(presentationPath, kWhere, destination, NQ::Location::WorkingDir);
}
