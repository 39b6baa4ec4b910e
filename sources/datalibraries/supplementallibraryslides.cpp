// The slide-show archives of SupplementalLibrary: a folder of the library
// with the order of its entries, handed to another machine as one file.
#include <json/json.h>

#include <exception>
#include <string>

#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "datalibraries/slideshowarchive.h"
#include "datalibraries/supplementallibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using path = SupplementalLibrary::path;
constexpr NQ::Location::Type kSupplementalSlidesWhere = NQ::Location::ProgramData;
// Beside "supplemental", so that a half-unpacked show is never listed.
constexpr const char* kUnpackFolder = "supplementalImport.tmp";

// "supplemental/Lecture/" and "supplemental/Lecture" name one folder: the
// relative paths of its entries are taken against the second form.
path WithoutTrailingSeparator(const path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return path(text);
}

bool IsInLibrary(const path& libraryPath) {
  return libraryPath == SupplementalLibrary::kFolder || IsSupplementalLibraryPath(libraryPath);
}

std::vector<path> RelativeTo(const std::vector<path>& entries, const path& folder) {
  std::vector<path> relative;
  for (const path& entry : entries) relative.push_back(entry.lexically_relative(folder));
  return relative;
}

// "supplemental/<stem>", or "<stem> 2", "<stem> 3"... when it is taken.
path FreeFolder(const std::string& stem) {
  path folder = path(SupplementalLibrary::kFolder) / stem;
  for (int k = 2; FileSystem::IsDirectory(folder, kSupplementalSlidesWhere) || FileSystem::IsFile(folder, kSupplementalSlidesWhere); ++k) {
    folder = path(SupplementalLibrary::kFolder) / (stem + " " + std::to_string(k));
  }
  return folder;
}

}  // namespace

bool SupplementalLibrary::ExportSlideShow(const path& source, const path& destination) {
  const path folder = WithoutTrailingSeparator(source);
  if (!IsInLibrary(folder)) {
    LOG_WARNING("ExportSlideShow refused a path outside the supplemental library: %s", source.string().c_str());
    return false;
  }
  if (!FileSystem::IsDirectory(folder, kSupplementalSlidesWhere)) {
    try {
      if (FileSystem::Copy(folder, kSupplementalSlidesWhere, destination, NQ::Location::WorkingDir)) return true;
      LOG_ERROR("%s cannot be exported to %s: %s", folder.string().c_str(), destination.string().c_str(),
                NQ::Storage::LastFailureText().c_str());
    } catch (const std::exception& error) {
      LOG_ERROR("%s cannot be exported: %s", folder.string().c_str(), error.what());
    }
    return false;
  }
  std::vector<path> folders;
  std::vector<path> files;
  CollectFolderContents(Absolute(folder), folders, files);
  Json::Value document;
  for (const std::vector<path>* entries : {&files, &folders}) {
    for (const path& entry : *entries) {
      Json::Value element(Json::objectValue);
      element["index"] = m_indices[entry];
      element["path"] = entry.lexically_relative(folder).string();
      document.append(element);
    }
  }
  const std::vector<path> relativeFiles = RelativeTo(files, folder);
  // The archive's own index takes that name: a file of the folder under it
  // would be lost on the other side.
  if (std::find(relativeFiles.begin(), relativeFiles.end(), path(SlideShowArchive::kIndexName)) !=
      relativeFiles.end()) {
    LOG_ERROR("%s cannot be exported: it holds a file named %s, which a slide show keeps for its order",
              folder.string().c_str(), SlideShowArchive::kIndexName);
    return false;
  }
  return SlideShowArchive::Write(destination.string() + SlideShowArchive::kExtension, Absolute(folder),
                                 RelativeTo(folders, folder), relativeFiles, LibraryFile::StyledText(document));
}

std::vector<path> SupplementalLibrary::ImportSlideShow(const path& archive) {
  const std::string stem = archive.stem().string();
  if (!LibraryPaths::IsPlainName(stem)) {
    LOG_ERROR("The slide show %s has no name to give its folder", archive.string().c_str());
    return {};
  }
  try {
    FileSystem::MkDir(Absolute(kFolder));
  } catch (const std::exception& error) {
    LOG_ERROR("The supplemental folder cannot be made: %s", error.what());
    return {};
  }
  const path folder = FreeFolder(stem);
  std::string indexText;
  if (!SlideShowArchive::Unpack(archive, Absolute(folder), Absolute(kUnpackFolder), indexText)) return {};

  std::vector<path> imported{folder};
  Json::Value document;
  std::string errors;
  if (!indexText.empty() && !LibraryFile::Parse(indexText, document, errors)) {
    LOG_WARNING("The order of the slide show %s is damaged; its files are unpacked but not listed: %s",
                archive.string().c_str(), errors.c_str());
  }
  for (const Json::Value& element : document.isArray() ? document : Json::Value(Json::arrayValue)) {
    if (!element.isObject() || !element["path"].isString()) continue;
    const path relative = LibraryFile::PathFromStored(element["path"].asString());
    if (!LibraryPaths::IsContained(relative)) {
      LOG_WARNING("The slide show %s orders an entry outside itself: %s", archive.string().c_str(),
                  relative.string().c_str());
      continue;
    }
    const path entry = folder / relative;
    const Json::Value& index = element["index"];
    m_indices[entry] = index.isConvertibleTo(Json::intValue) ? index.asInt() : 0;
    List(entry);
    imported.push_back(entry);
  }
  m_folders.push_back(folder);
  m_indices[folder] = CountNames(Absolute(kFolder)) - 1;
  SaveLibrary();
  return imported;
}
