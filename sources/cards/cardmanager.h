#pragma once
// CardManager: the user's cards. It takes a card of the current view, saves
// it with its picture into the card store, lists, fetches and deletes the
// cards of a project, reads and writes card files, and restores a card:
// opening its projects from the volume library and applying its view, in
// step with the multiplayer room (cardrestore.cpp).
//
// The card store is a LevelDB database in the folder "cards" of the local
// application data. Keys are the project name, "::" and a card identifier
// (32 lower-case hex digits of a random version-4 UUID); values are card
// blobs (nqframework/nqrecords/cardrecord.h). A store that cannot be opened turns the
// store operations into no-ops reporting failure.
//
// Ownership: Core owns one (a host may make one without a Core, as the
// legacy import does); the host callbacks are not owned. The store is
// shared with save tasks still running, so it closes when the last of them
// ends.
//
// Threads: the caller's (the render thread for the engine, the host's thread
// for binding calls). SaveCard's picture work and store write run on a task
// worker (LevelDB locks itself); restore jobs and the card-saved callback
// come back on the render thread through the task manager. The shared-card
// flag and card are guarded by m_sharedMutex, so the host's thread and the
// render thread may both touch them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqrecords/cardrecord.h"

class CSharpCallback;
class Core;
class VolumeLibrary;
class VoxelProject;
namespace leveldb {
class DB;
}

// Card identifier to card, ordered by identifier.
using ProjectCards = std::map<std::string, CardRecord>;

class CardManager {
 public:
  // The store's folder under the local application data.
  static constexpr const char* kStoreFolder = "cards";

  explicit CardManager(Core* core = nullptr);
  ~CardManager();
  CardManager(const CardManager&) = delete;
  CardManager& operator=(const CardManager&) = delete;

  // The current view: viewer and project poses, time point, render
  // settings, and the attached project's; the default card without a core
  // or a project. Render thread.
  CardRecord CreateCard() const;
  // Writes the picture under the user pictures folder and stores the card
  // with the picture and a thumbnail (one eighth of each side) on a worker.
  // Returns the picture's path relative to the pictures folder at once:
  // "<project>/<YYYY-MM-DD_hh-mm-ss>.png", the project name made safe as a
  // file name. A card the store cannot take (a full disk, a store another
  // engine holds) is logged with its title, its project and the reason; the
  // callback runs still.
  std::string SaveCard(CardRecord card, Raster picture);
  bool SaveCardToDB(const std::string& projectName, const std::string& cardId, const CardRecord& card);
  // The default card when the store holds none under that key; throws the
  // serialisation error (std::runtime_error) when its value is not a card.
  CardRecord GetCard(const std::string& projectName, const std::string& cardId) const;
  // Every card of exactly that project (not those of "<name>::more"); a
  // stored value that is not a card is skipped with a log line.
  ProjectCards GetProjectCards(const std::string& projectName) const;
  // Moves the cards of project `oldName` to `newName`, and renames it in the
  // cards that show it as their attached project, in one write: a library
  // rename leaves no card behind under a name nothing opens. A stored value
  // that is not a card moves as it is. False, logged with both names and
  // the cause, when the store is not open or refuses the write: then every
  // card stays as it was.
  bool RenameProject(const std::string& oldName, const std::string& newName);
  // True also when there was no such card.
  bool DeleteCard(const std::string& projectName, const std::string& cardId);
  // A card file: the card blob alone, written beside the path and renamed
  // there once whole. False, logged with the path and the cause, when it
  // cannot be (a full disk, a missing folder): an earlier file stays.
  bool SaveCardToFile(const CardRecord& card, const std::string& path);
  // The default card when the file is missing or not a card.
  CardRecord GetSupplementalCard(const std::string& path) const;

  // Restores a card (cardrestore.cpp). `applyInRoom`: restore here even in a
  // room and put the projects at their room positions; `roomPlaceholders`:
  // the card names placeholders of the room's projects, whose names are
  // adopted and whose library entries go. False, the card named in the log
  // with the cause, when it is refused at once (no core; a card that names
  // no project or whose pose is not a pose, CardCheck::Refusal): nothing is
  // shared or changed then. True when the restore is queued or left to the
  // room; a restore that then fails (its project not in the library, or not
  // opening) logs the card and why.
  bool RestoreState(CardRecord card, bool applyInRoom = false, bool roomPlaceholders = false);
  // Restores the card with the library entry `attachedName` as attached
  // project, without waiting for the room; refused as above.
  bool RestoreState(CardRecord card, const std::string& attachedName);

  // The card being restored through the room, if any.
  std::pair<bool, CardRecord> GetIsRestoringSharedCard() const;
  // Whether a restore has been queued and has not started yet. Any thread.
  bool IsRestorePending() const { return m_pendingRestores.load() > 0; }
  // Sets the flag and resets the shared card.
  void SetIsRestoringSharedCard(bool restoring);

  void SetCardSavedCallback(CSharpCallback* callback) { m_cardSavedCallback = callback; }
  void SetRefreshProjectInfoCallback(CSharpCallback* callback) { m_refreshProjectInfoCallback = callback; }
  void SetRefreshProjectTreeViewCallback(CSharpCallback* callback) { m_refreshProjectTreeViewCallback = callback; }
  void SetRefreshPresentationTreeViewCallback(CSharpCallback* callback) {
    m_refreshPresentationTreeViewCallback = callback;
  }
  void RefreshProjectTreeView();
  void RefreshPresentationTreeView();
  // Does nothing.
  void CreateTest() {}

  bool IsStoreOpen() const { return m_database != nullptr; }
  // A new card identifier.
  static std::string NewCardId();
  // The store key of a card.
  static std::string CardKey(const std::string& projectName, const std::string& cardId);
  // `name` as one safe file-name component: separators, ".." and control
  // characters become "_"; "card" when nothing is left.
  static std::string SafeFileName(const std::string& name);

 private:
  struct RoomNames {
    std::string opened;
    std::string attached;
  };
  RoomNames ReadRoomNames() const;
  // Whether a restore of `card` may go ahead: refused (logged) without a
  // core or for a card CardCheck refuses; its rotations are made unit length.
  bool AcceptForRestore(CardRecord& card) const;
  bool IsInRoom() const;
  void TellRoom(const std::string& opened, const std::string& attached) const;
  void SetSharedCard(bool restoring, const CardRecord& card);
  void ClearSharedCard() { SetSharedCard(false, CardRecord()); }
  // Runs `job` on the render thread later, unless this manager is gone.
  void QueueJob(void (CardManager::*job)(const CardRecord&, bool, bool, const std::string&), const CardRecord& card,
                bool applyInRoom, bool roomPlaceholders, const std::string& attachedName);
  static void LogNotRestored(const CardRecord& card, const std::string& why);
  static void LogWithoutAttached(const CardRecord& card, const std::string& attachedName, const std::string& why);
  // The library holding the card's project; null, logged, when none does
  // or the project's local file is not there.
  VolumeLibrary* FindMainEntry(const CardRecord& card) const;
  // Whether the card's attached project is in the library as a project
  // file; logged when it is not, and the card opens without it.
  static bool HasAttachedProjectFile(const VolumeLibrary& library, const CardRecord& card);
  void RestoreCardJob(const CardRecord& card, bool applyInRoom, bool roomPlaceholders, const std::string&);
  void RestoreCardWithAttachedJob(const CardRecord& card, bool, bool, const std::string& attachedName);
  // What the project viewer does when it opens: a new main project, made
  // current in the core. Null when it could not be opened (logged; the
  // core has no project then).
  VoxelProject* OpenMainProject(const std::string& path, bool resetAndShare);
  VoxelProject* OpenAttachedProject(const std::string& path);
  // Names the main project and applies the card's time point, settings,
  // placement and viewer pose; `resetInRoom` puts it at its room position
  // (the card's placement when it has a pose, the room's default without).
  void ApplyMainView(VoxelProject& project, const CardRecord& card, const std::string& name, bool resetInRoom);
  // The time point, settings, viewer pose and default placement of a card
  // with a pose.
  void ApplyPose(VoxelProject& project, const CardRecord& card);
  void TurnViewerTo(const CardRecord& card);
  // The wrist menu and the tools' project menus for the main project's
  // channels.
  void ReloadProjectMenus(const VoxelProject& main);
  // The success end: hands a restored narration world over, clears the
  // shared card and brings up the volume action menu.
  void FinishRestore();
  void ShowActionMenu();

  Core* m_core;
  std::shared_ptr<leveldb::DB> m_database;
  mutable std::mutex m_sharedMutex;
  bool m_isRestoringSharedCard = false;  // guarded by m_sharedMutex
  CardRecord m_sharedCard;               // guarded by m_sharedMutex
  CSharpCallback* m_cardSavedCallback = nullptr;
  CSharpCallback* m_refreshProjectInfoCallback = nullptr;
  CSharpCallback* m_refreshProjectTreeViewCallback = nullptr;
  CSharpCallback* m_refreshPresentationTreeViewCallback = nullptr;
  // Jobs and task completions hold it weakly: they do nothing once the
  // manager is gone.
  std::shared_ptr<CardManager*> m_alive;
  // Restore jobs queued and not run: queued on the caller's thread, run on
  // the render thread.
  std::atomic<int> m_pendingRestores{0};
};
