/*
 * Keeps the list of presentations and their folders, stores it as JSON, and moves, deletes and
 * opens the files it names. ReloadLibrary fills m_entries and m_folders, building the index from
 * the folder's files if there is none; the methods that change them end in SaveLibrary. Moves
 * change the disk first and the records after, so a failed rename leaves the paths pointing at the
 * old place. Reading goes through OpenForReading, which turns a scrambled file into an unscrambled
 * copy in memory when m_encryptionKey is set. Thumbnails travel as Base64 PNG text in the index
 * and as raster records in the files.
 */
#include "datalibraries/presentationlibrary.h"

#include <json/json.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "datalibraries/presentationheader.h"
#include "misc/base64.h"
#include "datalibraries/presentationcipher.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"

namespace {

using NQ::FileSystem;
using path = PresentationLibrary::path;
using PresentationEntry = PresentationLibrary::PresentationEntry;
constexpr NQ::Location::Type kPresentationLibraryWhere = NQ::Location::ProgramData;
// Stored as a JSON string. ReloadLibrary reads folders and parent paths just for versions above
// 1.0, so a lower value here would lose them on the next load.
constexpr const char* kVersion = "2.0";


path OnDisk(const path& folder) { return path(PresentationLibrary::kFolder) / folder; }

// "presentation/<folder>" with every missing level.
void MakeFolders(const path& folder) {
  path level = FileSystem::GetAbsolutePath(PresentationLibrary::kFolder, kPresentationLibraryWhere);
  // A failure is logged and not passed on, so CreateFolder still records the folder.
  try {
    FileSystem::MkDir(level);
    // The path grows by one part per step: for a/b the calls make presentation/a and then
    // presentation/a/b, each parent before its child.
    for (const path& part : folder) FileSystem::MkDir(level /= part);
  } catch (const std::exception& error) {
    LOG_WARNING("The presentation folder %s cannot be made: %s", level.string().c_str(), error.what());
  }
}

// A rename inside the presentation folder: the file or folder is either at
// its old place or whole at the new one, never copied part way and gone.
// A rename replaces a file in the way (and an empty folder): one the
// library does not list, copied there by hand, would be lost.
bool MovedOnDisk(const path& from, const path& to) {
  if (LibraryPaths::IsOnDisk(to)) {
    LOG_ERROR("The presentation %s could not be moved to %s: that name is taken", from.string().c_str(),
              to.string().c_str());
    return false;
  }
  if (FileSystem::Rename(from, to, kPresentationLibraryWhere)) return true;
  LOG_ERROR("The presentation %s could not be moved to %s: %s", from.string().c_str(), to.string().c_str(),
            NQ::Storage::LastFailureText().c_str());
  return false;
}

// The reverse of ThumbnailString. Text that does not decode to a readable PNG gives an empty
// Raster, not an exception.
Raster DecodeThumbnail(const std::string& text) {
  const std::string bytes = Base64Decode(text);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return Raster();
  // Set after the header is read and before the size is computed: libpng then converts the image
  // to three 8-bit channels, and PNG_IMAGE_SIZE counts the bytes of that format.
  image.format = PNG_FORMAT_RGB;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return Raster();
  }
  Raster raster = Raster::ConstructEmpty(Raster::RGB8, {width, height, 1});
  if (!raster.Valid()) return raster;
  for (int i = 0; i < height; ++i) {
    std::copy_n(pixels.data() + static_cast<size_t>(height - 1 - i) * width * 3, static_cast<size_t>(width) * 3,
                raster.GetScanLinePtr(i));
  }
  return raster;
}

}  // namespace

// Compares text, and the separator check keeps whole names apart: a/b is below a, but ab is not.
// An empty `folder` matches just an empty entry, so it does not stand for everything.
bool IsAtOrBelow(const path& entry, const path& folder) {
  const std::string text = entry.string();
  const std::string prefix = folder.string();
  if (text == prefix) return true;
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
         (text[prefix.size()] == '/' || text[prefix.size()] == '\\');
}

// Refuses rooted paths and any part that is exactly "..", which could lead out of the presentation
// folder. An empty path passes and means the top folder; a name such as a..b passes too.
bool IsSafeRelativeFolder(const path& folder) {
  if (folder.has_root_path()) return false;
  return std::none_of(folder.begin(), folder.end(), [](const path& part) { return part == ".."; });
}

// Returns an empty string for an invalid image, for a type other than RGB8 or RGBA8, and when
// encoding fails; RebuildIndexFile then leaves the thumbnail out.
std::string ThumbnailString(const Raster& image) {
  const bool alpha = image.GetDataType() == Raster::RGBA8;
  if (!image.Valid() || !(alpha || image.GetDataType() == Raster::RGB8)) return std::string();
  const int width = image.GetSize().x;
  const int height = image.GetSize().y;
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    // The same turn as in DecodeThumbnail, so that a stored image comes back the right way up.
    const uint8_t* line = image.GetScanLinePtr(height - 1 - row);
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = pixels.data() + (static_cast<size_t>(row) * width + x) * 3;
      // Copies red, green and blue and drops alpha. With RGBA8, pixel 5 of a line is read at byte
      // 20 and written at byte 15 of its row.
      std::copy_n(line + static_cast<size_t>(x) * channels, 3, pixel);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer this call just reports the size needed; the second one encodes into a buffer of
  // that size and sets `size` to the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::string();
  std::vector<unsigned char> encoded(size);
  if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, pixels.data(), 0, nullptr)) return std::string();
  return Base64Encode(encoded.data(), static_cast<unsigned int>(size));
}

void PresentationLibrary::RebuildIndexFile() {
  Json::Value document(Json::objectValue);
  // A null value becomes an array at the first append; with no files it stays null, which
  // ReloadLibrary walks as an empty list.
  document["Presentations"] = Json::Value();
  document["Version"] = kVersion;
  std::vector<std::string> names;
  FileSystem::GetFileList(FileSystem::GetAbsolutePath(kFolder, kPresentationLibraryWhere).string() + "/*", names);
  for (const std::string& name : names) {
    Json::Value element(Json::objectValue);
    element["FileName"] = name;
    // GetThumbnailImage prefers the text of a listed entry. ReloadLibrary clears m_entries before
    // it calls this method, so there the images come from the files. The elements get no
    // ParentPath, which puts them in the top folder on loading.
    const std::string thumbnail = ThumbnailString(GetThumbnailImage(path(kFolder) / name));
    if (!thumbnail.empty()) element["Thumbnail"] = thumbnail;
    document["Presentations"].append(element);
  }
  LibraryFile::Save(kFileName, LibraryFile::StyledText(document), "presentation library");
}

void PresentationLibrary::ReloadLibrary() {
  m_entries.clear();
  if (!FileSystem::IsFile(kFileName, kPresentationLibraryWhere)) RebuildIndexFile();
  Json::Value document;
  std::string errors;
  const bool parsed = LibraryFile::Parse(LibraryFile::ReadText(kFileName, "presentation library"), document, errors);
  if (!parsed || !document.isObject()) {
    if (parsed) errors = "the library is not a JSON object";
    LOG_WARNING("Failed to parse presentation library: %s", errors.c_str());
    // SetAside is called before returning with no entries, so that a later SaveLibrary does not
    // start from the unreadable index.
    LibraryFile::SetAside(kFileName, "presentation library");
    return;
  }
  const Json::Value& version = document["Version"];
  // The version must be a string: "2.0" gives folders, while "1.0", a number or a missing version
  // puts every entry in the top folder and leaves the folder list empty.
  const bool withFolders = version.isString() && std::atof(version.asCString()) > 1.0;
  for (const Json::Value& element : document["Presentations"]) {
    // Looking up a key is valid on objects, so other elements are passed over. In an object a
    // missing key reads as null and fails the isString tests.
    if (!element.isObject()) continue;
    PresentationEntry entry;
    entry.fileName = element["FileName"].isString() ? element["FileName"].asString() : std::string();
    if (element["Thumbnail"].isString()) entry.thumbnailString = element["Thumbnail"].asString();
    if (withFolders && element["ParentPath"].isString()) {
      entry.parentPath = LibraryFile::PathFromStored(element["ParentPath"].asString());
    }
    m_entries.push_back(entry);
  }
  m_folders.clear();
  if (!withFolders) return;
  for (const Json::Value& folder : document["Folders"]) {
    if (folder.isString()) m_folders.push_back(LibraryFile::PathFromStored(folder.asString()));
  }
}

void PresentationLibrary::SaveLibrary() {
  Json::Value document(Json::objectValue);
  // Arrays are set up front, so an empty library is saved with empty lists and not with nulls.
  document["Folders"] = Json::Value(Json::arrayValue);
  document["Presentations"] = Json::Value(Json::arrayValue);
  document["Version"] = kVersion;
  for (const PresentationEntry& entry : m_entries) {
    Json::Value element(Json::objectValue);
    element["FileName"] = entry.fileName;
    element["Thumbnail"] = entry.thumbnailString;
    element["ParentPath"] = entry.parentPath.string();
    document["Presentations"].append(element);
  }
  for (const path& folder : m_folders) document["Folders"].append(folder.string());
  LibraryFile::Save(kFileName, LibraryFile::StyledText(document), "presentation library");
}

// A presentation is known by its file name alone, whatever its folder; the other lookups rest on
// the same rule.
bool PresentationLibrary::HasFile(const std::string& fileName) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const PresentationEntry& entry) { return entry.fileName == fileName; });
}

bool PresentationLibrary::HasFolder(const path& folder) const {
  // The empty path is the top folder. It counts as present without being in m_folders.
  return folder.empty() || std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end();
}

// Gives the path from the location's root, presentation/a/x.vqp for x.vqp in folder a, or an empty
// path for a name that is not listed. Callers test for the empty path before opening.
path PresentationLibrary::GetPathFromFilename(const std::string& fileName) const {
  for (const PresentationEntry& entry : m_entries) {
    if (entry.fileName == fileName) return path(kFolder) / entry.parentPath / fileName;
  }
  return path();
}

void PresentationLibrary::CreateFolder(const path& folder) {
  if (!IsSafeRelativeFolder(folder)) return;
  m_folders.push_back(folder);
  // All missing parents are made on disk too, but m_folders gains just the folder that was asked
  // for.
  MakeFolders(folder);
  SaveLibrary();
}

void PresentationLibrary::RemoveFolder(const path& folder) {
  // An empty folder would make OnDisk name the whole presentation folder, so it is turned away
  // before the delete.
  if (folder.empty() || !IsSafeRelativeFolder(folder)) return;
  const auto found = std::find(m_folders.begin(), m_folders.end(), folder);
  if (found == m_folders.end()) return;
  FileSystem::Delete(OnDisk(folder), kPresentationLibraryWhere);
  // Subfolders and the entries in them go along with the folder: removing a also drops a/b, but
  // leaves ab.
  std::erase_if(m_folders, [&](const path& other) { return IsAtOrBelow(other, folder); });
  std::erase_if(m_entries, [&](const PresentationEntry& entry) { return IsAtOrBelow(entry.parentPath, folder); });
  SaveLibrary();
}

void PresentationLibrary::ReplaceFolderPrefix(const path& from, const path& to) {
  // Swaps the leading text and keeps the rest with its separator: from a/b to c/b, a/b/x becomes
  // c/b/x. This changes memory only; the caller saves.
  const auto moved = [&](const path& old) { return path(to.string() + old.string().substr(from.string().size())); };
  for (path& folder : m_folders) {
    if (IsAtOrBelow(folder, from)) folder = moved(folder);
  }
  for (PresentationEntry& entry : m_entries) {
    if (!entry.parentPath.empty() && IsAtOrBelow(entry.parentPath, from)) entry.parentPath = moved(entry.parentPath);
  }
}

bool PresentationLibrary::RenameFolder(const path& folder, const path& newName) {
  const path renamed = folder.parent_path() / newName;
  // The new name must be a single part, because the folder keeps its parent: a/b renamed to c
  // becomes a/c. A name such as x/y would be a move, which is ChangeFolderLocation's work.
  if (folder.empty() || newName.has_parent_path() || !IsSafeRelativeFolder(folder) ||
      !IsSafeRelativeFolder(newName)) {
    LOG_WARNING("The presentation folder %s cannot be renamed to %s", folder.string().c_str(),
                newName.string().c_str());
    return false;
  }
  // Another folder's entries would be mixed with these, and on disk the
  // rename would replace an empty folder of that name or fail.
  if (HasFolder(renamed) || LibraryPaths::IsOnDisk(OnDisk(renamed))) {
    LOG_WARNING("The presentation folder %s cannot be renamed to %s: that name is taken", folder.string().c_str(),
                newName.string().c_str());
    return false;
  }
  // The entries' paths must keep pointing at their files: they follow only
  // a rename that happened, or a folder that is in the records alone.
  if (LibraryPaths::IsOnDisk(OnDisk(folder)) && !MovedOnDisk(OnDisk(folder), OnDisk(renamed))) return false;
  ReplaceFolderPrefix(folder, renamed);
  SaveLibrary();
  return true;
}

void PresentationLibrary::ChangeFolderLocation(const path& folder, const path& newParent) {
  if (folder.empty() || std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) return;
  // A folder cannot move into itself or into one of its subfolders, as the target would lie inside
  // the folder being renamed.
  if (!IsSafeRelativeFolder(newParent) || IsAtOrBelow(newParent, folder)) {
    LOG_WARNING("The presentation folder %s cannot move into %s", folder.string().c_str(),
                newParent.string().c_str());
    return;
  }
  // The new parent has to exist on disk before the rename can put the folder there.
  if (!HasFolder(newParent)) CreateFolder(newParent);
  const path target = newParent / folder.filename();
  if (!MovedOnDisk(OnDisk(folder), OnDisk(target))) return;
  ReplaceFolderPrefix(folder, target);
  SaveLibrary();
}

void PresentationLibrary::ChangeFileLocation(const std::string& fileName, const path& newParent) {
  const auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [&](const PresentationEntry& entry) { return entry.fileName == fileName; });
  if (found == m_entries.end() || !IsSafeRelativeFolder(newParent)) return;
  // Built from the old parent path, before the entry is changed.
  const path oldFile = OnDisk(found->parentPath) / fileName;
  if (!HasFolder(newParent)) CreateFolder(newParent);
  // CreateFolder may not have touched m_entries, but look the entry up again
  // rather than trust an iterator across a call.
  for (PresentationEntry& entry : m_entries) {
    if (entry.fileName != fileName) continue;
    // The entry takes its new parent after the file has moved; on failure it still names the old
    // place.
    if (!MovedOnDisk(oldFile, OnDisk(newParent) / fileName)) return;
    entry.parentPath = newParent;
    break;
  }
  SaveLibrary();
}

// Takes the path from the location's root, as GetPathFromFilename returns it, with the
// presentation folder in front. If the delete fails, the entry stays, so the list still shows a
// file that exists.
void PresentationLibrary::RemoveFile(const path& presentationPath) {
  if (!IsSafeRelativeFolder(presentationPath)) return;
  // A file already gone elsewhere only leaves the list.
  if (FileSystem::IsFile(presentationPath, kPresentationLibraryWhere) &&
      !FileSystem::Delete(presentationPath, kPresentationLibraryWhere)) {
    LOG_ERROR("The presentation %s could not be deleted: %s", presentationPath.string().c_str(),
              NQ::Storage::LastFailureText().c_str());
    return;
  }
  const std::string name = presentationPath.filename().string();
  const auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [&](const PresentationEntry& entry) { return entry.fileName == name; });
  if (found != m_entries.end()) m_entries.erase(found);
  SaveLibrary();
}

PresentationFile PresentationLibrary::GetPresentationFile(const std::string& fileName) const {
  PresentationFile record;
  const path file = GetPathFromFilename(fileName);
  // An unlisted name, a file that cannot be opened and a scrambled file without a key all give an
  // empty record.
  if (file.empty()) return record;
  try {
    const NQ::FileHandle input = OpenForReading(file, fileName);
    if (!input.Valid()) return PresentationFile();
    NQSerialisation::ReadPresentationFile(input, record);
  } catch (const std::exception& error) {
    LOG_ERROR("Failed to open the presentation \"%s\" because its file is corrupt: %s", fileName.c_str(),
              error.what());
  }
  return record;
}

// Hands out the bytes as stored: unlike OpenForReading, it leaves a scrambled body scrambled.
NQ::FileHandle PresentationLibrary::GetPresentationFileHandle(const std::string& fileName) const {
  const path file = GetPathFromFilename(fileName);
  if (file.empty()) return NQ::FileHandle();
  NQ::FileHandle handle = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, kPresentationLibraryWhere);
  return handle.Valid() ? handle : NQ::FileHandle();
}

NQ::FileHandle PresentationLibrary::OpenForReading(const path& presentationPath, const std::string& shownName) const {
  NQ::FileHandle file = FileSystem::OpenFile(presentationPath, NQ::IFile::FILE_READ, kPresentationLibraryWhere);
  if (!file.Valid()) return NQ::FileHandle();
  PresentationFileHeader header;
  NQSerialisation::DeserialisePresentationHeader(file, header);
  // The header reader used a copy of the handle that shares its position, so Tell now gives the
  // first byte after the header: 22 with four empty texts, 25 with a three-letter title. The
  // rewind lets the caller read the header again.
  const size_t bodyStart = file.Tell();
  file.Seek(0);
  if (!header.IsScrambled()) return file;
  if (m_encryptionKey.empty()) {
    LOG_ERROR("Cannot open encrypted presentation %s without key.", shownName.c_str());
    return NQ::FileHandle();
  }
  return DecryptedCopy(file, bodyStart, m_encryptionKey);
}

NQ::FileHandle DecryptedCopy(const NQ::FileHandle& file, size_t bodyStart, const std::string& key) {
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  // The file is loaded whole, since the cipher works on a buffer. It also gets the body's start,
  // because the header in front is not scrambled.
  std::vector<char> bytes(file.GetSize());
  file.Seek(0);
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) {
    throw std::runtime_error("the presentation could not be read whole");
  }
  file.Seek(0);
  bytes = PresentationCipher::Open(bytes, bodyStart, key);
  memory.Write(bytes.data(), bytes.size());
  // Back to the start after writing, so that readers find the header first, as in a plain file.
  memory.Seek(0);
  return memory;
}

Raster PresentationLibrary::GetThumbnailImage(path presentationPath) const {
  const std::string name = presentationPath.filename().string();
  for (const PresentationEntry& entry : m_entries) {
    // Stored text wins and the file is not opened; if that text does not decode, the result is an
    // empty image, not a second try from the file.
    if (!entry.thumbnailString.empty() && entry.fileName == name) return DecodeThumbnail(entry.thumbnailString);
  }
  try {
    const NQ::FileHandle file = OpenForReading(presentationPath, presentationPath.stem().string());
    if (!file.Valid()) return Raster();
    NQ::FileHandle thumbnail(new NQ::MemoryFileAppenable());
    NQSerialisation::DeserialisePresentationIndex(file, thumbnail);
    // An empty preview leaves the memory file untouched, so a size of zero means there is no
    // thumbnail.
    if (!thumbnail.Valid() || thumbnail.GetSize() == 0) return Raster();
    thumbnail.Seek(0);
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(thumbnail);
    Raster image;
    NQSerialisation::ReadRaster(s, image);
    return image;
  } catch (const std::exception& error) {
    LOG_ERROR("Ignoring the thumbnail for presentation \"%s\" because its file is corrupt: %s", name.c_str(),
              error.what());
    return Raster();
  }
}
