/*
 * Stores and restores one world state as a global record, a state buffer and, from version 31 on,
 * a supplemental image. The table kStoredFields drives the global record in both directions, so
 * writing, reading and the size calculation share one order and one set of version gates. The
 * record carries its version at the end of its version-1 block, which is how the reader learns
 * which later fields follow. ReadWorldState gathers the parts in a local state and moves it into
 * the target last, so a refusal or throw on the way leaves the target as it was.
 */
#include "nqframework/nqworldrecords/worldstaterecord.h"

#include <stdexcept>

#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/recordfield.h"

namespace NQSerialisation {

namespace {

using R = StateSync::GlobalStateRecord;

// Shared by the log lines and the thrown error, so a bad section count or offset is reported with
// this text too.
constexpr const char* kNewerVersionMessage =
    "Cannot read this WorldState, which is from a newer version of Velquor";

// Ties a run of equal elements in memory to its place in the stored record. The row's position in
// the table gives the place on file, the offset the place in memory, so the two orders can differ.
struct StoredField {
  int32_t version;  // first record version that stores the field
  size_t offset;    // byte offset in the in-memory record
  FieldKind kind;
  int count;  // elements (floats of a matrix, entries of an array)
};

// Multiplies the per-user rows of the table and is thereby part of the file format: another value
// would change the stored length of records of every version.
constexpr int kSlots = R::kUserSlots;

// Stored order. The version-1 block ends with the version itself; later
// groups follow in version order.
constexpr StoredField kStoredFields[] = {
    {1, R::word0, FieldKind::UInt32, 1},
    {1, R::word1, FieldKind::UInt32, 1},
    {1, R::ProjectTransformation, FieldKind::Float, 16},
    {1, R::AttachedProjectTransformation, FieldKind::Float, 16},
    {1, R::Cutplanes, FieldKind::Float, 40},
    {1, R::HeadTransform, FieldKind::Float, 16 * kSlots},
    {1, R::HandleTransformsFirst, FieldKind::Float, 16 * kSlots},
    {1, R::HandleTransformsSecond, FieldKind::Float, 16 * kSlots},
    // ShaderVariant to CountingPointUniqueID: 15 int32 in a row.
    {1, R::ShaderVariant, FieldKind::Int32, 15},
    {1, R::ROI, FieldKind::Float, 6},
    {1, R::RotationCount, FieldKind::Int32, 1},
    {1, R::RotationDirection, FieldKind::Float, 6},  // with RotationPoint
    {1, R::Version, FieldKind::Int32, 1},
    {2, R::MeshTransformation, FieldKind::Float, 16},
    {2, R::AttachedMeshTransformation, FieldKind::Float, 16},
    {3, R::UserColors, FieldKind::Int32, kSlots},
    {4, R::ShouldClearWhiteboard, FieldKind::Bool, 1},
    {4, R::AreMenusOpen, FieldKind::UInt32, 1},
    {5, R::SurfaceGlobalOpacity, FieldKind::Float, 1},
    {6, R::UserEmotions, FieldKind::SignedByte, kSlots},
    {7, R::ConfettiBuffer, FieldKind::Confetti, kSlots},
    {8, R::IsRoomOn, FieldKind::Bool, 1},
    {8, R::SkyboxID, FieldKind::Int32, 1},
    {9, R::NarrationState, FieldKind::SignedByte, 1},
    {9, R::InactiveUsers, FieldKind::Bool, kSlots},
    {10, R::MutedUsers, FieldKind::UInt32, 1},
    {10, R::PartyMode, FieldKind::Double, 1},
    {11, R::RoiLocked, FieldKind::Bool, 1},
    {11, R::NarrationMenuState, FieldKind::UInt16, 1},
    {11, R::NarrationMenuTransform, FieldKind::Float, 16},
    {12, R::NarrationViewerPosition, FieldKind::Float, 3},
    {12, R::NarrationViewerLookDirection, FieldKind::Float, 3},
    {13, R::RoomBrightness, FieldKind::Float, 1},
    {13, R::UseAutoBrightness, FieldKind::Bool, 1},
    {14, R::MVDTransformation, FieldKind::Float, 16},
    {14, R::MVDAxisIndex, FieldKind::Int32, 4},
    {15, R::AreLeftRadialMenusOpen, FieldKind::UInt32, 1},
    {15, R::AreRightRadialMenusOpen, FieldKind::UInt32, 1},
    {15, R::OverlapMasks, FieldKind::Bool, 1},
    {16, R::CutMeshes, FieldKind::Bool, 1},
    {16, R::MeshCutDistance, FieldKind::Float, 1},
    {17, R::TimepointID, FieldKind::UInt32, 1},
    {17, R::AttachedTimepointID, FieldKind::UInt32, 1},
    {17, R::IsMoviePlaying, FieldKind::Bool, 1},
    {17, R::IsAttachedMoviePlaying, FieldKind::Bool, 1},
    {17, R::FrameHz, FieldKind::SignedByte, 1},
    {17, R::AttachedFrameHz, FieldKind::SignedByte, 1},
    {18, R::MultiTrackingHash, FieldKind::Character, static_cast<int>(R::kMultiTrackingHashBytes)},
    {19, R::FurnitureSettingID, FieldKind::SignedByte, 1},
    {20, R::ChairCount, FieldKind::SignedByte, 1},
    {21, R::UserAvatarVersions, FieldKind::SignedByte, kSlots},
    {22, R::IsMirrorModeEnabled, FieldKind::Bool, 1},
    {23, R::UserAudioBufferMeans, FieldKind::Int32, kSlots},
    {24, R::RayCasterTransform, FieldKind::Float, 16},
    {24, R::IsRayCasterSaved, FieldKind::Bool, 1},
    {25, R::DroneCameraTransform, FieldKind::Float, 16},
    {26, R::MVDSource, FieldKind::SignedByte, 1},
    {27, R::LeftRadialMenuSelection, FieldKind::SignedByte, kSlots},
    {27, R::RightRadialMenuSelection, FieldKind::SignedByte, kSlots},
    {27, R::IsShowingMasks, FieldKind::Int32, 1},
    {27, R::SpinData, FieldKind::Bool, 1},
    {28, R::CutplaneAngleOffset, FieldKind::Float, kSlots},
    {28, R::HardwareType, FieldKind::SignedByte, kSlots},
    {29, R::MenuPanelVisibility, FieldKind::UInt32, 1},
    {30, R::IsPassthroughModeEnabled, FieldKind::Bool, 1},
};

// Version-1 fields are in every record; later ones from their version on.
bool IsStored(const StoredField& field, int32_t version) {
  // The first test makes a version of 0 or below count as version 1. With version 5,
  // SurfaceGlobalOpacity (5) is stored and UserEmotions (6) is not.
  return field.version <= 1 || field.version <= version;
}

void WriteField(Serialiser& s, const StoredField& field, const uint8_t* record) {
  WriteFieldElements(s, field.kind, field.count, record + field.offset);
}

void ReadField(Serialiser& s, const StoredField& field, uint8_t* record) {
  ReadFieldElements(s, field.kind, field.count, record + field.offset);
}

// The refusal has been logged where it was found; the caller's parse stops.
[[noreturn]] void ThrowRefused() { throw std::runtime_error(kNewerVersionMessage); }

}  // namespace

uint64_t StoredGlobalStateBytes(int32_t version) {
  uint64_t bytes = 0;
  for (const StoredField& field : kStoredFields) {
    // Adds stored bytes, not memory bytes: a Confetti entry counts 9 here though it takes 16 in
    // the record.
    if (IsStored(field, version)) bytes += FieldStoredBytes(field.kind) * field.count;
  }
  return bytes;
}

void WriteGlobalStateRecord(Serialiser& s, ConstGlobalStateBytes record) {
  // Taken from the record, not from kCurrentVersion, so a state read from an older file is written
  // back with that older set of fields.
  const int32_t version = LittleEndian::Load<int32_t>(record.data() + R::Version);
  for (const StoredField& field : kStoredFields) {
    if (IsStored(field, version)) WriteField(s, field, record.data());
  }
}

bool ReadGlobalStateRecord(Serialiser& s, GlobalStateBytes record) {
  // Starts at 1 because the real version is unknown until its own field has been read. That field
  // closes the version-1 block; a version-2 row placed ahead of it in the table would be skipped.
  int32_t version = 1;
  for (const StoredField& field : kStoredFields) {
    if (!IsStored(field, version)) continue;
    ReadField(s, field, record.data());
    if (field.offset != R::Version) continue;
    version = LittleEndian::Load<int32_t>(record.data() + R::Version);
    // The version-1 fields, the refused version included, are already in the caller's record here.
    // ReadWorldState can accept that because it reads into a local state.
    if (version > R::kCurrentVersion) {
      LOG_ERROR("%s", kNewerVersionMessage);
      return false;
    }
  }
  return true;
}

void WriteStateBuffer(Serialiser& s, const StateBuffer& buffer) {
  WriteUInt64(s, StateBuffer::kSectionCount);
  for (uint64_t offset : buffer.m_sectionOffsets) WriteUInt64(s, offset);
  NQ::FileHandle data = buffer.m_data;
  const uint64_t size = data.GetSize();
  data.Seek(0);
  WriteUInt64(s, size);
  if (size > 0) s.handle.Write(data.GetPointerConst(), size);
}

bool ReadStateBuffer(Serialiser& s, StateBuffer& buffer) {
  uint64_t count = 0;
  ReadUInt64(s, count);
  // Writers always store 32 sections; more come from a newer engine, none
  // from a damaged record.
  if (count == 0 || count > StateBuffer::kSectionCount) {
    LOG_ERROR("%s", kNewerVersionMessage);
    return false;
  }
  std::array<uint64_t, StateBuffer::kSectionCount> offsets{};
  for (uint64_t i = 0; i < count; ++i) ReadUInt64(s, offsets[i]);
  // A record with fewer sections repeats its last offset: a count of 3 with offsets 0, 12 and 30
  // puts 30 into slots 3 to 31. The count check above makes sure that offsets[count - 1] exists.
  for (uint64_t i = count; i < StateBuffer::kSectionCount; ++i) offsets[i] = offsets[count - 1];
  uint64_t size = 0;
  ReadUInt64(s, size);
  // Comes before the memory file is created, so that a damaged size is caught before it is used as
  // an allocation size.
  RequireRemaining(s, size);
  if (!StateBuffer::AreOffsetsValid(offsets, size)) {
    LOG_ERROR("%s", kNewerVersionMessage);
    return false;
  }
  // A stream of exactly the stored length, so that the buffer writes back
  // byte for byte.
  NQ::FileHandle data(new NQ::MemoryFileAppenable(size));
  if (size > 0) {
    data.Seek(0);
    if (!s.handle.Read(data.GetPointer(), size)) ThrowIOError("Read", 159);
  }
  // The target changes only here, after the checks and the read, so that its offsets and its
  // stream stay a matching pair.
  buffer.m_sectionOffsets = offsets;
  buffer.m_data = data;
  return true;
}

void WriteWorldState(Serialiser& s, const StateSync::WorldState& world) {
  const auto* bytes = static_cast<const uint8_t*>(world.GlobalBytes());
  if (!bytes) throw std::runtime_error("World state written before its first reset");
  const ConstGlobalStateBytes record(bytes, R::kSize);
  WriteGlobalStateRecord(s, record);
  WriteStateBuffer(s, world.GetStateBuffer());
  // The image is not in the field table, so its version gate stands here and again in
  // ReadWorldState. If the two differed, the reader would take following data for the image or
  // leave the image unread.
  if (LittleEndian::Load<int32_t>(bytes + R::Version) >= 31) {
    WriteString(s, world.GetSupplementalImageName());
    WriteNestedFile(s, world.GetSupplementalImage());
  }
}

void ReadWorldState(Serialiser& s, StateSync::WorldState& world) {
  StateSync::WorldState read;
  // Fields newer than the record's version are not touched by the reader and so end up with these
  // defaults.
  read.ResetToDefaults();
  const GlobalStateBytes record(static_cast<uint8_t*>(read.MutableGlobalBytes()), R::kSize);
  if (!ReadGlobalStateRecord(s, record)) ThrowRefused();
  if (!ReadStateBuffer(s, read.GetStateBuffer())) ThrowRefused();
  // The application reads the sections every frame, mostly where a throw
  // is not expected: a state from a file or a peer is taken whole or not.
  if (const int section = read.GetStateBuffer().FindUnreadableSection(); section >= 0) {
    throw std::runtime_error("IO Error. Failed on Read of world-state section " + std::to_string(section));
  }
  if (read.GetField<int32_t>(R::Version) >= 31) {
    std::string name;
    ReadString(s, name);
    read.SetSupplementalImageName(name);
    ReadNestedFile(s, read.GetSupplementalImage());
  }
  world = std::move(read);
}

}  // namespace NQSerialisation
