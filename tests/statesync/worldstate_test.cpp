/*
 * Checks what ResetToDefaults writes into a WorldState, what two worlds share after a copy, and
 * how fields behave before a reset. The global record is addressed by byte offset, and the caller
 * names the type at each access, so the offset and type in a check must match what is stored
 * there. The user audio stream is compared as whole bytes against a freshly serialised silent
 * record.
 */
#include "statesync/worldstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"

using StateSync::GlobalStateRecord;
using StateSync::WorldState;

namespace {

TEST(WorldStateTest, ResetGivesTheDefaultRecord) {
  WorldState world;
  // Set before the reset so that the last check proves the reset clears the flag.
  world.SetIsRemoteState(true);
  world.ResetToDefaults();
  using R = GlobalStateRecord;
  EXPECT_EQ(world.GetGlobalStream().GetSize(), R::kSize);
  EXPECT_EQ(world.GetField<int32_t>(R::ShaderVariant), -1);
  EXPECT_EQ(world.GetField<glm::ivec4>(R::AttachedColorMatrix), glm::ivec4(-1));
  EXPECT_EQ(world.GetField<int32_t>(R::CountingPointUniqueID), 0);
  EXPECT_EQ(world.GetField<int32_t>(R::Version), 31);
  EXPECT_EQ(world.GetField<uint8_t>(R::IsRoomOn), 1);
  EXPECT_EQ(world.GetField<int32_t>(R::SkyboxID), -1);
  EXPECT_EQ(world.GetField<float>(R::RoomBrightness), 1.0f);
  EXPECT_EQ(world.GetField<int32_t>(R::IsShowingMasks), 60);
  EXPECT_EQ(world.GetField<uint32_t>(R::UserColors), 0xFFDDDDDDu);
  // The default colour fills the first four bytes; the next four stay zero.
  EXPECT_EQ(world.GetField<int32_t>(R::UserColors + 4), 0);
  for (int slot = 0; slot < 32; ++slot) {
    // Slots are one byte apart here, while the head matrices are 64 bytes apart: sixteen floats of
    // four bytes.
    EXPECT_EQ(world.GetField<int8_t>(R::HardwareType + slot), 6);
    EXPECT_EQ(world.GetField<glm::mat4>(R::HeadTransform + 64 * slot), glm::mat4(0.0f));
  }
  EXPECT_EQ(world.GetField<glm::mat4>(R::DroneCameraTransform), glm::mat4(1.0f));
  glm::mat4 project(1.0f);
  project[3][3] = 1.2f;
  EXPECT_EQ(world.GetField<glm::mat4>(R::ProjectTransformation), project);
  EXPECT_EQ(world.GetUserAudioStream().GetSize(), 87044u);
  EXPECT_EQ(world.GetSupplementalImage().GetSize(), 0u);
  EXPECT_FALSE(world.GetIsRemoteState());
}

// Every reset's audio stream is a silent record of its own, the bytes the
// record serialises to: what was written into one world's stream reaches no
// later reset.
TEST(WorldStateTest, EachResetGetsSilentUserAudioOfItsOwn) {
  NQ::FileHandle expected(new NQ::MemoryFileAppenable(), "");
  const auto silence = std::make_unique<NQSerialisation::UserAudioBuffers>();
  NQSerialisation::SerialiseUserAudioBuffers(expected, *silence);
  const std::string silent(expected.GetPointerConst(), expected.GetSize());
  auto bytesOf = [](const NQ::FileHandle& stream) { return std::string(stream.GetPointerConst(), stream.GetSize()); };

  WorldState first;
  first.ResetToDefaults();
  ASSERT_EQ(bytesOf(first.GetUserAudioStream()), silent);
  NQ::FileHandle written = first.GetUserAudioStream();
  // Four bytes at 100 lie well inside the 87044, so the write changes content and not size.
  written.Seek(100);
  ASSERT_TRUE(written.Write("loud", 4));
  WorldState second;
  second.ResetToDefaults();
  EXPECT_EQ(bytesOf(second.GetUserAudioStream()), silent);
  // The world that was written to must come back silent as well.
  first.ResetToDefaults();
  EXPECT_EQ(bytesOf(first.GetUserAudioStream()), silent);
}

TEST(WorldStateTest, CopiesShareStreamsButNotStateBuffers) {
  WorldState original;
  original.ResetToDefaults();
  original.SetIsRemoteState(true);
  WorldState copy(original);
  WorldState assigned;
  assigned.CopyFrom(original);
  original.SetField(GlobalStateRecord::SkyboxID, int32_t{7});
  original.GetStateBuffer().SetString(StateBuffer::OpenedProject, "p");
  // Both copies were made before the two changes: the field shows through the shared stream, the
  // project name does not. Starting from "x" proves that ReadSection really replaced the string
  // with an empty one.
  for (const WorldState* other : {&copy, &assigned}) {
    EXPECT_EQ(other->GetField<int32_t>(GlobalStateRecord::SkyboxID), 7);
    EXPECT_TRUE(other->GetIsRemoteState());
    std::string opened = "x";
    other->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    EXPECT_EQ(opened, "");
  }
}

TEST(WorldStateTest, FieldsOfAnUnresetWorldStateReadZeroAndIgnoreWrites) {
  WorldState world;
  world.SetField(GlobalStateRecord::SkyboxID, int32_t{3});
  EXPECT_EQ(world.GetField<int32_t>(GlobalStateRecord::SkyboxID), 0);
  // A four-byte read starting two bytes before the end would run two bytes past it.
  EXPECT_EQ(world.GetField<int32_t>(GlobalStateRecord::kSize - 2), 0) << "past the record";
}

}  // namespace
