// The narration player's rewriting passes over a recorded stream: the
// narrator's avatar and colour (with the index entries that copy them and
// the file offsets that move when frames grow), and the voice magnitudes
// that drive the avatar's mouth.
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "audio/mp3utils.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/statepacketcopy.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

using NQSerialisation::Serialiser;
using ConstantsRecord = StateSync::GlobalStateRecord;

// One magnitude per recorded voice buffer of 1354 samples.
constexpr int kSamplesPerMagnitude = 1354;

// Holds the url by reference, so an edit must not outlive the string it was built from; here it
// lives only within one EditNarrationConstants call.
struct ConstantEdit {
  bool avatar;
  bool colour;
  const std::string& url;
  uint8_t version;
  int32_t argb;
};

// Rewrites the narrator's item at the payload's position into `out` when
// the edit covers it; the growth of the item, or nothing when it was not
// the edit's.
std::optional<int32_t> RewriteNarratorItem(NQ::FileHandle& payload, NQ::FileHandle& out, const ConstantEdit& edit) {
  // Kept so that an item that turns out not to be the edit's can be handed back unread.
  const size_t start = payload.Tell();
  Serialiser in = Serialiser::ForReading(payload);
  uint32_t type = 0;
  NQSerialisation::ReadUInt(in, type);
  const bool covered = (edit.avatar && (type == IStateProcessor::UserAvatarURLs ||
                                        type == IStateProcessor::UserAvatarVersions)) ||
                       (edit.colour && type == IStateProcessor::UserColors);
  uint32_t slot = 0;
  // The slot is read only for covered types, as nothing here says that other items have one in
  // this place.
  if (covered) NQSerialisation::ReadUInt(in, slot);
  // Slot 0 is the narrator; other users' avatars and colours keep their recorded values. The
  // rewind lets the caller copy the item from its type word on.
  if (!covered || slot != 0) {
    payload.Seek(start);
    return std::nullopt;
  }
  Serialiser write = Serialiser::ForWriting(out);
  NQSerialisation::WriteUInt(write, type);
  NQSerialisation::WriteUInt(write, slot);
  if (type == IStateProcessor::UserAvatarURLs) {
    std::string old;
    NQSerialisation::ReadString(in, old);
    NQSerialisation::WriteString(write, edit.url);
    // Only the url's own bytes count: replacing 20 bytes with 32 gives 12, and a shorter url gives
    // a negative growth.
    return static_cast<int32_t>(edit.url.size()) - static_cast<int32_t>(old.size());
  }
  if (type == IStateProcessor::UserAvatarVersions) {
    uint8_t old = 0;
    NQSerialisation::ReadByte(in, old);
    NQSerialisation::WriteByte(write, edit.version);
    // Zero still differs from nothing: it tells the caller that the item has been written and must
    // not be copied again.
    return 0;
  }
  int32_t old = 0;
  NQSerialisation::ReadInt(in, old);
  NQSerialisation::WriteInt(write, edit.argb);
  return 0;
}

// An index entry carries its own copy of the state, so the new values must be set here as well as
// in the stream.
void EditIndexEntry(NarrationFile::NarrationIndexEntry& entry, const ConstantEdit& edit) {
  StateSync::WorldState& state = entry.state;
  if (edit.colour) state.SetField<int32_t>(ConstantsRecord::UserColors, edit.argb);
  if (!edit.avatar) return;
  state.SetField<uint8_t>(ConstantsRecord::UserAvatarVersions, edit.version);
  std::vector<std::string> urls;
  state.GetStateBuffer().ReadSection(StateBuffer::UserAvatarURLs, urls);
  // A state recorded without the list gets the narrator's slot.
  if (urls.empty()) urls.resize(1);
  // Only the first url changes; the other users' urls are written back as they were read.
  urls[0] = edit.url;
  state.GetStateBuffer().SetStringList(StateBuffer::UserAvatarURLs, urls);
}

}  // namespace

void NarrationPlayer::EditConstants(const std::string& name, bool editAvatar, bool editColour,
                                    const std::string& avatarURL, uint8_t avatarVersion, int32_t colour) {
  NarrationFile narration = ReadNarrationFile(name);
  EditNarrationConstants(narration, editAvatar, editColour, avatarURL, avatarVersion, colour);
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) library->UpdateNarrationFile(narration, name);
}

// Changes only the narration held in memory; unlike EditConstants, it writes nothing to the
// library.
bool NarrationPlayer::EditCurrentPlayingConstants(bool editAvatar, bool editColour, const std::string& avatarURL,
                                                  uint8_t avatarVersion, int32_t colour) {
  EditNarrationConstants(m_narrationFile, editAvatar, editColour, avatarURL, avatarVersion, colour);
  // The edit puts a new file in place of the old recording, so the player's own handle must be
  // pointed at it before seeking.
  m_recording = m_narrationFile.narration.recording;
  // Seeking to the current time finds the read position anew, since earlier frames may have
  // changed size.
  return Seek(static_cast<double>(m_elapsedSeconds));
}

// Writes the edited stream to a new memory file and swaps it in at the end, so the source is only
// read. Frames and index entries are both updated, because the entries' offsets depend on how far
// the frames before them grew.
void NarrationPlayer::EditNarrationConstants(NarrationFile& narration, bool editAvatar, bool editColour,
                                             const std::string& avatarURL, uint8_t avatarVersion, int32_t colour) {
  NQ::FileHandle source = narration.narration.recording;
  if (!source.Valid()) {
    LOG_ERROR("Invalid narration file");
    return;
  }
  const ConstantEdit edit{editAvatar, editColour, avatarURL, avatarVersion, colour};
  NQ::FileHandle destination(new NQ::MemoryFileAppenable(), source.GetPath());
  Serialiser out = Serialiser::ForWriting(destination);
  // Copying an item takes a world state; a scratch one keeps the replayed values out of the live
  // scene.
  StateSync::WorldState scratch;
  scratch.ResetToDefaults();
  // Bytes gained per frame time. Frames whose times round to the same float share a key, so their
  // growths are summed.
  std::map<float, int32_t> growths;
  const size_t size = source.GetSize();
  source.Seek(0);
  double time = 0.0;
  uint32_t length = 0;
  // A frame is a double time, a 32-bit payload length and the payload. A length that runs past the
  // end of the file stops the loop before the buffer is sized to it.
  while (source.Tell() < size && source.ReadDouble(time) && source.ReadUInt(length) &&
         length <= size - source.Tell()) {
    m_packetBuffer.resize(length);
    if (length > 0) source.Read(m_packetBuffer.data(), length);
    NQSerialisation::WriteDouble(out, time);
    // The final length is known only after the items are rewritten, so its place is remembered for
    // patching.
    const size_t lengthAt = destination.Tell();
    NQSerialisation::WriteUInt(out, length);
    // A view over m_packetBuffer, not a copy: the buffer must not be resized while this handle is
    // in use.
    NQ::FileHandle payload(new NQ::MemoryFileNoCopy(m_packetBuffer.data(), length));
    std::optional<int32_t> growth;
    try {
      while (payload.Tell() + sizeof(uint32_t) <= length) {
        if (const std::optional<int32_t> item = RewriteNarratorItem(payload, destination, edit)) {
          growth = growth.value_or(0) + *item;
          continue;
        }
        CopyStatePacket(payload, destination, payload.Tell(), &scratch);
      }
    } catch (const std::exception& error) {
      LOG_ERROR("Narration frame cut short: %s", error.what());
    }
    if (!growth) continue;
    destination.Seek(lengthAt);
    // Signed arithmetic allows for shrinking: a length of 100 with a growth of -8 becomes 92.
    NQSerialisation::WriteUInt(out, static_cast<uint32_t>(static_cast<int64_t>(length) + *growth));
    // Back to the end, or the next frame would overwrite this one's payload.
    destination.Seek(destination.GetSize());
    growths[static_cast<float>(time)] += *growth;
  }
  for (auto& [key, entry] : narration.narrationIndex) {
    EditIndexEntry(entry, edit);
    int64_t moved = 0;
    for (const auto& [at, growth] : growths) {
      // A frame at the entry's own time counts as lying before it, as the conversion takes an
      // entry's offset after copying the frames due by then. With growths of 12 at 1.0, 2.0 and
      // 5.0 seconds, an entry at 4.1 moves by 24.
      if (static_cast<double>(at) <= key) moved += growth;
    }
    entry.fileOffset = static_cast<uint64_t>(static_cast<int64_t>(entry.fileOffset) + moved);
  }
  destination.Seek(0);
  narration.narration.recording = destination;
}

// Overwrites the narrator's magnitudes in place. Each is a fixed four bytes, so frame lengths and
// index offsets stay valid. Unreadable audio still rewrites them, to zero, and returns false.
bool NarrationPlayer::ReplaceVoiceMagnitudes(NQ::FileHandle recording, const std::string& audioFile) {
  if (!recording.Valid()) {
    LOG_ERROR("Invalid narration file");
    return false;
  }
  const auto [duration, magnitudes] = MP3Utils::GetAudioMagnitudes(audioFile, kSamplesPerMagnitude);
  // Nothing of such a file plays: the mouth stays still, and the error
  // says why.
  const bool read = duration > 0.0f;
  if (!read) {
    LOG_ERROR("%s: no sound of it can be read for the narrator's voice levels; they are silent", audioFile.c_str());
  }
  // Sound shorter than one window has no magnitude for any time either.
  const double rate = read ? magnitudes.size() / static_cast<double>(duration) : 0.0;
  const auto magnitudeAt = [&, rate](double time) -> int32_t {
    const double index = std::floor(rate * time);
    // Times before the start or past the end of the sound are silent.
    if (rate == 0.0 || index < 0.0 || index >= static_cast<double>(magnitudes.size())) return 0;
    return magnitudes[static_cast<size_t>(index)];
  };
  // The handle's position is put back at the end, so a caller in the middle of reading is not
  // disturbed.
  const size_t kept = recording.Tell();
  const size_t size = recording.GetSize();
  StateSync::WorldState scratch;
  scratch.ResetToDefaults();
  recording.Seek(0);
  double time = 0.0;
  uint32_t length = 0;
  while (recording.Tell() < size && recording.ReadDouble(time) && recording.ReadUInt(length) &&
         length <= size - recording.Tell()) {
    const size_t payloadAt = recording.Tell();
    m_packetBuffer.resize(length);
    if (length > 0) recording.Read(m_packetBuffer.data(), length);
    NQ::FileHandle payload(new NQ::MemoryFileNoCopy(m_packetBuffer.data(), length));
    Serialiser in = Serialiser::ForReading(payload);
    bool changed = false;
    try {
      // Type, slot and value take twelve bytes. A shorter remainder cannot hold a magnitude and
      // stays as it was, since the whole buffer is written back.
      while (payload.Tell() + 3 * sizeof(uint32_t) <= length) {
        const size_t start = payload.Tell();
        uint32_t type = 0;
        uint32_t slot = 0;
        NQSerialisation::ReadUInt(in, type);
        NQSerialisation::ReadUInt(in, slot);
        if (type == IStateProcessor::UserAudioBufferMeans && slot == 0) {
          const int32_t value = magnitudeAt(time);
          // Patches the buffer beneath the payload view; the copy by bytes needs no alignment at
          // this position.
          std::memcpy(m_packetBuffer.data() + payload.Tell(), &value, sizeof value);
          payload.Seek(payload.Tell() + sizeof value);
          changed = true;
          continue;
        }
        payload.Seek(start);
        // Run only to move past the item; its values land in the scratch state.
        StateProcessorRegister::ProcessState(&scratch, payload, false);
        // An item that consumes nothing would otherwise repeat this loop forever.
        if (payload.Tell() == start) break;
      }
    } catch (const std::exception& error) {
      LOG_ERROR("Narration frame cut short: %s", error.what());
    }
    if (!changed) continue;
    recording.Seek(payloadAt);
    // Writing exactly the length that was read leaves the position at the next frame's header.
    recording.Write(m_packetBuffer.data(), length);
  }
  recording.Seek(kept);
  return read;
}
