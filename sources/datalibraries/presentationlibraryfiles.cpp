// The operations of PresentationLibrary that bring presentation files in,
// take them out and encrypt them.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <boost/algorithm/string/join.hpp>

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationfilewriter.h"
#include "datalibraries/presentationheader.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "datalibraries/presentationcipher.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/rasterrecord.h"

namespace {

using NQ::FileSystem;
using path = PresentationLibrary::path;
// Paths inside the library resolve against this location, while import sources, export
// destinations and EncryptPresentationFileByPath use WorkingDir.
constexpr NQ::Location::Type kPresentationFilesWhere = NQ::Location::ProgramData;
// Compared with the raw version field, scrambled bit included: a scrambled version 4 reads 4 +
// 32768 = 32772, so it does not count as old.
constexpr uint16_t kPresentationFileVersion = 5;
// In bytes; DoOldFormatPresentationsExist passes over a shorter file without parsing it or
// logging.
constexpr size_t kSmallestHeader = 22;

// The text after the last "." of the path, exactly as written.
std::string TypeOf(const path& file) {
  // Case is kept and callers compare with lower-case names, so "demo.vqp" gives "vqp" but
  // "demo.VQP" gives "VQP", which ImportPresentation does not take as a presentation.
  const std::string text = file.string();
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

// Failed means only that the file did not open; damage and read or write errors leave EncryptFile
// as exceptions, so callers need both a switch or comparison and a catch.
enum class Encrypted { Now, Already, Failed };

NQ::FileHandle MemoryCopy(const std::vector<char>& bytes) {
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  if (!bytes.empty()) memory.Write(bytes.data(), bytes.size());
  // Writing leaves the position at the end, and the header parser that gets this handle next
  // starts at the current position.
  memory.Seek(0);
  return memory;
}

// False when the file does not open; throws when it cannot be read whole.
bool ReadWhole(const path& file, NQ::Location::Type where, std::vector<char>& bytes) {
  const NQ::FileHandle input = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, where);
  if (!input.Valid()) return false;
  bytes.resize(input.GetSize());
  // A short read throws instead of returning false, so false keeps the single meaning "did not
  // open".
  if (!bytes.empty() && !input.Read(bytes.data(), bytes.size())) {
    throw std::runtime_error("the file could not be read whole");
  }
  return true;
}

// The old file stays whole until the new bytes are complete.
void WriteWhole(const std::vector<char>& bytes, const path& file, NQ::Location::Type where) {
  LibraryFile::WriteThroughTemporary(file, where, [&bytes](const NQ::FileHandle& handle) {
    NQ::FileHandle output = handle;
    // The callback returns nothing, so an exception is its only way to report a failed write.
    if (!bytes.empty() && !output.Write(bytes.data(), bytes.size())) {
      throw std::runtime_error("the presentation could not be written");
    }
  });
}

// The bytes of a whole plain presentation held in `memory`, with the
// encrypted bit set in `header` and the body after it sealed with `key`.
std::vector<char> SealedBytes(NQ::FileHandle& memory, PresentationFileHeader header, const std::string& key) {
  // The header is a by-value copy, so the caller's header does not gain the bit.
  header.formatVersion |= PresentationFileHeader::kScrambledBit;
  memory.Seek(0);
  // The header is written over the one already in memory, so it must take exactly as many bytes as
  // before; otherwise it would run into the body or leave a gap. Setting one bit of the version
  // keeps the length.
  NQSerialisation::SerialisePresentationHeader(memory, header);
  const size_t bodyStart = memory.Tell();
  std::vector<char> bytes(memory.GetSize());
  // Reading restarts at 0 because the result is the whole file: Seal receives the plain header
  // too, and bodyStart tells it where the sealed part begins.
  memory.Seek(0);
  if (!bytes.empty() && !memory.Read(bytes.data(), bytes.size())) {
    throw std::runtime_error("the presentation could not be read back");
  }
  return PresentationCipher::Seal(bytes, bodyStart, key);
}

// Seals the body of `file` (relative to `where`) with `key`. Throws on
// a damaged header; a failure leaves the presentation as it was.
Encrypted EncryptFile(const path& file, NQ::Location::Type where, const std::string& key) {
  std::vector<char> bytes;
  if (!ReadWhole(file, where, bytes)) return Encrypted::Failed;
  NQ::FileHandle memory = MemoryCopy(bytes);
  PresentationFileHeader header;
  NQSerialisation::DeserialisePresentationHeader(memory, header);
  // Without this check a second call would seal the sealed body again, and a single decryption
  // would no longer give back a readable presentation.
  if (header.IsScrambled()) return Encrypted::Already;
  // The memory copy already holds the complete plain file with the header at its front, so only
  // the header is rewritten before sealing.
  WriteWhole(SealedBytes(memory, header, key), file, where);
  return Encrypted::Now;
}

}  // namespace

path PresentationLibrary::CreatePresentationFile(
    const std::string& title, const std::string& author, const std::string& description, int minBuildNumber,
    const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& order,
    const std::vector<PresentationFile::Narration>& narrations, std::vector<LearningModuleRecord> learningModules) {
  // Made safe, an empty title would become "_", a file nobody named.
  if (title.empty()) {
    LOG_ERROR("The presentation was not written: no title was given");
    return path();
  }
  // The sanitised name is the key in the library, so two titles that sanitise to the same text
  // address the same presentation.
  const std::string fileName = SanitisedFileName(title) + ".vqp";
  const path file = path(kFolder) / fileName;
  const path listed = GetPathFromFilename(fileName);
  // An entry at the top level has exactly this path and is overwritten. If "Demo.vqp" is listed in
  // folder "A", the lookup gives "presentation/A/Demo.vqp", which differs from
  // "presentation/Demo.vqp", and the call is refused; a second entry of that name could not be
  // reached by name.
  if (!listed.empty() && listed != file) {
    LOG_ERROR("A presentation named %s is already listed in a folder", fileName.c_str());
    return path();
  }
  // Written before the entry is added, so an exception here leaves the list and the index as they
  // were.
  PresentationFileWriter::WriteFile(
      PresentationFileWriter::BuildRecord(title, author, description, static_cast<uint32_t>(minBuildNumber), projects,
                                          files, order, narrations, learningModules),
      file);
  // An overwritten presentation keeps its entry and cached thumbnail; a new one starts without a
  // thumbnail, and GetThumbnailImage then falls back on the preview inside the file.
  if (listed.empty()) m_entries.push_back(PresentationEntry{fileName, std::string(), path()});
  SaveLibrary();
  return file;
}

void PresentationLibrary::UpdatePresentationFile(PresentationFile record) {
  // Made safe, an empty title would name "_.vqp", a file nobody named.
  if (record.header.title.empty()) {
    LOG_ERROR("The presentation was not updated: it has no title");
    return;
  }
  // The title is the only link to the entry: changing it in the record makes this call look for
  // another presentation rather than rename the current one.
  const std::string fileName = SanitisedFileName(record.header.title) + ".vqp";
  const path file = GetPathFromFilename(fileName);
  if (file.empty()) {
    LOG_ERROR("Attempted to update presentation that does not exist: %s", fileName.c_str());
    return;
  }
  // Neither branch touches the entries or the index, since file name and folder stay the same.
  if (!record.header.IsEncrypted()) {
    PresentationFileWriter::WriteFile(record, file);
    return;
  }
  if (m_encryptionKey.empty()) {
    LOG_ERROR("Cannot update encrypted presentation %s without key.", fileName.c_str());
    return;
  }
  // The plain form is built in memory only; what reaches the disk, the temporary file included, is
  // already sealed.
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  NQSerialisation::WritePresentationFile(memory, record);
  WriteWhole(SealedBytes(memory, record.header, m_encryptionKey), file, kPresentationFilesWhere);
}

void PresentationLibrary::SetThumbnailImage(const path& presentationPath, Raster image) {
  // The path is opened as given, so it must already start with "presentation/".
  if (!IsSafeRelativeFolder(presentationPath)) return;
  PresentationFile record;
  {
    // The enclosing block ends this read handle's life before WriteFile replaces the same file
    // further down.
    const NQ::FileHandle file = FileSystem::OpenFile(presentationPath, NQ::IFile::FILE_READ, kPresentationFilesWhere);
    if (!file.Valid()) return;
    try {
      PresentationFileHeader header;
      NQSerialisation::DeserialisePresentationHeader(file, header);
      // ReadPresentationFile expects the whole file, header included, so the position goes back to
      // the start.
      file.Seek(0);
      // This method does not use the key, so a sealed body could not be parsed into a record to
      // rewrite.
      if (header.IsScrambled()) {
        LOG_ERROR("Cannot change thumbnail of encrypted project.");
        return;
      }
      NQSerialisation::ReadPresentationFile(file, record);
    } catch (const std::exception& error) {
      LOG_ERROR("Unable to set the thumbnail for presentation \"%s\" because the presentation file is corrupt: %s",
                presentationPath.filename().string().c_str(), error.what());
      return;
    }
  }
  // The record holds its preview as a file of serialised raster bytes, so the new image goes into
  // a fresh memory file that replaces the old handle; the rest of the record is written back as
  // read.
  record.preview = NQ::FileHandle(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(record.preview);
  NQSerialisation::WriteRaster(s, image);
  PresentationFileWriter::WriteFile(record, presentationPath);
}

int PresentationLibrary::GetFileFormat(path file) {
  const std::string extension = LibraryFile::UpperCaseExtension(file);
  // The position in this array is the answer, so the order must stay. "clip.mp4" gives ".MP4" and
  // 4, while "scan.jpeg" gives ".JPEG", matches nothing and ends as 5.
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
  // Tested ahead of the key, so a missing file is reported as such even when no key is set.
  if (!FileSystem::IsFile(file, kPresentationFilesWhere)) {
    LOG_ERROR("Failed to open selected VQP with name %s.", fileName.c_str());
    return false;
  }
  if (m_encryptionKey.empty()) {
    LOG_ERROR("Cannot encrypt presentation; no encryption key available.");
    return false;
  }
  try {
    switch (EncryptFile(file, kPresentationFilesWhere, m_encryptionKey)) {
      case Encrypted::Now:
        Log(0, "Encrypted the presentation %s.", fileName.c_str());
        return true;
      case Encrypted::Already:
        LOG_ERROR("Presentation %s is already encrypted.", fileName.c_str());
        return false;
      // Still possible after the IsFile test, for instance when the file exists but may not be
      // read.
      case Encrypted::Failed:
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
  try {
    // An already encrypted file also answers false, so true means that this very call sealed it.
    return EncryptFile(filePath, NQ::Location::WorkingDir, m_encryptionKey) == Encrypted::Now;
  } catch (const std::exception& error) {
    LOG_ERROR("The presentation %s was not encrypted: %s", filePath.c_str(), error.what());
    return false;
  }
}

bool PresentationLibrary::DoOldFormatPresentationsExist() {
  for (const PresentationEntry& entry : m_entries) {
    const NQ::FileHandle file =
        FileSystem::OpenFile(path(kFolder) / entry.parentPath / entry.fileName, NQ::IFile::FILE_READ, kPresentationFilesWhere);
    if (!file.Valid() || file.GetSize() < kSmallestHeader) continue;
    try {
      PresentationFileHeader header;
      NQSerialisation::DeserialisePresentationHeader(file, header);
      // The first old file settles the answer; a damaged one is logged and the scan goes on with
      // the next entry.
      if (header.formatVersion < kPresentationFileVersion) return true;
    } catch (const std::exception&) {
      LOG_ERROR("Skipping version check for corrupted presentation file: %s.", entry.fileName.c_str());
    }
  }
  return false;
}

void PresentationLibrary::ReadThrough(NQ::FileHandle file) const {
  PresentationFileHeader header;
  NQSerialisation::DeserialisePresentationHeader(file, header);
  if (header.IsScrambled()) {
    // Returning normally means accepted: without the key, a sealed presentation passes on its
    // header alone.
    if (m_encryptionKey.empty()) return;
    // After the header is parsed, Tell() is where the body starts. The handle is a by-value
    // parameter, so the caller's handle is not replaced by the decrypted copy.
    file = DecryptedCopy(file, file.Tell(), m_encryptionKey);
  }
  file.Seek(0);
  PresentationFile record;
  // The record is thrown away; the call matters for the exception it raises at a damaged part.
  NQSerialisation::ReadPresentationFile(file, record);
}

bool PresentationLibrary::CopyIntoLibrary(const path& source, std::string& failure) {
  const std::string name = source.filename().string();
  try {
    const NQ::FileHandle file = FileSystem::OpenFile(source, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    if (!file.Valid()) throw std::runtime_error("it cannot be opened");
    // Checked before the copy, so a damaged source never replaces a good file of the same name.
    ReadThrough(file);
    LibraryFile::CopyThroughTemporary(source, NQ::Location::WorkingDir, path(kFolder) / name, kPresentationFilesWhere);
  } catch (const std::exception& error) {
    failure = error.what();
    LOG_ERROR("The presentation %s was not added: %s", source.string().c_str(), failure.c_str());
    return false;
  }
  // ImportFile can arrive here with a listed name; its file is then refreshed, but the entry keeps
  // its folder and cached thumbnail.
  if (!HasFile(name)) {
    PresentationEntry entry;
    entry.fileName = name;
    // The thumbnail is taken after the copy because it is read from the library's own file.
    entry.thumbnailString = ThumbnailString(GetThumbnailImage(path(kFolder) / name));
    m_entries.push_back(entry);
  }
  SaveLibrary();
  return true;
}

void PresentationLibrary::ImportFile(path source) {
  std::string failure;
  // The cause is dropped because CopyIntoLibrary has already logged it.
  CopyIntoLibrary(source, failure);
}

bool PresentationLibrary::ImportVQPIfNotImported(path source) {
  std::string failure;
  // The name is tested first, so a presentation already listed is not copied over.
  return !HasFile(source.filename().string()) && CopyIntoLibrary(source, failure);
}

std::string PresentationLibrary::ImportPresentation(path source) {
  const std::string type = TypeOf(source);
  std::string failure;
  if (type == "vqp") {
    if (HasFile(source.filename().string())) return "Presentation already exists.";
    return CopyIntoLibrary(source, failure) ? "Presentation was successfully added."
                                            : "Presentation could not be added: " + failure;
  }
  if (type != "vqz" && type != "zip") return "File type is not a presentation";
  const NQ::FileHandle file = FileSystem::OpenFile(source, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return "File type is not a presentation";
  NQ::ZipReader archive(file);
  if (!archive.IsValid()) return "File type is not a presentation";
  // Entries with ".." or absolute names are refused by the reader.
  const path unpacked = source.parent_path() / source.stem();
  if (!archive.UnzipTo(unpacked)) return "Presentation could not be unpacked: " + archive.GetExtractionFailure();
  std::vector<std::string> names;
  FileSystem::GetFileList(unpacked.string() + "/*", names);
  // The bundle's projects join the project library on its file; Core's
  // instance sees them at its next reload.
  VolumeLibrary projects;
  projects.ReloadLibrary();
  bool alreadyListed = false;
  // What of the bundle did not join a library, each named: the others did.
  std::vector<std::string> refused;
  for (const std::string& name : names) {
    const std::string nameType = TypeOf(name);
    // This branch must come first: CopyIntoLibrary would overwrite the file of a listed name.
    // Names of other types match no branch and are ignored.
    if (nameType == "vqp" && HasFile(name)) {
      alreadyListed = true;
    } else if (nameType == "vqp" && !CopyIntoLibrary(unpacked / name, failure)) {
      // The string is shared by all rounds, but each failed copy sets it anew, so the cause
      // belongs to this name.
      refused.push_back(name + ": " + failure);
    } else if (nameType == "vqg" && !projects.ImportProject(unpacked / name)) {
      refused.push_back(name + ": not a project the project library could take");
    }
  }
  // Refusals outrank duplicates: if "a.vqp" cannot be opened and "b.vqp" is listed already, the
  // answer is "Presentation could not be added: a.vqp: it cannot be opened".
  if (!refused.empty()) return "Presentation could not be added: " + boost::algorithm::join(refused, "; ");
  return alreadyListed ? "Presentation already exists." : "Presentation successfully added.";
}

bool PresentationLibrary::ExportPresentation(const path& presentationPath, const path& destination) {
  if (!IsSafeRelativeFolder(presentationPath)) {
    LOG_WARNING("ExportPresentation refused a path outside the presentation library: %s",
                presentationPath.string().c_str());
    return false;
  }
  try {
    // The bytes are copied without parsing, so neither the key nor an intact body is needed.
    LibraryFile::CopyThroughTemporary(presentationPath, kPresentationFilesWhere, destination, NQ::Location::WorkingDir);
    return true;
  } catch (const std::exception& error) {
    LOG_ERROR("The presentation %s could not be exported to %s: %s", presentationPath.string().c_str(),
              destination.string().c_str(), error.what());
    return false;
  }
}
