// The defaults and constants as the build packs them into data.nq: every
// setting the engine reads by name has a default of the type it is read
// with, so a fresh configuration reads silently and is never rewritten by a
// read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "configsettings/savedorder.h"
#include "configsettings/variableconfigurations.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/userfolders.h"

using testing::IsEmpty;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

using Type = VariableConfigurations::Type;

struct SettingsOfType {
  Type type;
  std::vector<const char*> names;
};

// Every setting the engine reads by name, by the type it is read with. The
// last int and the last string are the project container's own.
const SettingsOfType kSettings[] = {
    {VariableConfigurations::Bool,
     {"advanceFrameOnRelease", "autoCountUseLowRes", "autoCountVROff", "cameraToolAnaglyph",
      "cameraToolSkipConfirmation", "checkForUpdatesAtStart", "dontAskToUpdate", "httpDebugTrace",
      "reportUsageAtStart", "uploadVoiceLogAtStart", "childWindow", "colorMeshesByLabel", "componentColoring",
      "cutMesh", "cutplaneMaskInteraction", "cutSWC", "cylinderPreviewSWC", "demoMode",
      "dilateCurrentMask", "distanceFade", "dvrStressTest", "enablePDBInteraction",
      "enableSubtitles", "eraseCurrentMask", "eraseEntireOnionSeries", "forceIsotropicity", "FXAA",
      "highResCameraCapture", "interpolateVoxels", "isPrimaryWristHand", "lockRadiusL",
      "lockRadiusR", "loopControl", "maskBlank", "mcConnectedComponents", "mcSegmentation",
      "mcSimpl", "mcSingleMask", "measureLineSegments", "measureWithinCutplanes",
      "meshTexLuminanceOn", "MSAA", "overwriteExistingMaskOnly", "pdbChainColoring",
      "placeFramesWithControllerTransform", "positiveMask", "primaryFreeFly",
      "primaryRadialMenuTouchpadMode", "primarySwipeToRotate", "primaryTeleport",
      "rayCastOnLaunch", "renderMeshBackFaces", "renderScaleBar", "RenderToolsForScreenshot",
      "scaleBar", "scaleBarRightEdge", "secondaryFreeFly", "secondaryRadialMenuTouchpadMode",
      "secondarySwipeToRotate", "secondaryTeleport", "shinySurfaces", "showAllPlanes",
      "showAllProofPoints", "showBoundingBox", "showButtonLabels", "showCitation", "showLabels",
      "showLastCountResult", "showOnionSeriesNumbers", "showOnionTrails", "showPatchL",
      "showPatchR", "showPresentationsInMainMenu", "showProofRegionOvelap", "showSubBoundBoxs",
      "showThresholdedMasks", "SingleScript", "snapToAxis", "splitEyeDisplay", "swcCutL",
      "swcCutR", "toggleFixedLocation", "useAutoRoomBrightness", "useColorBlindMode",
      "useHighDataQuality", "useHighestMeshTagOpacity", "useMSAA", "useProjectGridView",
      "useSlabClippingL", "useSlabClippingR", "useSpatialAudio", "watertight"}},
    {VariableConfigurations::Int,
     {"assistedTracingCh.L", "assistedTracingCh.R", "autoCountChn", "avatarColorARGB",
      "avatarEmotion", "avatarGlbVersion", "cameraHorizontalRes", "captureFrameRate",
      "captureResolution", "dilateDirLock", "greenScreenColorARGB",
      "imagingPlaneFor2DSegmentation", "localUDP", "maxLevel", "ROIBrushType",
      "shollRadiusInterval", "skyboxID", "sliceDistL", "sliceDistR", "sliceSizeL", "sliceSizeR",
      "stereoResolution", "teleprompterFontSize", "videoCaptureResolution",
      "voxel_render_target_size", "projectCompressionLevel",
      "gpuMemoryBudgetMB", "maxUploadMBPerUpdate", "streamingLoaderSlots",
      "multiplayerServerUDPPort", "multiplayerServerTCPBasePort", "multiplayerClientTCPFirstPort",
      "multiplayerClientTCPLastPort", "multiplayerMaxTCPMessageBytes", "multiplayerServerSlotsPerAddress", "httpMaxReplyMiB",
      "httpRequestDeadlineSeconds", "httpMinimumKiBPerSecond", "remoteMaxMessageBytes",
      "dicomStoragePort", "dicomTimeoutSeconds", "bossDBTimeoutSeconds", "bossDBRetries",
      "bossDBRetryPauseSeconds", "bossDBDeadlineSeconds", "bossDBMinimumKiBPerSecond", "meshBlockWaitSeconds", "remoteRecordTimeoutSeconds"}},
    {VariableConfigurations::Float,
     {"autoCountKernel", "AutoTrackerLambdaTTA", "blockStop", "cameraSmoothing",
      "captureBitRateMbps", "completeFrameTimeout", "controllerSmoothing", "cutplaneAngleOffset",
      "globalAudioGain",
      "headClippingRadius", "mcDepth", "mcSmoothness", "menuBrightness", "mirrorSize",
      "patchSizeL", "patchSizeR", "radiusMultiplier", "roomBrightness", "scrollSpeed",
      "skyboxBrightness", "slabWidthL", "slabWidthR", "slicePatchSizeL", "slicePatchSizeR",
      "surfaceCutOffset", "vqFindCellSize", "timelineZoomL", "timelineZoomR"}},
    {VariableConfigurations::Vec2, {"podiumOffset"}},
    {VariableConfigurations::Vec3, {"lastDronePosition", "teleprompterPosition"}},
    {VariableConfigurations::String,
     {"activeSupplementalDirectory", "aeTitle", "avatarAffiliation", "avatarGlbURL", "avatarName",
      "defaultAudioInput", "defaultAudioOutput", "dicomServerJsonStr", "exhibitModeKeywords",
      "foveatedRendering", "swcTypes", "voltageDataFolder", "videoCaptureMode", "multiplayerDiscoveryAddress",
      "multiplayerVoiceKey", "trustedProjectKeys", "backendBaseUrl", "httpCaFile", "installationId",
      "nd2LibraryPath", "olympusLibraryPath", "slideBookLibraryPath", "bossDBBaseUrl", "bossDBToken",
      "serverAppBaseUrl", "usageBaseUrl", "structureArchiveBaseUrl"}},
};

// Reads `name` through the manager's getter of `type`; the value itself is
// not the point, only whether the read had to fall back.
void ReadThroughManager(const char* name, Type type) {
  switch (type) {
    case VariableConfigurations::Bool:
      ConfigManager::GetBoolVariable(name);
      return;
    case VariableConfigurations::Int:
      ConfigManager::GetIntVariable(name);
      return;
    case VariableConfigurations::Float:
      ConfigManager::GetFloatVariable(name);
      return;
    case VariableConfigurations::Vec2:
      ConfigManager::GetVec2Variable(name);
      return;
    case VariableConfigurations::Vec3:
      ConfigManager::GetVec3Variable(name);
      return;
    case VariableConfigurations::String:
      ConfigManager::GetStringVariable(name);
      return;
    default:
      ADD_FAILURE() << "the manager has no getter for " << VariableConfigurations::TypeTag(type);
  }
}

// How many elements of a settings document carry `name`, whatever their tag.
long ElementsNamed(const std::vector<std::string>& tagsAndNames, const std::string& name) {
  return std::count_if(tagsAndNames.begin(), tagsAndNames.end(), [&](const std::string& entry) {
    return entry.substr(entry.find(':') + 1) == name;
  });
}

// A fresh user folder, no settings loaded, and the packed archive mounted
// as start-up mounts it, so resources come from data.nq.
class PackedDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    const NQ::FileHandle file = NQ::FileSystem::OpenFile(
        VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    ASSERT_TRUE(file.Valid());
    auto archive =
        std::make_shared<NQ::ZipReader>(file, ConfigManager::GetDataArchivePassword().c_str());
    ASSERT_TRUE(archive->IsValid());
    archive_ = std::make_unique<testing_support::ScopedMount>(archive);
  }

  // A resource's text as the archive holds it.
  static std::string PackedText(const char* name) {
    const NQ::FileHandle file = NQ::FileSystem::OpenFile(name);
    EXPECT_TRUE(file.Valid()) << name;
    EXPECT_NE(file.GetPointerConst(), nullptr) << name << " is read from the archive";
    return file.Valid() ? ReadFileToString(file) : std::string();
  }

  std::string ConfigText() const {
    std::ifstream file((folders_.LocalAppData() / ConfigManager::kConfigFile).string());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  testing_support::RestoredMounts mounts_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  MessageBoxRecorder boxes_;
};

// Each name once: a second element would make a reset of one setting (the
// first element) and of all settings (the last) disagree.
TEST_F(PackedDefaultsTest, HoldEverySettingOnceUnderTheTypeItIsReadWith) {
  const std::string text = PackedText(ConfigManager::kDefaultsFile);
  VariableConfigurations defaults;
  defaults.LoadFromText(text);
  const std::vector<std::string> elements = SavedOrder(text);
  for (const SettingsOfType& settings : kSettings) {
    for (const char* name : settings.names) {
      EXPECT_TRUE(defaults.Contains(name, settings.type))
          << VariableConfigurations::TypeTag(settings.type) << " " << name;
      EXPECT_EQ(ElementsNamed(elements, name), 1) << name;
    }
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << "every value text reads cleanly";
}

TEST_F(PackedDefaultsTest, AFreshConfigurationReadsEverySettingWithoutAWarning) {
  ConfigManager::LoadConfig();
  EXPECT_TRUE(boxes_.Boxes().empty());
  const std::string written = ConfigText();
  ASSERT_FALSE(written.empty());
  LogCapture log;
  for (const SettingsOfType& settings : kSettings) {
    for (const char* name : settings.names) ReadThroughManager(name, settings.type);
  }
  EXPECT_THAT(log.Calls(), IsEmpty());
  EXPECT_EQ(ConfigText(), written) << "a read rewrote " << ConfigManager::kConfigFile;
}

// The packed constants replace the built-in keys when they load, so they
// must be the same keys: another archive password or crash-log key would
// lock the engine out of its own archive and logs.
TEST_F(PackedDefaultsTest, TheConstantsLoadAndKeepTheBuiltInKeys) {
  const std::string password = ConfigManager::GetDataArchivePassword();
  const std::string crashLogKey = ConfigManager::GetCrashLogKey();
  VariableConfigurations packed;
  packed.LoadFromText(PackedText(ConfigManager::kConstantsFile));
  ConfigManager::LoadConfig();
  for (const char* name : {ConfigManager::kDataArchivePasswordName, ConfigManager::kCrashLogKeyName}) {
    ASSERT_TRUE(packed.Contains(name, VariableConfigurations::String)) << name;
    EXPECT_EQ(ConfigManager::GetConstants().GetString(name), packed.GetString(name)) << name;
  }
  EXPECT_EQ(ConfigManager::GetDataArchivePassword(), password);
  EXPECT_EQ(ConfigManager::GetCrashLogKey(), crashLogKey);
  // The voice command log's key: 13 printable characters.
  const std::string voiceKey = ConfigManager::GetConstants().GetString("voiceLogKey");
  ASSERT_EQ(voiceKey.size(), 13u);
  for (char c : voiceKey) EXPECT_TRUE(c > ' ' && c < 127) << voiceKey;
  // Nothing is sent at start unless a setting says so.
  EXPECT_FALSE(ConfigManager::GetBoolVariable("uploadVoiceLogAtStart"));
}

}  // namespace
