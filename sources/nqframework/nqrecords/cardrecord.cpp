#include "nqframework/nqrecords/cardrecord.h"

#include "nqframework/nqrecords/recordarchive.h"

namespace NQSerialisation {

namespace {

// The part every card stores, up to and including m_hasPose.
template <class Archive, RecordOf<CardRecord> C>
void TransferFirstPart(Archive& archive, C& card) {
  archive(card.m_user_position, card.m_user_rotation, card.m_scene_position,
          card.m_scene_rotation, card.m_scene_scale, card.m_title, card.m_description,
          card.m_projectName, card.m_shaderSettings, card.m_imageFilename, card.m_imageDataFull,
          card.m_imageDataThumbnail, card.m_currentFrame, card.m_hasPose);
}

// The second block after m_has_2. Whether it is there is decided
// differently on each side, so writing and reading keep their own flow.
template <class Archive, RecordOf<CardRecord> C>
void TransferSecondBlock(Archive& archive, C& card) {
  archive(card.m_position_2, card.m_rotation_2, card.m_scale_2, card.m_shaderSettings_2,
          card.m_projectName_2);
}

}  // namespace

void WriteCardRecord(Serialiser& s, const CardRecord& card) {
  WriteArchive archive(s);
  TransferFirstPart(archive, card);
  archive(card.m_has_2);
  if (card.m_hasPose || card.m_has_2) TransferSecondBlock(archive, card);
}

void ReadCardRecord(Serialiser& s, CardRecord& card) {
  ReadArchive archive(s);
  TransferFirstPart(archive, card);
  if (RemainingBytes(s) == 0) return;
  archive(card.m_has_2);
  if (!card.m_has_2) return;
  TransferSecondBlock(archive, card);
}

void Serialise(const NQ::FileHandle& handle, const CardRecord& card) {
  SerialiseWith(handle, card, WriteCardRecord);
}

void Deserialise(const NQ::FileHandle& handle, CardRecord& card) {
  DeserialiseWith(handle, card, ReadCardRecord);
}

}  // namespace NQSerialisation
