/*
 * Cards travel through this code as one serialised blob, which is both the value in the store and
 * the whole content of a card file. CreateCard reads the current view into a record, and SaveCard
 * hands that record and its picture to a worker, which encodes, stores and then reports back
 * through a completion. Reads, renames and deletions go straight to LevelDB on the calling thread,
 * finding a project's cards by the key prefix that CardKey builds. When the store did not open,
 * m_database stays null, and the store operations test for that before they use it. The
 * shared-card flag and record are read and written as a pair under one mutex.
 */
#include "cards/cardmanager.h"

#include <json/json.h>
#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <ctime>
#include <glm/gtc/quaternion.hpp>
#include <sstream>
#include <stdexcept>

#include "capture/picturefilename.h"
#include "cards/cardcheck.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "misc/csharpcallback.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "misc/base64.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "pngencoder.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

using NQ::FileSystem;

// Integer division: a 1920 x 1080 picture gets a 240 x 135 thumbnail, and a side under 8 pixels
// comes out as 0.
constexpr int kThumbnailDivisor = 8;
// Project names are not escaped, so a name may hold this too; scans tell such projects apart by
// looking for a second separator after the prefix.
const std::string kSeparator = "::";

std::string CardBlob(const CardRecord& card) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialise(file, card);
  // The write position after serialising is the blob's length. It is passed explicitly because the
  // bytes are binary and may hold zeros.
  return std::string(file.GetPointerConst(), file.Tell());
}

// Throws the serialisation error when the bytes are not a card.
CardRecord CardFromBlob(const char* bytes, size_t size) {
  CardRecord card;
  NQSerialisation::Deserialise(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes, size)), card);
  return card;
}

// Fourteen digits of local time: 5 March 2024, 09:07:02 gives "20240305090702".
std::string LocalTitle() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024 and 03.
  std::snprintf(text, sizeof(text), "%04u%02u%02u%02u%02u%02u", local.tm_year + 1900u, local.tm_mon + 1u,
                static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
  return text;
}

// The render settings as JSON text with the JSON library's default
// settings.
std::string SettingsText(const VoxelProject& project) {
  // An empty text is also what the restore takes as "leave the project's own settings alone".
  if (project.GetRenderSchemes() == nullptr) return "";
  return Json::writeString(Json::StreamWriterBuilder(), project.GetRenderSchemes()->Serialize());
}

struct Placement {
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 scale;
};

// Without a transformation the project counts as untouched: at the origin, unturned (the
// quaternion's w comes first) and at scale 1.
Placement PlacementOf(const BaseProject& project) {
  const ITransformation* transformation = project.GetTransformation();
  if (transformation == nullptr) return {glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f)};
  return {transformation->GetPosition(), glm::quat_cast(glm::mat3(transformation->GetRotation())),
          glm::vec3(transformation->GetScale())};
}

// The picture as 8-bit RGB rows, bottom-up, for the PNG encoder; empty for
// a picture of another kind.
std::string PictureToPng(const Raster& picture) {
  const glm::ivec3 size = picture.GetSize();
  if (!picture.Valid() || size.x <= 0 || size.y <= 0) return "";
  if (picture.GetDataType() == Raster::RGB8) return EncodePng(picture);
  if (picture.GetDataType() != Raster::RGBA8) return "";
  // Widened before multiplying, so that the pixel count of a large picture cannot overflow an int.
  const size_t pixels = static_cast<size_t>(size.x) * static_cast<size_t>(size.y);
  std::string rgb(pixels * 3, '\0');
  // Drops each pixel's alpha byte: pixel 2 is read from byte 8 and written to byte 6.
  for (size_t i = 0; i < pixels; ++i) std::copy_n(picture.GetData() + i * 4, 3, rgb.begin() + i * 3);
  return EncodePng(reinterpret_cast<const uint8_t*>(rgb.data()), size.x, size.y);
}

std::string Base64Of(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Written beside its name and renamed over it once whole, so that a full
// disk leaves no cut picture; a failure is logged with the file and why.
bool WriteUserPicture(const std::string& path, const std::string& png) {
  const boost::filesystem::path file = FileSystem::GetAbsolutePath(path, NQ::Location::UserPictures);
  // An empty text is how PictureToPng reports a picture it cannot encode, so no empty file is
  // made.
  if (png.empty()) {
    Log(1, "The card picture %s could not be written: the picture could not be encoded", file.c_str());
    return false;
  }
  NQ::Storage& storage = NQ::Storage::Current();
  // The folder comes first, as a project's first picture has none yet; the new file lies in that
  // same folder, so the rename stays within one file system.
  if (storage.CreateFolders(file.parent_path()) && storage.WriteBesideAndReplace(file.string() + ".new", file, png)) {
    return true;
  }
  Log(1, "The card picture %s could not be written: %s", file.c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}

// "" when stored, LevelDB's reason otherwise.
std::string StoreCard(leveldb::DB& database, const std::string& projectName, const std::string& cardId,
                      const CardRecord& card) {
  const leveldb::Status status =
      database.Put(leveldb::WriteOptions(), CardManager::CardKey(projectName, cardId), CardBlob(card));
  return status.ok() ? "" : status.ToString();
}

// Renames the project in the card blob; false (the blob as it was) when it
// names it nowhere or is not a card.
bool RenameProjectIn(std::string& blob, const std::string& oldName, const std::string& newName) {
  CardRecord card;
  try {
    card = CardFromBlob(blob.data(), blob.size());
  } catch (const std::runtime_error&) {
    return false;
  }
  bool renamed = false;
  // Both names are tested, since a card may show the project as its main one, its attached one or
  // both.
  for (std::string* name : {&card.m_projectName, &card.m_projectName_2}) {
    if (*name != oldName) continue;
    *name = newName;
    renamed = true;
  }
  // Serialised again only after a change, so a blob that does not name the project keeps its exact
  // bytes.
  if (renamed) blob = CardBlob(card);
  return renamed;
}

std::shared_ptr<leveldb::DB> OpenStore() {
  const boost::filesystem::path folder = FileSystem::GetAbsolutePath(CardManager::kStoreFolder,
                                                                     NQ::Location::LocalAppData);
  // A folder that could not be made needs no report of its own: opening the database then fails
  // and logs the reason.
  boost::system::error_code ignored;
  boost::filesystem::create_directories(folder.parent_path(), ignored);
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::DB* database = nullptr;
  const leveldb::Status status = leveldb::DB::Open(options, FileSystem::GetNativePathString(folder), &database);
  if (!status.ok()) {
    Log(1, "The card store could not be opened: %s", status.ToString().c_str());
    return nullptr;
  }
  // Deleting the database object closes it, so the store stays open until the last holder, manager
  // or save task, lets go.
  return std::shared_ptr<leveldb::DB>(database);
}

}  // namespace

CardManager::CardManager(Core* core)
    : m_core(core), m_database(OpenStore()), m_alive(std::make_shared<CardManager*>(this)) {
  // The user is told only by a manager with a core and with "childWindow" set; otherwise the log
  // line from OpenStore is all there is.
  if (m_database == nullptr && m_core != nullptr && ConfigManager::GetBoolVariable("childWindow")) {
    NotificationMessage(
        "Velquor can't seem to access your cards. Card features will be disabled for now, and pictures taken in "
        "Velquor will just be saved in your user pictures directory.");
  }
}

// The manager's strong reference to m_alive goes here, after which completions and queued jobs can
// no longer lock it and do nothing.
CardManager::~CardManager() = default;

std::string CardManager::NewCardId() {
  // One generator per thread, because save tasks call this on workers and a generator must not be
  // shared between threads without a lock.
  static thread_local boost::uuids::random_generator generator;
  std::string text = boost::uuids::to_string(generator());
  // Takes the 36-character text form down to its 32 hex digits.
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

std::string CardManager::CardKey(const std::string& projectName, const std::string& cardId) {
  return projectName + kSeparator + cardId;
}

std::string CardManager::SafeFileName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
    // taken for control characters.
    const bool unsafe = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    safe += unsafe ? '_' : c;
  }
  // Runs after the separators are replaced: "a/../b" is "a_.._b" by now and ends as "a____b". A
  // lone "." would name the folder itself, so it becomes "card" below.
  for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) safe.replace(at, 2, "__");
  return safe.empty() || safe == "." ? "card" : safe;
}

CardRecord CardManager::CreateCard() const {
  CardRecord card;
  if (m_core == nullptr || m_core->GetProject() == nullptr) return card;
  if (const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform()) {
    card.m_user_position = world->GetWorldHeadPosition();
    card.m_user_rotation = glm::quat_cast(glm::mat3(world->GetRotatedHeadPose()));
  }
  card.m_hasPose = true;
  const BaseProject& main = *m_core->GetProject();
  const Placement scene = PlacementOf(main);
  card.m_scene_position = scene.position;
  card.m_scene_rotation = scene.rotation;
  card.m_scene_scale = scene.scale;
  card.m_title = LocalTitle();
  card.m_description = "No Description";
  card.m_projectName = main.GetProjectName();
  // Time point and render settings exist only for a voxel project; for another kind these fields
  // keep the record's defaults.
  if (const VoxelProject* voxels = BaseProject::ToVoxelProject(m_core->GetProject())) {
    card.m_currentFrame = voxels->GetCurrentFrameId();
    card.m_shaderSettings = SettingsText(*voxels);
  }
  // No time point is taken for the attached project; a restore opens it at its first one.
  if (const VoxelProject* attached = m_core->GetAttachedProject()) {
    const Placement second = PlacementOf(*attached);
    card.m_has_2 = true;
    card.m_position_2 = second.position;
    card.m_rotation_2 = second.rotation;
    card.m_scale_2 = second.scale;
    card.m_projectName_2 = attached->GetProjectName();
    card.m_shaderSettings_2 = SettingsText(*attached);
  }
  return card;
}

std::string CardManager::SaveCard(CardRecord card, Raster picture) {
  // Chosen on the caller's thread, so that it can be returned at once, and before the card is
  // moved into the task, which would leave its project name unspecified.
  const std::string path = FreePictureFileName(SafeFileName(card.m_projectName), FileSystem::GenDateTimeSecStr(),
                                               NQ::Location::UserPictures);
  // The task keeps the store and a weak hold on this manager: a manager
  // destroyed meanwhile neither closes the store under the task nor gets
  // its callback called.
  auto* task = new TaskManager::Task([card = std::move(card), picture = std::move(picture), path,
                                      database = m_database]() mutable {
    const std::string png = PictureToPng(picture);
    // The result is not tested: a picture file that cannot be written is logged, and the card is
    // still stored with the picture inside it.
    WriteUserPicture(path, png);
    card.m_imageDataFull = Base64Of(png);
    const glm::ivec3 size = picture.GetSize();
    const glm::ivec3 small(size.x / kThumbnailDivisor, size.y / kThumbnailDivisor, 1);
    // A picture too small for the divisor gets no thumbnail: 7 pixels divided by 8 is 0, and the
    // card's thumbnail field stays as it came.
    if (small.x > 0 && small.y > 0) card.m_imageDataThumbnail = Base64Of(PictureToPng(picture.Resize(small, true)));
    // Nothing hears of a failure here but the log.
    const std::string failure = database == nullptr ? "the card store is not open"
                                                    : StoreCard(*database, card.m_projectName, NewCardId(), card);
    if (!failure.empty()) {
      LOG_ERROR("The card %s could not be stored: %s", CardCheck::Describe(card).c_str(), failure.c_str());
    }
  });
  // Set before the task is queued, since a worker may finish it right after that.
  task->SetCompletion([alive = std::weak_ptr<CardManager*>(m_alive)] {
    const std::shared_ptr<CardManager*> manager = alive.lock();
    if (manager != nullptr && (*manager)->m_cardSavedCallback != nullptr) {
      (*manager)->m_cardSavedCallback->PerformVoidCallback();
    }
  });
  TaskManager::GetInstance().AddTaskToFront(task);
  return path;
}

// Replaces any card already under that key. The store's reason for a failure is dropped here and
// not logged.
bool CardManager::SaveCardToDB(const std::string& projectName, const std::string& cardId, const CardRecord& card) {
  return m_database != nullptr && StoreCard(*m_database, projectName, cardId, card).empty();
}

CardRecord CardManager::GetCard(const std::string& projectName, const std::string& cardId) const {
  if (m_database == nullptr) return CardRecord();
  leveldb::ReadOptions options;
  std::string value;
  // A missing key and a failed read look the same to the caller: both give the default card.
  if (!m_database->Get(options, CardKey(projectName, cardId), &value).ok()) return CardRecord();
  return CardFromBlob(value.data(), value.size());
}

ProjectCards CardManager::GetProjectCards(const std::string& projectName) const {
  ProjectCards cards;
  if (m_database == nullptr) return cards;
  // Every key of the project starts with its name and "::"; keys of other
  // projects whose names extend this one sort among them only before that
  // prefix, so a scan from the prefix meets the project's keys, and those of
  // projects named after it with "::" and more ("Brain::v2" after "Brain"),
  // whose rest holds the separator again, as the identifiers made here never
  // do.
  const std::string prefix = projectName + kSeparator;
  const std::unique_ptr<leveldb::Iterator> it(m_database->NewIterator(leveldb::ReadOptions()));
  // LevelDB keeps keys in byte order, so those sharing the prefix lie together and the first one
  // without it ends the scan.
  for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
    const std::string cardId = it->key().ToString().substr(prefix.size());
    // Listing "Brain", the key "Brain::v2::<id>" leaves "v2::<id>", which still holds a separator
    // and so belongs to the project "Brain::v2".
    if (cardId.find(kSeparator) != std::string::npos) continue;
    try {
      // The key and value slices are valid only until the iterator moves, so the card is read out
      // before Next. One damaged card costs only itself, not the list.
      cards[cardId] = CardFromBlob(it->value().data(), it->value().size());
    } catch (const std::runtime_error& error) {
      Log(1, "Skipped the damaged card %s of %s: %s", cardId.c_str(), projectName.c_str(), error.what());
    }
  }
  return cards;
}

bool CardManager::RenameProject(const std::string& oldName, const std::string& newName) {
  const auto refuse = [&](const std::string& cause) {
    LOG_ERROR("The cards of %s could not follow it to %s: %s", oldName.c_str(), newName.c_str(), cause.c_str());
    return false;
  };
  if (m_database == nullptr) return refuse("the card store is not open");
  const std::string prefix = oldName + kSeparator;
  // LevelDB applies a batch as a whole or not at all, so no failure can leave some cards under the
  // old name and some under the new.
  leveldb::WriteBatch batch;
  const std::unique_ptr<leveldb::Iterator> it(m_database->NewIterator(leveldb::ReadOptions()));
  // The whole store is read, not just the prefix, because a card of any project may name this one
  // as its attached project.
  for (it->SeekToFirst(); it->Valid(); it->Next()) {
    const std::string key = it->key().ToString();
    std::string value = it->value().ToString();
    const bool renamed = RenameProjectIn(value, oldName, newName);
    // The key decides whose card it is, not the names in the blob, so a damaged value moves along
    // with its project too.
    if (key.starts_with(prefix) && key.find(kSeparator, prefix.size()) == std::string::npos) {
      // A batch runs in order, so the deletion must come before the put: if both names are equal,
      // the two keys are the same and the card survives.
      batch.Delete(key);
      batch.Put(CardKey(newName, key.substr(prefix.size())), value);
    } else if (renamed) {
      // Another project's card that shows this one attached: its key stays and only the blob
      // changes.
      batch.Put(key, value);
    }
  }
  // A read error also ends the loop, just like the last key. Without this check, a batch covering
  // only part of the cards would be written.
  if (!it->status().ok()) return refuse(it->status().ToString());
  const leveldb::Status written = m_database->Write(leveldb::WriteOptions(), &batch);
  return written.ok() || refuse(written.ToString());
}

bool CardManager::DeleteCard(const std::string& projectName, const std::string& cardId) {
  if (m_database == nullptr) return false;
  return m_database->Delete(leveldb::WriteOptions(), CardKey(projectName, cardId)).ok();
}

bool CardManager::SaveCardToFile(const CardRecord& card, const std::string& path) {
  return CountingExchange::ExportTextFile(path, CardBlob(card));
}

CardRecord CardManager::GetSupplementalCard(const std::string& path) const {
  NQ::FileHandle file = FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  CardRecord card;
  if (!file.Valid()) return card;
  try {
    NQSerialisation::Deserialise(file, card);
  } catch (const std::runtime_error& error) {
    Log(1, "The card file %s is damaged: %s", path.c_str(), error.what());
    // A fresh record, as the failed read may have filled part of `card` already.
    return CardRecord();
  }
  return card;
}

std::pair<bool, CardRecord> CardManager::GetIsRestoringSharedCard() const {
  // Flag and card are copied under one lock, so the caller never gets the flag of one restore with
  // the card of another.
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  return {m_isRestoringSharedCard, m_sharedCard};
}

// Drops the earlier shared card even when the flag is being set, so the card has to be given
// through SetSharedCard instead.
void CardManager::SetIsRestoringSharedCard(bool restoring) { SetSharedCard(restoring, CardRecord()); }

void CardManager::SetSharedCard(bool restoring, const CardRecord& card) {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  m_isRestoringSharedCard = restoring;
  m_sharedCard = card;
}

void CardManager::RefreshProjectTreeView() {
  if (m_refreshProjectTreeViewCallback != nullptr) m_refreshProjectTreeViewCallback->PerformVoidCallback();
}

void CardManager::RefreshPresentationTreeView() {
  if (m_refreshPresentationTreeViewCallback != nullptr) m_refreshPresentationTreeViewCallback->PerformVoidCallback();
}
