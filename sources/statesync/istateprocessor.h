#pragma once
// A state item is one typed change of the shared world state: a uint32 type
// id followed by the item's payload, with no length field (the type tells the
// payload's extent, so items are simply concatenated in packets and
// narration records). One processor per type reads the payload from the
// stream's position and applies it to a world state.
//
// Processors are stateless and live in the StateProcessorRegister for the
// whole process. Threads: a processor touches only the world state it is
// given, so calls for one world state come from one thread at a time.
#include <cstdint>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace StateSync {
class WorldState;
}

class IStateProcessor {
 public:
  // The type ids of the state items.
  enum Types : uint32_t {
    ProjectTransformation = 201,
    AttachedProjectTransformation = 202,
    Cutplanes = 203,
    HeadTransform = 204,
    HandleTransforms = 205,
    ShaderVariant = 206,
    AttachedShaderVariant = 207,
    ShaderRenderID = 208,
    AttachedShaderRenderID = 209,
    ColorMatrix = 210,
    AttachedColorMatrix = 211,
    ColorPalette = 212,
    AttachedColorPalette = 213,
    CountingPointUniqueID = 214,
    ROI = 215,
    MeshTransformation = 216,
    AttachedMeshTransformation = 217,
    UserColors = 218,
    ShouldClearWhiteboard = 219,
    AreMenusOpen = 220,
    SurfaceGlobalOpacity = 221,
    UserEmotions = 222,
    ConfettiBuffer = 223,
    IsRoomOn = 224,
    SkyboxID = 225,
    NarrationState = 226,
    InactiveUsers = 227,
    MutedUsers = 228,
    PartyMode = 229,
    RoiLocked = 230,
    NarrationMenuState = 231,
    NarrationMenuTransform = 232,
    NarrationViewerPosition = 233,
    NarrationViewerLookDirection = 234,
    RoomBrightness = 235,
    UseAutoBrightness = 236,
    MVDTransformation = 237,
    MVDAxisIndex = 238,
    AreLeftRadialMenusOpen = 239,
    AreRightRadialMenusOpen = 240,
    OverlapMasks = 241,
    CutMeshes = 242,
    MeshCutDistance = 243,
    TimepointID = 244,
    AttachedTimepointID = 245,
    IsMoviePlaying = 246,
    IsAttachedMoviePlaying = 247,
    FrameHz = 248,
    AttachedFrameHz = 249,
    MultiTrackingHash = 250,
    FurnitureSettingID = 251,
    ChairCount = 252,
    UserAvatarVersions = 253,
    UserAudioBufferMeans = 254,
    RayCasterTransform = 255,
    IsRayCasterSaved = 256,
    DroneCameraTransform = 257,
    MVDSource = 258,
    IsShowingMasks = 259,
    RightRadialMenuSelection = 260,
    LeftRadialMenuSelection = 261,
    IsMirrorModeEnabled = 262,
    SpinData = 263,
    CutplaneAngleOffset = 264,
    HardwareType = 265,
    UseHighestTagOpacity = 266,
    MenuPanelVisibility = 267,
    IsPassthroughModeEnabled = 268,
    UserAudioBuffer = 400,
    OpenedProject = 500,
    AttachedProject = 501,
    ShaderUniforms = 502,
    AttachedShaderUniforms = 503,
    ToolNames = 504,
    UserGeometry = 505,
    CountingPoints = 506,
    CountingPointColorMap = 507,
    ArrowDecorations = 508,
    BoxDecorations = 509,
    UserNames = 510,
    UserAffiliations = 511,
    WhiteboardStrokes = 512,
    AngleMeasurements = 513,
    LengthMeasurements = 514,
    SurfaceTagOpacities = 515,
    MaskStrokes = 516,
    TransferFunctionColors = 517,
    TransferFunctionOpacity = 518,
    IndependentMeshTransforms = 519,
    PaletteRaster = 520,
    AttachedPaletteRaster = 521,
    PaletteHash = 522,
    AttachedPaletteHash = 523,
    MultiTrackingSeries = 524,
    UserAvatarURLs = 525,
    DrawingPoints = 526,
    Labels = 527,
    SelectedMesh = 528,
    MaskIdTexelPairs = 529,
    LeaderLabels = 530,
    // A joining client's access code; it changes no world state.
    RoomAccessCode = 531,
    SupplementalImage = 700,
  };

  virtual ~IStateProcessor() = default;
  // Reads the payload at the stream's position and applies it. A payload cut
  // short throws the serialisation error; fields already written stay.
  virtual void UpdateState(StateSync::WorldState* worldState, NQ::FileHandle stream) = 0;
  // True for items the whole room shares, false for per-user items.
  virtual bool IsGlobalState() const = 0;
  // True for items whose payload begins with the u32 slot of the user they
  // belong to.
  virtual bool StartsWithSlot() const { return false; }
};

class IStateProcessorGlobal : public IStateProcessor {
 public:
  bool IsGlobalState() const override { return true; }
};

class IStateProcessorUser : public IStateProcessor {
 public:
  bool IsGlobalState() const override { return false; }
};
