/*
 * Turns a chosen supplemental file into a picture or video on the TV, or into a message to the
 * room. A choice enters through SetDisplayImage, directly or from SetSlideIndex; outside a room it
 * goes on to the Show and Play methods, which pick between a library file, a presentation's file
 * and bytes received under the same name. In a room a task prepares the bytes, its completion
 * shares them, and Update later sees the shared name change and calls those same methods. Between
 * calls, m_displayName holds the name on display and m_followedName the last shared name acted on.
 */
#include "supplementalfiles/supplementalfilemanager.h"

#include <exception>
#include <string_view>

#include <boost/filesystem/operations.hpp>
#include <vector>

#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/supplementallibrary.h"
#include "foundation/voxels/renderschemes/palettepng.h"
#include "misc/base64.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "pngencoder.h"
#include "roomdisplayimage.h"
#include "supplementalfiles/coreslideservices.h"
#include "taskmanager/taskmanager.h"

namespace {

using NQ::FileSystem;
using path = SupplementalFileManager::path;
using Format = SupplementalLibrary::SupplementalFileFormat;
constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;

path Absolute(const path& file) { return FileSystem::GetAbsolutePath(file, kWhere); }

std::string FileName(const path& file) { return file.filename().string(); }

// Whether `file` (relative to the ProgramData folder, as a narration's
// state or a host names it) stays inside that folder: relative, without a
// ".." part, and where symbolic links lead too. A narration is shared: the
// name it carries must not make the display read another file.
bool StaysInside(const path& file) {
  if (file.has_root_path()) return false;
  for (const path& part : file) {
    if (part == "..") return false;
  }
  boost::system::error_code error;
  // weakly_canonical resolves the part of a path that exists and accepts a missing tail, so a name
  // can be judged before its file is there. A path that cannot be resolved counts as outside.
  const path root = boost::filesystem::weakly_canonical(Absolute(path()), error);
  if (error) return false;
  const path resolved = boost::filesystem::weakly_canonical(Absolute(file), error);
  if (error) return false;
  // Compares whole path components, not characters: with the root /data/app, /data/app/a.png
  // passes, while /data/app2/a.png fails at the second component although the text begins alike.
  // The root itself passes, which lets the empty path through to clear the display.
  auto inside = resolved.begin();
  for (auto part = root.begin(); part != root.end(); ++part, ++inside) {
    if (inside == resolved.end() || *inside != *part) return false;
  }
  return true;
}

// The first listed file of `format` named `fileName`; empty when none.
path ListedFile(const SupplementalLibrary* library, Format format, const path& fileName) {
  if (library == nullptr) return path();
  const SupplementalLibrary::SupplementalFileMap files = library->GetFiles();
  const auto listed = files.find(format);
  if (listed == files.end()) return path();
  for (const path& file : listed->second) {
    // Folders are ignored on both sides, so a bare name from the room finds "supplemental/Week
    // 1/heart.png". When two folders hold the same name, the one listed first wins.
    if (file.filename() == fileName.filename()) return file;
  }
  return path();
}

// Writes `bytes` to the work file `name`; its absolute path, or empty
// (logged, no file left) when it cannot be written whole: a cut picture or
// video is not shown as the whole one.
path WriteWorkFile(const char* name, const char* bytes, size_t size) {
  const path file = Absolute(name);
  NQ::Storage& storage = NQ::Storage::Current();
  if (!storage.CreateFolders(file.parent_path()) || !storage.WriteWholeFile(file, std::string_view(bytes, size))) {
    LOG_WARNING("The work file %s cannot be written: %s", file.string().c_str(),
                NQ::Storage::LastFailureText().c_str());
    // Also takes away what an earlier call left under this name, so old content cannot pass for
    // the new file.
    storage.Remove(file);
    return path();
  }
  FileSystem::GrantAllUsersFilePermission(file);
  return file;
}

// Copies the whole handle into memory first. A read that fails returns before the work file is
// touched, whereas a failed write removes it.
path WriteWorkFile(const char* name, const NQ::FileHandle& data) {
  std::string bytes(data.GetSize(), '\0');
  // Received and presented handles may have been read before, so reading starts from the first
  // byte again.
  data.Seek(0);
  if (!data.Read(bytes.data(), bytes.size())) {
    LOG_WARNING("The received file for %s cannot be read", name);
    return path();
  }
  return WriteWorkFile(name, bytes.data(), bytes.size());
}

path WriteCardPicture(const CardRecord& card) {
  const std::string png = Base64Decode(card.m_imageDataFull);
  return WriteWorkFile(SupplementalFileManager::kCardWorkFile, png.data(), png.size());
}

CardRecord ReadCard(const NQ::FileHandle& file) {
  CardRecord card;
  try {
    file.Seek(0);
    NQSerialisation::Deserialise(file, card);
  } catch (const std::exception& error) {
    Log(1, "The card of a presentation is damaged: %s", error.what());
    // Deserialising may have filled some fields before it threw; a new record keeps a half-read
    // card from being used.
    return CardRecord();
  }
  return card;
}

// A card file read on a share task: the card manager belongs to the render
// thread.
CardRecord ReadCardFile(const path& absolute) {
  const NQ::FileHandle file = FileSystem::OpenFile(absolute, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  // A file that does not open gives an empty record, the same result as a damaged card, so callers
  // have one failure case to handle.
  return file.Valid() ? ReadCard(file) : CardRecord();
}

// The picture as it would be read from a file (rows top-down), 8-bit RGB.
Raster DecodePicture(const std::string& png) {
  PalettePng decoded;
  if (png.empty() || !DecodePalettePng(png, decoded)) return Raster();
  const int width = static_cast<int>(decoded.width);
  const int height = static_cast<int>(decoded.height);
  Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
  if (!picture.Valid()) return Raster();
  // Bytes per sample: 1 for 8 bits, 2 for 16. In a 16-bit picture with four channels a pixel takes
  // 8 bytes, so the green sample of pixel 2 starts at 2 * 8 + 1 * 2 = 18 in its row. The loop
  // copies three channels, which leaves a fourth out.
  const size_t sample = static_cast<size_t>(decoded.bitDepth / 8);
  const size_t pixelBytes = sample * static_cast<size_t>(decoded.channels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = decoded.pixels.data() + static_cast<size_t>(y) * width * pixelBytes;
    uint8_t* line = picture.GetScanLinePtr(y);
    for (int x = 0; x < width; ++x) {
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t* at = row + x * pixelBytes + c * sample;
        // 16-bit samples are in this machine's order: keep the high byte.
        line[x * 3 + c] = sample == 2 ? static_cast<uint8_t>((at[0] | (at[1] << 8)) >> 8) : at[0];
      }
    }
  }
  return picture;
}

// The card's picture as the room receives it: a small PNG.
NQ::FileHandle SharedCardPicture(const path& absolute) {
  const Raster picture = DecodePicture(Base64Decode(ReadCardFile(absolute).m_imageDataFull));
  NQ::FileHandle png(new NQ::MemoryFileAppenable());
  // The handle returned here refers to a memory file without bytes, so the completion still shares
  // the card's name, only without a picture.
  if (!picture.Valid()) return png;
  const Raster small = picture
                           .Resize(glm::ivec3(SupplementalFileManager::kSharedCardWidth,
                                              SupplementalFileManager::kSharedCardHeight, 1),
                                   true)
                           .MirrorY();
  const std::string bytes = EncodePng(small);
  png.Write(bytes.data(), bytes.size());
  // Writing moved the position to the end; without the rewind a reader that starts at the current
  // position would find nothing.
  png.Seek(0);
  return png;
}

}  // namespace

SupplementalFileManager::SupplementalFileManager(Core* core)
    : SupplementalFileManager(core, CoreSlideServices(core)) {}

SupplementalFileManager::SupplementalFileManager(Core* core, SlideServices services)
    : m_core(core), m_services(std::move(services)) {
  if (const SupplementalLibrary* library = Library()) {
    // An index equal to the list's length means that no slide is selected. Without a library the
    // index stays 0, which is the length of the empty list SetSlideIndex then works with.
    m_slideIndex = static_cast<int32_t>(library->GetActiveFilesList().size());
  }
}

// Destroying m_alive expires the weak pointers held by pending share tasks and prompts, so their
// callbacks return without using the manager.
SupplementalFileManager::~SupplementalFileManager() = default;

SupplementalLibrary* SupplementalFileManager::Library() const {
  return m_core != nullptr ? m_core->GetSupplementalLibrary() : nullptr;
}

// True only when connected. While recording, files are shown locally and TellRecording reports
// them; IsActive covers both states.
bool SupplementalFileManager::InRoom() const { return m_services.room->GetState() == SlideRoom::kConnected; }

void SupplementalFileManager::LaunchVQC(const path& file) {
  CardManager* cards = m_core != nullptr ? m_core->GetCardManager() : nullptr;
  if (cards == nullptr) {
    LOG_WARNING("The card %s cannot be restored without a card manager", file.string().c_str());
    return;
  }
  CardRecord card = cards->GetSupplementalCard(Absolute(file).string());
  if (card.m_has_2) {
    // Copied out so that the second argument does not refer into the card passed as the first.
    const std::string attached = card.m_projectName_2;
    cards->RestoreState(card, attached);
  } else {
    cards->RestoreState(card, true, false);
  }
}

void SupplementalFileManager::SetDisplayImage(const path& file) {
  // Closing the video and telling the narration come before the checks, so a refused or missing
  // file also ends a running video.
  m_services.video->Close();
  m_services.playback->RequireSupplementalFile(FileName(file));
  if (!StaysInside(file)) {
    LOG_ERROR("Refused to show %s: the name leads outside the supplemental files' folder", file.string().c_str());
    return;
  }
  // The empty path clears the display, whether or not the folder it
  // names exists yet.
  if (!file.empty() && !FileSystem::IsFile(file, kWhere) && !FileSystem::IsDirectory(file, kWhere)) return;
  switch (SupplementalLibrary::GetFileFormat(file)) {
    case SupplementalLibrary::PNG:
      DisplayPng(file);
      break;
    case SupplementalLibrary::VQC:
      // In a room m_displayName stays as it is. Update compares the shared name with it, so
      // setting it here would make the returning choice look already shown.
      if (InRoom()) {
        ShareCardImage(file);
        break;
      }
      m_displayName = FileName(file);
      ShowCardImage(file);
      break;
    case SupplementalLibrary::MP4:
      if (InRoom()) break;
      m_displayName = FileName(file);
      PlayVideo(file);
      break;
    default:
      ClearDisplay();
  }
}

void SupplementalFileManager::ClearDisplay() {
  m_displayName.clear();
  m_services.video->Close();
  m_services.screen->SetDisplayState(0);
  // Runs for a recording as well as a room, so the cleared display becomes part of both.
  if (m_services.room->IsActive()) m_services.room->UpdateSupplementalImage("", NQ::FileHandle());
}

void SupplementalFileManager::DisplayPng(const path& file) {
  if (InRoom()) {
    ShareImageFile(file);
    return;
  }
  m_displayName = FileName(file);
  ShowImage(file.filename());
}

NQ::FileHandle SupplementalFileManager::ReceivedDataFor(const path& fileName) const {
  // Only the last path component counts: the shared name "Week 1/heart.png" matches a request for
  // "heart.png".
  if (path(m_services.room->GetSharedName()).filename() != fileName.filename()) return NQ::FileHandle();
  return m_services.room->GetSharedData();
}

void SupplementalFileManager::TellRecording(const std::string& name) {
  // Sends the name without bytes, and only while recording. Update reaches this through the Show
  // and Play methods in a room too, where the name has just come from the room and must not be
  // sent back.
  if (m_services.room->GetState() == SlideRoom::kRecording) m_services.room->UpdateSupplementalImage(name, {});
}

void SupplementalFileManager::ShowImage(const path& fileName) {
  NQ::FileHandle data = ReceivedDataFor(fileName);
  path image;
  const int32_t presentation = m_services.playback->GetPresentationState();
  // While a presentation is in either state the library is not searched: the picture comes from
  // the presentation's files or, if none has the name, from the received bytes. Otherwise a listed
  // library file wins over received bytes.
  if (presentation == 1 || presentation == 2) {
    for (const SlidePlayback::PresentedFile& presented : m_services.playback->GetPresentationFiles()) {
      if (path(presented.name) != fileName) continue;
      data = presented.file;
      break;
    }
  } else {
    const path listed = ListedFile(Library(), SupplementalLibrary::PNG, fileName);
    if (!listed.empty()) image = Absolute(listed);
  }
  ShowPicture(image, data);
  TellRecording(fileName.string());
}

void SupplementalFileManager::ShowCardImage(const path& file) {
  const NQ::FileHandle data = ReceivedDataFor(file);
  path image;
  if (m_services.playback->GetPresentationState() == 1) {
    for (const SlidePlayback::PresentedFile& presented : m_services.playback->GetPresentationFiles()) {
      if (path(presented.name) != file) continue;
      image = WriteCardPicture(ReadCard(presented.file));
      break;
    }
  } else {
    const path listed = ListedFile(Library(), SupplementalLibrary::VQC, file);
    CardManager* cards = m_core != nullptr ? m_core->GetCardManager() : nullptr;
    if (!listed.empty()) {
      // The fallback reads the file directly, so a card's picture can be shown without a card
      // manager.
      image = WriteCardPicture(cards != nullptr ? cards->GetSupplementalCard(Absolute(listed).string())
                                                : ReadCardFile(Absolute(listed)));
    }
  }
  ShowPicture(image, data);
  TellRecording(file.string());
}

void SupplementalFileManager::ShowPicture(path image, const NQ::FileHandle& data) {
  // A path from the caller takes precedence, and `data` is then not looked at. The bytes go
  // through a work file because the reader takes a file name.
  if (image.empty()) {
    // Nothing to show: the TV keeps what it shows.
    if (data.GetSize() == 0) return;
    image = WriteWorkFile(kImageWorkFile, data);
    if (image.empty()) return;
  }
  const Raster picture = ReadRoomDisplayPng(image.string());
  // A picture that cannot be read leaves the TV's present image in place.
  if (picture.Valid()) m_services.screen->DisplayRaster(picture, true);
}

void SupplementalFileManager::PlayVideo(const path& file) {
  // The source is chosen in rising precedence: the path as given, a library file of that name,
  // then the presentation's or received bytes. If the bytes cannot be written to the work file,
  // the earlier choice is played.
  path video = Absolute(file);
  NQ::FileHandle data = ReceivedDataFor(file);
  if (m_services.playback->GetPresentationState() == 1) {
    for (const SlidePlayback::PresentedFile& presented : m_services.playback->GetPresentationFiles()) {
      if (path(presented.name) != file.filename()) continue;
      data = presented.file;
      break;
    }
  } else {
    const path listed = ListedFile(Library(), SupplementalLibrary::MP4, file);
    if (!listed.empty()) video = Absolute(listed);
  }
  // Bytes at hand take precedence over a library file of the same name.
  if (data.Valid() && data.GetSize() > 0) {
    const path written = WriteWorkFile(kVideoWorkFile, data);
    if (!written.empty()) video = written;
  }
  m_services.video->Open(video.string());
  m_services.video->Play();
  TellRecording(FileName(file));
}

void SupplementalFileManager::ShareImageFile(const path& file) {
  const path absolute = Absolute(file);
  const std::string name = FileName(file);
  // Both lambdas hold this handle: the worker fills it and the completion reads it afterwards, so
  // it outlives this call without being a member of the manager.
  auto shared = std::make_shared<NQ::FileHandle>();
  auto* task = new TaskManager::Task([absolute, shared] {
    *shared = FileSystem::OpenFile(absolute, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  });
  // The room client is the render thread's: the bytes reach it there.
  task->SetCompletion([this, alive = std::weak_ptr<bool>(m_alive), name, shared] {
    // The check must come first, because the manager may be gone by the time the file has been
    // opened.
    if (alive.lock()) m_services.room->UpdateSupplementalImage(name, *shared);
  });
  TaskManager::GetInstance().AddTask(task);
}

void SupplementalFileManager::ShareCardImage(const path& file) {
  const path absolute = Absolute(file);
  const std::string name = FileName(file);
  auto shared = std::make_shared<NQ::FileHandle>();
  // Made in memory: "_vqcThumbnail.png" is the render thread's alone.
  auto* task = new TaskManager::Task([absolute, shared] { *shared = SharedCardPicture(absolute); });
  task->SetCompletion([this, alive = std::weak_ptr<bool>(m_alive), name, shared] {
    if (alive.lock()) m_services.room->UpdateSupplementalImage(name, *shared);
  });
  TaskManager::GetInstance().AddTask(task);
}

void SupplementalFileManager::WarnOfSkippedVideo() {
  const std::weak_ptr<bool> alive = m_alive;
  // Options and actions pair up by position. The second action is empty, which hides the button
  // labelled "2"; "Ok" has an action that does nothing, so its button stays visible.
  m_services.playback->ShowPrompt(kSkippedVideoMessage, "Skipped video slide", {"Do Not Warn", "2", "Ok"},
                                  {[this, alive] {
                                     if (alive.lock()) m_warnOnSkippedVideo = false;
                                   },
                                   nullptr, [] {}});
}

void SupplementalFileManager::SetSlideIndex(int32_t index, bool forward) {
  const SupplementalLibrary* library = Library();
  const std::vector<path> slides = library != nullptr ? library->GetActiveFilesList() : std::vector<path>();
  const int32_t count = static_cast<int32_t>(slides.size());
  if (InRoom()) {
    const int32_t step = forward ? 1 : -1;
    bool skipped = false;
    // With a.png, b.mp4, c.png, index 1 becomes 2 going forward and 0 going back. A video at the
    // end of the list leads to the length, and one at the start, going back, to -1; both select no
    // slide.
    while (index >= 0 && index < count && SupplementalLibrary::GetFileFormat(slides[index]) == SupplementalLibrary::MP4) {
      index += step;
      skipped = true;
    }
    if (skipped && m_warnOnSkippedVideo) WarnOfSkippedVideo();
  }
  // With three slides, index 3 selects none and 4 wraps to 0, so stepping forward passes through a
  // cleared display before the show starts over.
  if (index > count) index = 0;
  if (index < 0) {
    // Stored as the length rather than as the negative index, so that the next step back lands on
    // the last slide.
    m_slideIndex = count;
    SetDisplayImage(path());
    return;
  }
  m_slideIndex = index;
  SetDisplayImage(index < count ? slides[index] : path());
}

void SupplementalFileManager::Update(float) {
  const int32_t narration = m_services.playback->GetNarrationState();
  const bool following = narration == 2 || narration == 3 || InRoom() || m_services.playback->HasExercises();
  if (!following) {
    // Differs from any ordinary file name and from the empty name, so when following resumes the
    // shared name is looked at again even if it has not changed meanwhile.
    m_followedName = "\n";
  } else {
    const std::string shared = m_services.room->GetSharedName();
    if (shared != m_followedName) {
      // Recorded before anything is shown, so a file that cannot be shown is tried once per change
      // and not again every frame.
      m_followedName = shared;
      if (shared != m_displayName && shared.empty()) {
        ClearDisplay();
      } else if (shared != m_displayName) {
        // Folders in the shared name are dropped; the methods below look the file up by its bare
        // name.
        m_displayName = FileName(shared);
        switch (SupplementalLibrary::GetFileFormat(shared)) {
          case SupplementalLibrary::PNG:
            m_services.video->Close();
            ShowImage(m_displayName);
            break;
          case SupplementalLibrary::VQC:
            m_services.video->Close();
            ShowCardImage(m_displayName);
            break;
          case SupplementalLibrary::MP4:
            PlayVideo(m_displayName);
            break;
          default:
            m_services.video->Close();
        }
      }
    }
  }
  SupplementalLibrary* library = Library();
  // Handled whether or not the display follows the room. The old index could mean another file in
  // the new list, so the selection returns to none, while the picture on the TV is left alone.
  // Resetting the flag last keeps this to one pass per change.
  if (library != nullptr && library->GetIsActiveDirectoryDirty()) {
    m_slideIndex = static_cast<int32_t>(library->GetActiveFilesList().size());
    m_services.playback->MarkPreviewDirty();
    library->SetIsActiveDirectoryDirty(false);
  }
}
