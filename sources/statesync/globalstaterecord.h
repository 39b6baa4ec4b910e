#pragma once
// The fixed part of the shared world state: one packed record of 8210 bytes,
// little-endian, no padding (fields sit at odd offsets). It lives as raw bytes
// in the world state's global stream; state processors and readers reach a
// field at its byte offset below, never through a cast struct. The multiplayer
// server sends these bytes as they are, so every offset, unused bytes
// included, is part of the protocol. Per-user arrays have 32 entries indexed
// by user slot; matrices are 16 floats column by column.
//
// The file form of the record (worldstaterecord.h) stores the same fields in
// another order, gated by `Version`.
#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/mat4x4.hpp>

namespace StateSync {

struct GlobalStateRecord {
  static constexpr size_t kSize = 8210;
  // The version that writers stamp; a stored record claiming more is refused.
  static constexpr int32_t kCurrentVersion = 31;
  static constexpr int kUserSlots = 32;
  static constexpr size_t kMat4Bytes = 64;

  static constexpr size_t word0 = 0;
  static constexpr size_t ProjectTransformation = 4;
  static constexpr size_t AttachedProjectTransformation = 68;
  static constexpr size_t word1 = 132;
  static constexpr size_t Cutplanes = 136;  // 10 vec4
  static constexpr size_t HeadTransform = 296;
  static constexpr size_t HandleTransformsFirst = 2344;
  static constexpr size_t HandleTransformsSecond = 4392;
  static constexpr size_t ShaderVariant = 6440;
  static constexpr size_t ShaderRenderID = 6444;
  static constexpr size_t ColorMatrix = 6448;  // 4 int32
  static constexpr size_t ColorPalette = 6464;
  static constexpr size_t AttachedShaderVariant = 6468;
  static constexpr size_t AttachedShaderRenderID = 6472;
  static constexpr size_t AttachedColorMatrix = 6476;
  static constexpr size_t AttachedColorPalette = 6492;
  static constexpr size_t CountingPointUniqueID = 6496;
  static constexpr size_t ROI = 6500;  // two vec3
  static constexpr size_t RotationCount = 6524;
  static constexpr size_t RotationDirection = 6528;
  static constexpr size_t RotationPoint = 6540;
  static constexpr size_t Version = 6552;
  static constexpr size_t MeshTransformation = 6556;
  static constexpr size_t AttachedMeshTransformation = 6620;
  static constexpr size_t UserColors = 6684;
  static constexpr size_t ShouldClearWhiteboard = 6812;
  static constexpr size_t AreMenusOpen = 6813;
  static constexpr size_t SurfaceGlobalOpacity = 6817;
  static constexpr size_t UserEmotions = 6821;
  static constexpr size_t ConfettiBuffer = 6853;  // 32 x (double, bool, 7 unused)
  static constexpr size_t kConfettiEntryBytes = 16;
  static constexpr size_t IsRoomOn = 7365;
  static constexpr size_t SkyboxID = 7366;
  static constexpr size_t NarrationState = 7370;
  static constexpr size_t InactiveUsers = 7371;
  static constexpr size_t MutedUsers = 7403;
  static constexpr size_t PartyMode = 7407;
  static constexpr size_t RoiLocked = 7415;
  static constexpr size_t NarrationMenuState = 7416;
  static constexpr size_t NarrationMenuTransform = 7418;
  static constexpr size_t NarrationViewerPosition = 7482;
  static constexpr size_t NarrationViewerLookDirection = 7494;
  static constexpr size_t RoomBrightness = 7506;
  static constexpr size_t UseAutoBrightness = 7510;
  static constexpr size_t MVDSource = 7511;
  static constexpr size_t MVDTransformation = 7512;
  static constexpr size_t MVDAxisIndex = 7576;
  static constexpr size_t AreLeftRadialMenusOpen = 7592;
  static constexpr size_t AreRightRadialMenusOpen = 7596;
  static constexpr size_t OverlapMasks = 7600;
  static constexpr size_t IsShowingMasks = 7601;
  static constexpr size_t CutplaneAngleOffset = 7605;
  static constexpr size_t CutMeshes = 7733;
  static constexpr size_t MeshCutDistance = 7734;
  static constexpr size_t TimepointID = 7738;
  static constexpr size_t AttachedTimepointID = 7742;
  static constexpr size_t IsMoviePlaying = 7746;
  static constexpr size_t IsAttachedMoviePlaying = 7747;
  static constexpr size_t FrameHz = 7748;
  static constexpr size_t AttachedFrameHz = 7749;
  static constexpr size_t MultiTrackingHash = 7750;  // 64 characters and a zero
  static constexpr size_t kMultiTrackingHashBytes = 65;
  static constexpr size_t FurnitureSettingID = 7815;
  static constexpr size_t ChairCount = 7816;
  static constexpr size_t UserAvatarVersions = 7817;
  static constexpr size_t IsMirrorModeEnabled = 7849;
  static constexpr size_t UserAudioBufferMeans = 7850;
  static constexpr size_t RayCasterTransform = 7978;
  static constexpr size_t IsRayCasterSaved = 8042;
  static constexpr size_t DroneCameraTransform = 8043;
  static constexpr size_t LeftRadialMenuSelection = 8107;
  static constexpr size_t RightRadialMenuSelection = 8139;
  static constexpr size_t SpinData = 8171;
  static constexpr size_t HardwareType = 8172;
  static constexpr size_t UseHighestTagOpacity = 8204;  // shared, never stored in files
  static constexpr size_t MenuPanelVisibility = 8205;
  static constexpr size_t IsPassthroughModeEnabled = 8209;

  // The record that a reset world state holds.
  static std::array<uint8_t, kSize> Defaults();
  // Both project transformations there: no project placed yet.
  static glm::mat4 DefaultProjectTransformation();
};

}  // namespace StateSync
