/*
 * Turns library contents into menu rows for one folder level and orders them. The Collect methods
 * compare each folder's parent and each entry's folder with the shown folder, and Sort arranges
 * their result afterwards. EnterFolder and ParentFolder produce the folder strings that the next
 * Collect call takes, so they must write the same form the libraries use: backslash-joined names
 * for projects, boost paths for presentations.
 */
#include "menustates/mainmenuentries.h"

#include <algorithm>
#include <cctype>

#include <boost/filesystem/path.hpp>

#include "datalibraries/presentationlibrary.h"

namespace {

constexpr char kLibraryFolderSeparator = '\\';

std::string UpperCasedEntryName(const std::string& name) {
  std::string upper = name;
  // The cast to unsigned char is required: std::toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool NotesMatch(const std::string& notes, const std::vector<std::string>& keywords) {
  // With no keywords at all the answer is false, so an exhibit filter left with an empty list
  // hides every project.
  return std::any_of(keywords.begin(), keywords.end(),
                     [&notes](const std::string& keyword) { return notes.find(keyword) != std::string::npos; });
}

// "A\B" has the parent "A" and the name "B"; a top-level folder the parent "".
std::string LibraryFolderParent(const std::string& folder) {
  const size_t cut = folder.rfind(kLibraryFolderSeparator);
  return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

std::string LibraryFolderName(const std::string& folder) {
  const size_t cut = folder.rfind(kLibraryFolderSeparator);
  // "A\B\C" gives "C" here and "A\B" as its parent; a name without a backslash is returned whole.
  return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

void AddLibraryFolders(const std::vector<std::string>& folders, const std::string& shown,
                       MainMenuEntries::ItemKind kind, std::vector<MainMenuEntries::Item>& items) {
  for (const std::string& folder : folders) {
    // Keeps direct children only. With "A" shown, "A\B" is listed, while "A" itself (parent "")
    // and "A\B\C" (parent "A\B") are not.
    if (LibraryFolderParent(folder) != shown) continue;
    items.push_back({kind, LibraryFolderName(folder), folder, false});
  }
}

}  // namespace

std::vector<std::string> MainMenuEntries::SplitKeywords(const std::string& setting) {
  // Starts with one empty piece, so back() is valid from the first character and the result is
  // never empty.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < setting.size(); ++i) {
    // A comma opens a new piece unless the character before it was a comma too. A comma at either
    // end therefore leaves an empty piece: ",a," gives "", "a" and "".
    if (setting[i] != ',') {
      pieces.back() += setting[i];
    } else if (i == 0 || setting[i - 1] != ',') {
      pieces.emplace_back();
    }
  }
  return pieces;
}

std::vector<MainMenuEntries::Item> MainMenuEntries::CollectProjects(const VolumeLibrary& library,
                                                                    const std::string& folder,
                                                                    const ProjectFilter& filter) {
  return CollectProjects(library, library.GetLibraryEntries(), folder, filter);
}

std::vector<MainMenuEntries::Item> MainMenuEntries::CollectProjects(const VolumeLibrary& library,
                                                                    const std::vector<VolumeLibraryEntry>& entries,
                                                                    const std::string& folder,
                                                                    const ProjectFilter& filter) {
  std::vector<Item> items;
  // Folders are added without consulting the filter, so in exhibit mode a folder is listed even if
  // none of its projects match.
  AddLibraryFolders(library.GetFolders(false), folder, ItemKind::Folder, items);
  AddLibraryFolders(library.GetFolders(true), folder, ItemKind::SyncedFolder, items);
  for (const VolumeLibrary::LibraryEntry& entry : entries) {
    if (filter.exhibit && !NotesMatch(entry.notes, filter.keywords)) continue;
    if (entry.displayPath != folder) continue;
    const ItemKind kind =
        entry.type == VolumeLibrary::LibraryEntry::SPARSE ? ItemKind::SparseProject : ItemKind::DenseProject;
    // Only the value 1 locks the row; any other value of isSigned leaves it unlocked.
    items.push_back({kind, entry.name, entry.path, entry.isSigned == 1});
  }
  return items;
}

std::vector<MainMenuEntries::Item> MainMenuEntries::CollectPresentations(const PresentationLibrary& library,
                                                                         const std::string& folder) {
  using boost::filesystem::path;
  const path shown(folder);
  std::vector<Item> items;
  for (const path& child : library.GetFolders()) {
    // At the top level shown is an empty path, which equals the parent path of a single-level
    // folder such as "Talks".
    if (child.parent_path() != shown) continue;
    items.push_back({ItemKind::Folder, child.filename().string(), child.string(), false});
  }
  for (const PresentationLibrary::PresentationEntry& entry : library.GetEntries()) {
    if (entry.parentPath != shown) continue;
    // The shown name drops the extension while the path keeps it: "Intro.vqp" is listed as
    // "Intro".
    items.push_back({ItemKind::Presentation, path(entry.fileName).stem().string(),
                     (entry.parentPath / entry.fileName).string(), false});
  }
  return items;
}

bool MainMenuEntries::Compare(const Item& a, const Item& b, bool descending) {
  // Decided before the direction is looked at, which keeps folders on top in descending order too.
  if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
  const std::string first = UpperCasedEntryName(a.name);
  const std::string second = UpperCasedEntryName(b.name);
  // Descending swaps the operands instead of negating the result. For "Cells" and "cells" both
  // directions must answer false; a negated comparison would answer true both ways round, and
  // std::sort is undefined with such an order.
  return descending ? second < first : first < second;
}

void MainMenuEntries::Sort(std::vector<Item>& items, bool descending) {
  // std::sort is not stable, so rows that compare as equal may end up in either order.
  std::sort(items.begin(), items.end(),
            [descending](const Item& a, const Item& b) { return Compare(a, b, descending); });
}

std::string MainMenuEntries::EnterFolder(const std::string& folder, const std::string& name, bool presentations) {
  if (presentations) return (boost::filesystem::path(folder) / name).string();
  // The empty case avoids a leading backslash: "Neurons" entered from the top stays "Neurons", and
  // "Cells" below it becomes "Neurons\Cells".
  return folder.empty() ? name : folder + kLibraryFolderSeparator + name;
}

std::string MainMenuEntries::ParentFolder(const std::string& folder, bool presentations) {
  if (presentations) return boost::filesystem::path(folder).parent_path().string();
  // At the top level this returns "" again, so going up from there stays at the top.
  return LibraryFolderParent(folder);
}
