#pragma once
// MainMenuEntries: what the main menu lists at one folder level, and in
// which order. The projects list holds the volume library's folders and
// synced folders directly below the shown folder and the entries shown in
// it; the presentations list the presentation library's folders and files.
// Folders come first in both sort orders; within each group names compare
// byte by byte after std::toupper in the engine's "C" locale (a proper
// prefix first), so names differing only in case are equivalent.
//
// Folders: the volume library writes a folder's levels joined by a
// backslash ("Neurons\Cells"), the presentation library keeps paths
// relative to its folder; the shown folder is "" at the top level of both.
//
// Thread: any; plain values over the libraries' copies (the libraries are
// read on the caller's thread).
#include <cstdint>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"

class PresentationLibrary;

class MainMenuEntries {
 public:
  using VolumeLibraryEntry = VolumeLibrary::LibraryEntry;

  enum class ItemKind : int32_t {
    DenseProject = 1,
    SparseProject = 2,
    Presentation = 3,
    Folder = 4,
    SyncedFolder = 5,
  };

  // One row of the list: `name` is the shown text, the button's name and
  // its action argument; `path` the project file, presentation file or
  // folder; `locked` a signed project.
  struct Item {
    ItemKind kind = ItemKind::DenseProject;
    std::string name;
    std::string path;
    bool locked = false;

    bool IsFolder() const { return kind == ItemKind::Folder || kind == ItemKind::SyncedFolder; }
    bool IsProject() const { return kind == ItemKind::DenseProject || kind == ItemKind::SparseProject; }
  };

  // Exhibit mode lists only projects whose notes contain one of the
  // keywords (case-sensitive; an empty keyword matches every project).
  struct ProjectFilter {
    bool exhibit = false;
    std::vector<std::string> keywords;
  };

  // The setting's pieces between commas, untrimmed; a run of commas is one
  // separator, so "" gives one empty keyword and "a,,b" gives "a" and "b".
  static std::vector<std::string> SplitKeywords(const std::string& setting);

  // Unsorted; `folder` in the library's own folder form. The second form
  // lists `entries`, the library's entries the caller already holds.
  static std::vector<Item> CollectProjects(const VolumeLibrary& library, const std::string& folder,
                                           const ProjectFilter& filter);
  static std::vector<Item> CollectProjects(const VolumeLibrary& library,
                                           const std::vector<VolumeLibraryEntry>& entries, const std::string& folder,
                                           const ProjectFilter& filter);
  static std::vector<Item> CollectPresentations(const PresentationLibrary& library, const std::string& folder);

  // The strict weak order of the list (see above).
  static bool Compare(const Item& a, const Item& b, bool descending);
  static void Sort(std::vector<Item>& items, bool descending);

  // The folder one level down (`name` inside `folder`) and one level up,
  // in the form of the projects list (`presentations` false) or of the
  // presentations list.
  static std::string EnterFolder(const std::string& folder, const std::string& name, bool presentations);
  static std::string ParentFolder(const std::string& folder, bool presentations);
};
