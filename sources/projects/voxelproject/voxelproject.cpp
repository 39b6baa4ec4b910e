#include "projects/voxelproject/voxelproject.h"

#include <stdexcept>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "foundation/molecules/manager/pdbmanager.h"
#include "menustates/channelcontrols.h"
#include "menustates/menustatemachine.h"
#include "misc/finiteposition.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/octreedriver/octreeview.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "misc/frametime.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectestimates.h"
#include "projects/crosshair.h"
#include "projects/dvidgrabber.h"
#include "screensaver.h"
#include "virtualdisplay/tablet.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "projects/raycaster.h"
#include "projects/roimanager.h"
#include "projects/usercoordinateframetransformation.h"
#include "projects/voxelproject/shaderpresetkeys.h"
#include "projectsettings.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
#include "vrselector/vrselector.h"

namespace {

bool IsCapturingKeyFrames(const Core& core) {
  const KeyFrameManager* const keyFrames = core.GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

bool IsNarrationPlayerPlaying(const Core& core) {
  const NarrationPlayer* const narration = core.GetNarrationPlayer();
  return narration != nullptr && narration->GetState() == NarrationPlayer::Playing;
}

// Renders whose colouring follows the channel count: one channel is drawn
// in its colour, several are mixed as RGB.
constexpr int kChannelMixedRenders[] = {0, 1, 3};
constexpr int kCutPlaneSlots = OctreeDriver::kMaxCutPlanes;
// The built-in palette of a project that stores none: the grey ramp.
constexpr int kOpeningPalette = 0;

bool IsFoveationOn(const VRSelector* selector) {
  const std::string mode = ConfigManager::GetStringVariable("foveatedRendering");
  if (mode == "Auto") return selector != nullptr && selector->ShouldUseVirtualDisplay();
  return mode == "On";
}

BoundingBox CentredBox(const glm::vec3& size) { return BoundingBox{-size * 0.5f, size * 0.5f}; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

class VoxelProject::PlaybackHost : public TimePointPlayback::Host {
 public:
  explicit PlaybackHost(VoxelProject& project) : m_project(project) {}
  int GetFrameCount() const override { return m_project.GetFrameCount(); }
  int GetMissingBlockCount() const override { return m_project.m_octree.GetCountOfMissingBlock(); }
  void StreamFrame(int frame) override { m_project.m_octree.SetFrame(frame); }
  void ShareTimepoint(int frame) override {
    if (MultiplayerClient* client = Client()) {
      if (m_project.GetIsAttached()) {
        client->UpdateAttachedTimepointID(static_cast<uint32_t>(frame));
      } else {
        client->UpdateTimepointID(static_cast<uint32_t>(frame));
      }
    }
  }
  void SharePlaying(bool playing) override {
    if (MultiplayerClient* client = Client()) {
      if (m_project.GetIsAttached()) {
        client->UpdateIsAttachedMoviePlaying(playing);
      } else {
        client->UpdateIsMoviePlaying(playing);
      }
    }
  }
  void ShareFrameHz(int index) override {
    if (MultiplayerClient* client = Client()) {
      if (m_project.GetIsAttached()) {
        client->UpdateAttachedFrameHz(static_cast<uint8_t>(index));
      } else {
        client->UpdateFrameHz(static_cast<uint8_t>(index));
      }
    }
  }

 private:
  MultiplayerClient* Client() const {
    return m_project.m_pCore != nullptr ? m_project.m_pCore->GetMultiplayerClient() : nullptr;
  }
  VoxelProject& m_project;
};

VoxelProject::VoxelProject(Core* core, bool isAttached)
    : BaseProject(core, isAttached),
      m_playbackHost(std::make_unique<PlaybackHost>(*this)),
      m_playback(*m_playbackHost),
      m_crosshair(std::make_shared<Crosshair>(*this, core != nullptr ? core->GetGeometryRenderer() : nullptr)),
      m_progress(core != nullptr ? core->GetProgressSink() : nullptr) {
  if (core == nullptr) return;
  SetROIManager(std::make_unique<ROIManager>(this, core, isAttached));
  // Proofreading regions divide the box they were set up in: outside a
  // session a new box takes them away (a running session keeps its own).
  GetROIManager()->SetBoxChangeListener([this] {
    CountingPointManager* counting = GetCountingPointManager();
    if (counting == nullptr || counting->GetState() != 0) return;
    GetCountProofreader()->Reset();
    counting->SetAreMenusDirty({true, true});
  });
  // The casts measure in the project the tools work on.
  SetRayCaster(std::make_unique<RayCaster>(core, [core] { return core->GetCurrentProject(); }, m_progress));
}

VoxelProject::~VoxelProject() {
  LockGeometry();
  // Painting still waiting to be written is kept, before the driver goes.
  if (ROIManager* roi = GetROIManager()) roi->SavePendingMaskBlocks();
  // So is a proofreading still running, to be resumed at the next opening.
  if (CountingPointManager* counting = GetCountingPointManager()) counting->KeepProofreadingOnClose();
  // Extraction jobs still running end early; their results have no project.
  if (MeshManager* meshes = GetMeshManager()) {
    meshes->SetStopFlags(true, true);
    meshes->SetMeshSetView(nullptr);
  }
  CloseAutoCountProgress();
  // A histogram menu may still be open; it must not draw with these schemes.
  Histogram::ForgetRenderSchemes(m_renderSchemes.get());
  MultiplayerClient* client = m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr;
  // The room forgets what this project shared, unless a narration is
  // restoring a recorded world (that world's items stand for the project the
  // restore opens next) or the room's items are another project's.
  const NarrationPlayer* narration = m_pCore != nullptr ? m_pCore->GetNarrationPlayer() : nullptr;
  if (client != nullptr && !m_keepsRoomItemsOnClose && (narration == nullptr || !narration->GetIsRestoringState())) {
    ClearSharedItems(*client);
    ClearMultivariateViews();
  }
  RemoveMultivariatePlotsFromScene();
  delete m_pTransformation;
  m_pTransformation = nullptr;
  TellMenusOfClosing();
}

// Tools hidden for this project may show again, and the tablet goes back to
// the histogram of the project that stays current (none after the last).
void VoxelProject::TellMenusOfClosing() {
  if (m_pCore == nullptr) return;
  if (MenuStateMachine* menus = m_pCore->GetMenuStateMachine()) menus->SetAreHiddenToolsDirty(true);
  if (NQ::EventManager* events = m_pCore->GetEventManager()) {
    NQ::BasicEvents::GUIAction histogram;
    histogram.action = "histogramTab";
    events->Publish(histogram, Tablet::kEventCategory);
  }
}

// Every item the project put into the room goes back to its empty value,
// so that neither this user nor the others keep showing the closed
// project's points, tracks, decorations, measurements, labels or casts.
void VoxelProject::ClearSharedItems(MultiplayerClient& client) const {
  if (GetIsAttached()) {
    client.UpdateAttachedProjectTransform(glm::mat4(0.0f));
  } else {
    client.UpdateProjectTransform(glm::mat4(0.0f));
  }
  std::vector<glm::vec4> noPlanes(kCutPlaneSlots, glm::vec4(0.0f));
  client.UpdateCutplanes(noPlanes);
  if (m_meshSet != nullptr) {
    for (const std::shared_ptr<SurfaceMesh>& mesh : m_meshSet->GetMeshes())
      client.UpdateMeshTransforms(mesh->GetName(), glm::mat4(1.0f));
  }
  client.UpdateCountingPoints({});
  client.UpdateCountingPointColorMap({});
  client.UpdateMultiTrackingSeries({});
  client.UpdateMultiTrackingHash("");
  client.UpdateArrowDecorations({});
  client.UpdateBoxDecorations({});
  client.UpdateAngleMeasurements({});
  client.UpdateLengthMeasurements({});
  client.UpdateLabels({});
  client.UpdateSurfaceTagOpacities({});
  client.UpdateRayCasterTransform(glm::mat4(1.0f));
  client.UpdateIsRayCasterSaved(false);
  client.UpdateMVDSource(0);
}

// The plots let go of the points of the closed project's data (their
// frames leave the scene in RemoveMultivariatePlotsFromScene).
void VoxelProject::ClearMultivariateViews() {
  for (const auto& [source, plot] : m_multivariateData) plot->Clear();
}

void VoxelProject::Init() {
  // The octree driver of an opened file draws with these renderers and
  // schemes: made again, they would go from under it.
  if (m_dvr != nullptr) return;
  delete m_pTransformation;
  m_pTransformation = new UserCoordinateFrameTransformation();
  m_dvr = std::make_shared<DenseVoxelRenderer>();
  m_dataSliceRenderer = std::make_shared<DataSliceRenderer>();
  if (HasCurrentGLContext()) {
    m_dvr->InitShaders(DenseVoxelRenderer::kGridColumns, DenseVoxelRenderer::kGridRows);
    m_dataSliceRenderer->LoadShaders();
  }
  m_renderSchemes = std::make_unique<RenderSchemes>();
  m_playback.ResetClock();
  m_pTransformation->SetBoundingBox(BoundingBox{glm::vec3(-1.0f), glm::vec3(1.0f)});
  m_dvr->SetFoveated(IsFoveationOn(m_pCore != nullptr ? m_pCore->GetVRSelector() : nullptr));
  MakeMultivariateDataMap();
}

void VoxelProject::InjectSkeleton(const ProjectIO::DBAccessor& database) {
  SWCManager* skeleton = GetSWCManager();
  if (skeleton == nullptr) return;
  skeleton->SetTransform(m_project.GetSWCTransform());
  skeleton->InjectDB(database);
  if (skeleton->GetProofreadingMode()) skeleton->ReadJSON(this);
}

void VoxelProject::InjectStructures(const ProjectIO::DBAccessor& database) {
  PDBManager* structures = GetPDBManager();
  if (structures == nullptr) return;
  structures->SetTransform(m_project.GetSWCTransform());
  structures->InjectDB(database);
}

void VoxelProject::InjectAnnotations() {
  if (m_project.Valid()) InjectAnnotations(m_project.GetDBAccessor());
}

void VoxelProject::InjectAnnotations(const ProjectIO::DBAccessor& database) {
  if (CountingPointManager* counting = GetCountingPointManager()) counting->InjectDB(database);
  if (MeasuringToolManager* measuring = GetMeasuringToolManager()) measuring->InjectDB(database);
  if (PointTraceManager* traces = GetPointTraceManager()) traces->InjectDB(database);
  if (OnionTrackingManager* onion = GetOnionTrackingManager()) onion->InjectDB(database);
  if (LabelManager* labels = GetLabelManager()) labels->InjectDB(database);
  if (DecoratorToolManager* decorations = GetDecoratorToolManager()) decorations->InjectDB(database);
  if (DrawingManager* drawings = GetDrawingManager()) drawings->InjectDB(database);
}

void VoxelProject::ReinjectDB() {
  if (!m_project.Valid()) return;
  InjectSkeleton(m_project.GetDBAccessor());
  InjectStructures(m_project.GetDBAccessor());
  MakeMeshSet(false);
  LoadStoredMeshes(false);
}

void VoxelProject::MatchRendersToChannels() {
  const bool mixed = GetChannelCount() > 1;
  for (int index : kChannelMixedRenders) {
    RenderSchemes::Render* render = m_renderSchemes->GetRender(index);
    if (render != nullptr) render->EnableOption("COLORRGB", mixed, false);
  }
}

void VoxelProject::OpenProjectFile(const char* path, bool asAttached, bool resetAndShare) {
  // A project the library holds remotely tells the host, which fetches it.
  VolumeLibrary* library = m_pCore != nullptr ? m_pCore->GetVolumeLibrary() : nullptr;
  VolumeLibrary::LibraryEntry entry = library != nullptr ? library->GetEntryFromPath(path) : VolumeLibrary::LibraryEntry();
  if (library != nullptr && !entry.local) library->TriggerRemoteProjectOpenedCallback(entry.name);
  // Opened into a local handle first: a file that fails leaves the project
  // without one, and nothing is written before the file is known good.
  ProjectIO::Project opened = ProjectSettings::OpenProject(boost::filesystem::path(path));
  m_projectFilePath = path;
  m_project = opened;
  ApplyChannels();
  m_voxelUnit = m_project.GetVoxelUnit();
  SetProjectName(m_project.GetProjectName());
  m_stackSize = m_project.GetProjectDimensions();
  InitOctree();
  m_blockSelector = std::make_unique<BlockSelector>(this, m_project);
  if (DVIDGrabber* grabber = GetDVIDGrabber())
    grabber->Init(std::make_shared<ProjectIO::DBAccessor>(m_project.GetDBAccessor()));
  if (m_project.GetBlockHash().empty()) ProjectIO::CreateBlockHash(m_project);
  m_renderSchemes->LoadShaderSettings(m_project, 0);
  ApplySourceDefaults();
  // Without a palette the volume's colours would be read from no texture.
  if (m_renderSchemes->GetCurrentPaletteID().empty()) m_renderSchemes->SetCurrentPalette(kOpeningPalette);
  MatchRendersToChannels();
  MultiplayerClient* client = m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr;
  LoadMultivariateData(m_project.GetDBAccessor());
  m_dvr->SetVoxelSize(m_project.GetVoxelSize());
  m_pTransformation->SetBoundingBox(CentredBox(m_stackSize));
  if (resetAndShare) {
    ResetPositionInRoom();
    SetIsTransformationDirty(true);
  }
  SetColorBlindMode();
  // The mask colour texture is GL's; a host without a display draws nothing.
  if (HasCurrentGLContext()) LoadMaskColorMap(1);
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  if (ROIManager* roi = GetROIManager()) roi->InjectDB(database);
  InjectAnnotations(database);
  if (CountProofreader* proofreader = GetCountProofreader()) proofreader->InjectDB(database);
  m_autoTracker = std::make_unique<AutoTracker>(m_pCore, this);
  m_autoTracker->LoadBoxesFromDB(std::make_shared<ProjectIO::DBAccessor>(database));
  if (MeshManager* meshes = GetMeshManager()) meshes->InjectDB(database, m_project.GetPathToMeshes(), m_project.IsSigned());
  InjectSkeleton(database);
  InjectStructures(database);
  if (MeshReviewPointManager* review = GetMeshReviewPointManager()) review->InjectDB(database);
  if (CutPlaneManager* cutPlanes = GetCutPlaneManager()) cutPlanes->LoadColorListFromDB(database);
  // The key frames belong to the main project alone.
  KeyFrameManager* keyFrames = m_pCore != nullptr ? m_pCore->GetKeyFrameManager() : nullptr;
  if (keyFrames != nullptr && !asAttached) keyFrames->InjectDB(database);
  // Opened during a video: it renders as the capture mode asks.
  if (keyFrames != nullptr && keyFrames->GetIsCapturing() && ConfigManager::GetBoolVariable("useHighDataQuality")) {
    m_octree.SetForceHighRes(true);
    keyFrames->SaveStrideAndFoveation(this);
    m_dvr->SetFoveated(false);
  }
  MakeMeshSet(asAttached);
  LoadStoredMeshes(true);
  for (const glm::vec4& plane : database.GetVec4ListOrDefault("cutPlaneList", {})) {
    m_octree.SetCutPlaneObject(plane, resetAndShare);
    MirrorCutPlane(plane);
    m_octree.NextCutplane();
  }
  m_octree.PreviousCutplane();
  m_playback.RestoreFrameHzIndex(
      database.GetExperimentInt(ShaderPresetKeys::PlaybackHz(m_shaderPreset), m_playback.GetFrameHzIndex()));
  // Stored colours override the opening ones; colour-blind mode overrides both.
  LoadSavedColorMatrix(true);
  if (resetAndShare) {
    ShareProjectSettings();
    if (client != nullptr) {
      if (asAttached) {
        client->UpdateAttachedProjectTransform(m_pTransformation->GetTransform());
      } else {
        client->UpdateProjectTransform(m_pTransformation->GetTransform());
      }
    }
  }
  // Both read the root block on the worker pool: opening never waits for it.
  ProjectIO::EstimateTotalGrayLevels(m_project);
  ProjectIO::EstimateHistogram(m_project);
  m_citation = m_project.GetCitation();
  m_currentExperiment = database.ReadCurrentExperiment();
  const StateSync::WorldState* world = m_pCore != nullptr ? m_pCore->GetWorldState() : nullptr;
  m_pTransformation->SetMirrorMode(world != nullptr && world->GetIsMirrorModeEnabled());
  // The library shows what the file says of itself (an entry without a
  // name, for a file the library does not hold, is not stored).
  if (library != nullptr) {
    entry.creationDate = m_project.GetProjectCreationTime();
    entry.dataType = GetDataTypeAsString(m_project.GetDataType());
    library->PutEntry(entry, "", true);
  }
  // In a room the bar would stand for this user only.
  if (client == nullptr || client->GetState() != MultiplayerClient::Connected) ShowScaleBar();
}

// Every existing channel starts shown: the shown state is not stored.
void VoxelProject::ApplyChannels() {
  const int channels = GetChannelCount();
  const std::array<ChannelColors::Id, kMaxChannels> ids = ChannelColors::OpeningIds(channels);
  for (int i = 0; i < kMaxChannels; ++i) {
    m_channels.SetEnabled(i, i < channels);
    ApplyColorId(i, ids[static_cast<size_t>(i)]);
  }
}

// The root box is the volume's extent in project units about its centre,
// the same box the transformation places in the room.
void VoxelProject::InitOctree() {
  const BoundingBox bounds = CentredBox(m_stackSize);
  IVideoMemoryQuery* memory = m_pCore != nullptr ? m_pCore->GetVideoMemoryQuery() : nullptr;
  if (!m_octree.Init(m_project, OctreeBox{bounds.minimum, bounds.maximum}, memory)) {
    m_project = ProjectIO::Project();
    throw std::runtime_error(m_octree.GetError());
  }
  m_octree.SetRenderer(m_dvr.get());
  m_octree.SetRayCastTarget(GetRayCaster());
  m_octree.SetMaskStrokeSender([this](const StateRecords::MaskStroke& stroke) {
    if (MultiplayerClient* client = m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr)
      client->UpdateRoiMask(stroke);
  });
  // The mask file is written in the background by the ROI manager.
  m_octree.SetMaskBlockAppender([this](int frame, int64_t node) {
    ROIManager* roi = GetROIManager();
    return roi != nullptr && roi->AppendMaskBlock(frame, node);
  });
  m_octree.SetMaskBlockSaver([this](int frame, int64_t node, const Raster& voxels) {
    ROIManager* roi = GetROIManager();
    return roi != nullptr && roi->SaveMaskBlock(frame, node, voxels);
  });
  m_octree.SetRenderSchemes(m_renderSchemes.get());
  ConnectStatistics();
}

int VoxelProject::GetChannelCount() const { return m_project.Valid() ? static_cast<int>(m_project.GetChannelCount()) : 0; }

int VoxelProject::GetFrameCount() const { return m_project.Valid() ? m_project.GetFrameCount() : 0; }

void VoxelProject::Update(float seconds) {
  if (m_pCore == nullptr || m_pTransformation == nullptr) {
    Log(2, "A project without a Core, or before its Init, has no frame to update.");
    return;
  }
  const float dt = FrameSeconds(seconds);
  BaseProject::Update(dt);
  UpdateScaleCorrection();
  const bool capturing = IsCapturingKeyFrames(*m_pCore);
  // A video of a narration runs the movie by its own frames, not by wall time.
  m_playback.AdvanceClock(dt, capturing && IsNarrationPlayerPlaying(*m_pCore),
                          ConfigManager::GetIntVariable("captureFrameRate"));
  StepMaskStatistics();
  FeedTablet();
  UpdateCurrentPlot();
  m_octree.SetUseFakeHeadPosition(capturing);
  const ScreenSaver* const screenSaver = m_pCore->GetScreenSaver();
  m_octree.SetUseHeadClipping(!capturing && (screenSaver == nullptr || !screenSaver->GetIsScreenSaverOn()));
  m_playback.Step();
  const StateSync::WorldState* world = m_pCore->GetWorldState();
  if (world != nullptr && world->GetIsRemoteState()) ReceiveSharedProjectSettings();
  UpdateStreaming();
  m_playback.FinishLoad();
  EnableCutPlaneOption();
  ApplySharedPlayback();
  SyncWristMenu();
  ShowAutoCountProgress();
  m_crosshair->Update();
  UpdateMeshSet(dt);
  if (m_blockSelector != nullptr) m_blockSelector->Update(dt);
  if (m_autoTracker != nullptr && m_grFront != nullptr) m_autoTracker->Update(*m_grFront);
  // The project's own tasks finish on the render thread, one per frame.
  if (m_taskManager != nullptr) m_taskManager->UpdateOne();
}

BoundingBox VoxelProject::GetTrackingBounds() const {
  return m_pTransformation != nullptr ? m_pTransformation->GetBoundingBox() : BoundingBox{};
}

void VoxelProject::StopPlaybackForTracking() {
  if (IsPlaying()) SetPlayState(false, true);
}

bool VoxelProject::HasStreamedView() const {
  const OctreeStreamingStats& stats = m_octree.GetStats();
  return !IsBusy() && stats.missingBlocks == 0 && stats.requestsInFlight == 0;
}

glm::vec3 VoxelProject::IsotropicScaleCorrection(const glm::vec3& voxelSize) {
  if (!IsVoxelSize(voxelSize)) return glm::vec3(1.0f);
  const glm::vec3 inverse = 1.0f / voxelSize;
  const float k = 1.0f / (glm::dot(inverse, inverse) * 0.33333334f);
  return glm::sqrt(k / (voxelSize * voxelSize));
}

void VoxelProject::UpdateScaleCorrection() {
  const bool isotropic = ConfigManager::GetBoolVariable("forceIsotropicity") && m_project.Valid();
  m_pTransformation->SetScaleCorrection(isotropic ? IsotropicScaleCorrection(m_project.GetVoxelSize())
                                                  : glm::vec3(1.0f));
}

void VoxelProject::UpdateStreaming() {
  if (!m_octree.IsInitialised() || m_pCore == nullptr || m_pCore->GetVRWorldTransform() == nullptr ||
      m_pCore->GetCamera() == nullptr) {
    return;
  }
  const glm::mat4 model = m_pTransformation->GetCorrectedTransform();
  m_octree.SetPlacement(
      VolumePlacement{model, glm::inverse(model), m_octree.GetRootBox(), m_pTransformation->GetScale()});
  MultiplayerClient* client = m_pCore->GetMultiplayerClient();
  m_octree.SetMultiplayerActive(client != nullptr && client->GetState() == MultiplayerClient::Connected);
  OctreeViewInput view = BuildOctreeView(*m_pCore->GetCamera(), *m_pCore->GetVRWorldTransform(), m_octree);
  view.modelToWorld = model;
  m_octree.Update(view);
}

void VoxelProject::SyncWristMenu() {
  MenuStateMachine* menus = m_pCore != nullptr ? m_pCore->GetMenuStateMachine() : nullptr;
  if (menus == nullptr || GetIsAttached()) return;
  const int channels = GetChannelCount();
  const bool attached = m_pCore->HasAttachedProject();
  if (channels == m_wristChannelCount && attached == m_wristAttached) return;
  m_wristChannelCount = channels;
  m_wristAttached = attached;
  menus->ReloadWristMenu(channels, attached);
}

void VoxelProject::RefreshWristMenu() const {
  MenuStateMachine* menus = m_pCore != nullptr ? m_pCore->GetMenuStateMachine() : nullptr;
  if (ChannelControls* controls = menus != nullptr ? menus->GetWristMenu() : nullptr) controls->Refresh();
}

void VoxelProject::EnableCutPlaneOption() {
  RenderSchemes::Render* render = m_renderSchemes != nullptr ? m_renderSchemes->GetCurrentRender() : nullptr;
  if (render == nullptr || render->IsOptionEnabled("CUT_PLANE") || m_octree.GetCutPlaneCount() == 0) return;
  render->EnableOption("CUT_PLANE", true, false);
  MultiplayerClient* client = m_pCore->GetMultiplayerClient();
  if (client == nullptr) return;
  if (GetIsAttached()) {
    client->UpdateAttachedShaderVariant(render->GetActiveVariant());
  } else {
    client->UpdateShaderVariant(render->GetActiveVariant());
  }
}

bool VoxelProject::IsRoomShared() const {
  const MultiplayerClient* client = m_pCore->GetMultiplayerClient();
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

void VoxelProject::ApplySharedPlayback() {
  const StateSync::WorldState* world = m_pCore->GetWorldState();
  if (world == nullptr) return;
  using Record = StateSync::GlobalStateRecord;
  const bool attached = GetIsAttached();
  const bool playing = world->GetField<uint8_t>(attached ? Record::IsAttachedMoviePlaying : Record::IsMoviePlaying) != 0;
  const int rate = world->GetField<uint8_t>(attached ? Record::AttachedFrameHz : Record::FrameHz);
  const auto timepoint =
      static_cast<int>(world->GetField<uint32_t>(attached ? Record::AttachedTimepointID : Record::TimepointID));
  m_playback.ApplySharedState(IsRoomShared(), playing, rate, timepoint);
}

void VoxelProject::OnNonUIRender(int depthTexture, bool multisampled, NQ::Camera* camera) {
  if (m_dataSliceRenderer != nullptr) m_dataSliceRenderer->Draw(*camera, m_renderSchemes.get());
  m_grFront->Draw(*camera, m_pTransformation->GetCorrectedTransform());
  if (DVIDGrabber* grabber = GetDVIDGrabber()) grabber->Draw(*camera, m_pTransformation);
  if (DrawingManager* drawings = GetDrawingManager()) drawings->Draw(*camera);
  // Before the volume: its rays stop at the opaque meshes' depth.
  if (m_meshSet != nullptr) m_meshSet->Render(*camera);
  if (!m_octree.IsInitialised()) return;
  const NQ::VRWorldTransform* world = m_pCore->GetVRWorldTransform();
  m_octree.SetHeadPositions(camera->GetPosition(), world->GetWorldHeadPosition());
  m_octree.SetPixelsPerRadian(camera->GetPixelsPerRadian());
  m_octree.Draw(static_cast<unsigned>(depthTexture), multisampled, camera);
  m_octree.OnDrawFinish();
}

void VoxelProject::SetIsCurrent(bool current) {
  m_isCurrent = current;
  ShowScaleBar();
}

void VoxelProject::ShowScaleBar() {
  MeasuringToolManager* measuring = GetMeasuringToolManager();
  ObjectScene* scene = m_pCore != nullptr ? m_pCore->GetObjectScene() : nullptr;
  if (measuring == nullptr || scene == nullptr) return;
  const std::shared_ptr<InteractiveObject> bar = measuring->GetScaleBar();
  // Taken out first: the scene would list it twice.
  scene->RemoveObject(bar, "Default");
  if (!m_isCurrent || !ConfigManager::GetBoolVariable("scaleBar") || m_pTransformation == nullptr) return;
  measuring->InitScaleBar();
  scene->AddObject(bar, "Default");
}

void VoxelProject::SwitchScaleBar(bool show) {
  MeasuringToolManager* measuring = GetMeasuringToolManager();
  ObjectScene* scene = m_pCore != nullptr ? m_pCore->GetObjectScene() : nullptr;
  if (measuring == nullptr || scene == nullptr) return;
  const std::shared_ptr<InteractiveObject> bar = measuring->GetScaleBar();
  scene->RemoveObject(bar, "Default");
  if (!show) return;
  measuring->PlaceScaleBar();
  scene->AddObject(bar, "Default");
}

void VoxelProject::ToggleIsCurrent() {
  const VRSelector* selector = m_pCore != nullptr ? m_pCore->GetVRSelector() : nullptr;
  if (selector != nullptr && selector->ShouldUseVirtualDisplay()) return;
  // A dilation held through the switch would keep growing unseen.
  DilateMasks(false);
  if (m_pCore == nullptr || !m_pCore->HasAttachedProject()) {
    m_isCurrent = true;
    FadeBoundingBox();
    return;
  }
  m_isCurrent = !m_isCurrent;
  if (m_isCurrent) {
    FadeBoundingBox();
  } else {
    StopFadingBoundingBox();
  }
}

std::string VoxelProject::CitationPanelText(const std::string& citation) {
  return ReplaceAll(ReplaceAll("<b>Citation</b><n>" + citation, "\n", "<n>"), "\r", "");
}
