// The supplemental files beside the projects and the slides on the room's
// TV, as the hosts reach them through Core: the supplemental library with
// its edits, order and slide-show archives, and the supplemental file
// manager. Paths travel as text both ways.
%{
#include "datalibraries/supplementallibrary.h"
#include "supplementalfiles/supplementalfilemanager.h"

namespace {
std::vector<std::string> PathTexts(const std::vector<boost::filesystem::path>& paths) {
  std::vector<std::string> texts;
  for (const boost::filesystem::path& entry : paths) texts.push_back(entry.string());
  return texts;
}
}  // namespace
%}

%include <std_map.i>

%template(SupplementalFileMap) std::map<int, std::vector<std::string>>;
%template(SupplementalIndexMap) std::map<std::string, int>;

// The file names and limits are the engine's own business.
%ignore SupplementalLibrary::kFileName;
%ignore SupplementalLibrary::kFolder;
%ignore SupplementalLibrary::kActiveFolderSetting;
%ignore SupplementalLibrary::kLongestSide;
// No operation takes or returns the record; its path has no text form here.
%ignore SupplementalLibrary::SupplementalFileEntry;
%ignore IsSupplementalLibraryPath;
// Path-valued results as text, under the same names.
%ignore SupplementalLibrary::GetActiveFilesList;
%ignore SupplementalLibrary::GetActivePath;
%ignore SupplementalLibrary::GetFiles;
%ignore SupplementalLibrary::GetFolders;
%ignore SupplementalLibrary::GetIndexMap;
%ignore SupplementalLibrary::ImportSlideShow;
%rename(GetActiveFilesList) SupplementalLibrary::ActiveFilesText;
%rename(GetActivePath) SupplementalLibrary::ActivePathText;
%rename(GetFiles) SupplementalLibrary::FilesText;
%rename(GetFolders) SupplementalLibrary::FoldersText;
%rename(GetIndexMap) SupplementalLibrary::IndexMapText;
%rename(ImportSlideShow) SupplementalLibrary::ImportSlideShowText;
%extend SupplementalLibrary {
  std::vector<std::string> ActiveFilesText() const { return PathTexts($self->GetActiveFilesList()); }
  std::string ActivePathText() const { return $self->GetActivePath().string(); }
  // Format value to the paths of that format, in the order they were added.
  std::map<int, std::vector<std::string>> FilesText() const {
    std::map<int, std::vector<std::string>> files;
    for (const auto& [format, paths] : $self->GetFiles()) files[format] = PathTexts(paths);
    return files;
  }
  std::vector<std::string> FoldersText() const { return PathTexts($self->GetFolders()); }
  std::map<std::string, int> IndexMapText() const {
    std::map<std::string, int> indices;
    for (const auto& [entry, index] : $self->GetIndexMap()) indices[entry.string()] = index;
    return indices;
  }
  std::vector<std::string> ImportSlideShowText(const boost::filesystem::path& archive) {
    return PathTexts($self->ImportSlideShow(archive));
  }
}
%include "datalibraries/supplementallibrary.h"

%ignore SupplementalFileManager::SupplementalFileManager(Core*, SlideServices);
%ignore SupplementalFileManager::kImageWorkFile;
%ignore SupplementalFileManager::kCardWorkFile;
%ignore SupplementalFileManager::kVideoWorkFile;
%ignore SupplementalFileManager::kSkippedVideoMessage;
%ignore SupplementalFileManager::kSharedCardWidth;
%ignore SupplementalFileManager::kSharedCardHeight;
%include "supplementalfiles/supplementalfilemanager.h"
