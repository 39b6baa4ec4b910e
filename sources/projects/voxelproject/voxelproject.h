#pragma once
// VoxelProject: an opened volume project, the one concrete kind of
// BaseProject. It owns the project file handle, the octree driver that
// streams and draws the file's blocks, the project's render schemes, dense
// voxel renderer and data slice renderer, and the time points with their
// playback (TimePointPlayback).
//
// Life: construct (with the Core, or without one as a plain data holder),
// Init (the objects every project needs: GL context current), then
// OpenProjectFile, then the caller makes it current, gives it to the Core
// and loads its first time point. From then on the frame loop calls Update
// once per frame and OnNonUIRender once per eye. With a main and an
// attached project open, exactly one is current (the one the user works
// on) and the attached one may be bound to the main one so that both move
// together; Core's project slots read these flags.
//
// Ownership: everything above is the project's; the transformation made by
// Init is deleted by the destructor. Hosts receive plain pointers valid for
// the project's life. With a Core it makes its ROI manager and ray caster,
// which see it as a RoiProject and a RayCastProject.
//
// Without a current GL context (a host without a display) Init leaves the
// renderers' programs unloaded: the project opens and keeps its time points
// but must not be drawn.
//
// Its look (render, variant, slider values, channel colours, palette,
// transfer function, cut planes) is shared with the other users of a room
// through a LookSender, by default the Core's multiplayer client, and
// taken back from the Core's world state when the room changed it
// (voxelprojectlook.cpp). The same look is stored in the project database
// under numbered shader presets 0 to 9. Channel colours and the mask colour
// map: voxelprojectcolors.cpp.
//
// Thread: render thread. The file's blocks load on the project's loader
// threads; the values derived at open (block hashes, the histogram
// estimate) are computed on the engine's worker pool.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/raster.h"
#include "multiplayer/looksender.h"
#include "projectfileio/project.h"
#include "projects/baseproject.h"
#include "projects/raycastproject.h"
#include "projects/roiproject.h"
#include "projects/voxelproject/channelcolors.h"
#include "projects/voxelproject/timepointplayback.h"

class AutoTracker;
class Crosshair;
class BlockSelector;
class DataSliceRenderer;
class DenseVoxelRenderer;
class IAutoCounter;
class IProgressSink;
class MeshSet;
class MultiplayerClient;
class RenderSchemes;
class Tablet;
class TaskManager;
namespace MVD {
class DataSet;
enum class DataSource : int32_t;
class MultiplayerPlotSync;
class Visualization;
struct VisualizationPoint;
}  // namespace MVD
namespace StateSync {
class WorldState;
}

class VoxelProject : public BaseProject, public RoiProject, public RayCastProject, public TrackedProject {
 public:
  // Channel colours by palette entry (the named colours of the channels;
  // the values are ChannelColors::Id's, the stored and shared form).
  enum Colors {
    kRed = 0,
    kOrange = 1,
    kYellow = 2,
    kGreen = 3,
    kLightBlue = 4,
    kBlue = 5,
    kViolet = 6,
    kWhite = 7,
    kGrey = 8,
    kBlack = 9
  };
  static constexpr int kMaxChannels = 4;
  // Which sliders the volume menus edit: the common ones, or one channel's.
  enum ChannelControlState { kAllChannels = 0, kChannel1, kChannel2, kChannel3, kChannel4 };
  static constexpr int kShaderPresetCount = 10;

  explicit VoxelProject(Core* core = nullptr, bool isAttached = false);
  ~VoxelProject() override;

  Type GetType() const override { return kVoxelProject; }
  // Builds the transformation, renderers, render schemes and the '0' key
  // binding; a second call keeps what the first built. Render thread, GL
  // context current.
  virtual void Init();
  // Opens the project file at `path` (UTF-8) and builds what depends on
  // it: the octree driver, the render settings (the grey palette when the
  // project stores none), the channels, the bounds and placement.
  // `asAttached` for the project opened beside the main one;
  // `resetAndShare` places it in the room anew and tells the room; without
  // it the project keeps the placement it has (a new one: the identity,
  // one room unit per voxel).
  // Needs Init. Throws std::runtime_error (logged) when the file cannot be
  // opened (missing, damaged, refused, unfinished conversion) or its octree
  // cannot be held; the project is then left with no file and nothing of
  // the file has been written.
  virtual void OpenProjectFile(const char* path, bool asAttached, bool resetAndShare = true);
  // Reads the skeleton again from the opened file's database, with the
  // skeleton transform stored in the file, attaches the mesh manager to the
  // database again and reloads the stored meshes into a new mesh set.
  void ReinjectDB() override;
  // The annotation managers (counting points, point traces, onion series,
  // measurements, labels, decorations, drawings) take the opened file's
  // stored annotations again, dropping what they hold in memory only (a
  // narration's, a room's). Nothing without an opened file.
  void InjectAnnotations();

  // Once per frame; a project made without a Core, or not yet Init, moves
  // nothing on (logged).
  void Update(float dt) override;
  void OnNonUIRender(int depthTexture, bool multisampled, NQ::Camera* camera) override;
  std::string GetProjectUnit() const override { return m_voxelUnit; }

  // Shared look and shader presets (voxelprojectlook.cpp).
  // Sends the look to the room, unless a narration plays.
  void ShareProjectSettings() override;
  // Applies the look the Core's world state holds for this project (the
  // main or the attached one); items holding "nothing" (-1, empty) and
  // items that fail their checks change nothing.
  void ReceiveSharedProjectSettings();
  int GetShaderPreset() const { return m_shaderPreset; }
  // Whether preset 0 to 9 is stored; false for any other number.
  bool HasShaderPreset(int preset) const;
  // Switches to preset 0 to 9 (others are refused with a warning): its
  // stored look is loaded and shared; a preset never stored keeps the
  // current look under the new number.
  void SetShaderPreset(int preset);
  // Stores the current look (render settings, channel colours, playback
  // rate) as the current preset. A project listed in the library without a
  // thumbnail gets the next drawn frame as one, unless a capture is under
  // way.
  void SaveShaderSettings();
  // The look, the cut planes and their colours, and the annotation plot's
  // axes while the room shows that plot, in one atomic write of the
  // project's metadata. False (logged) when the project has no metadata or
  // the write fails (a full disk): then nothing of it is stored and the
  // settings saved before stay.
  bool SaveSettings();
  // The annotation plot's axes under "mvdAxisIndex"; nothing without the
  // plot.
  void SaveAnnotationMVDAxisIndex();
  // Colours 0 to 9 of the cut-plane manager under "cutPlanesColorList".
  void SaveCutPlanesColorList();
  // Where the look goes; null (the default) for the Core's multiplayer
  // client. Not owned; it must outlive the project or be reset.
  void SetLookSender(LookSender* sender) { m_lookSender = sender; }

  // Channels and colours (voxelprojectcolors.cpp). Channels are 0 to 3;
  // others are refused with a warning (getters answer the defaults).
  static std::string GetColorNameStr(Colors color);
  static Colors GetColorTypeFromStr(const std::string& name);
  glm::vec3 GetColorForChannel(int channel) const;
  Colors GetColorIdForChannel(int channel) const;
  // The stored matrix: a hidden channel keeps its column here; the
  // renderer gets the column zeroed.
  glm::mat4 GetColorMatrix() const { return m_channels.GetStoredMatrix(); }
  // Sets a channel's palette entry (0 to 9) and tells the room; ignored
  // while a narration plays.
  void SetColorIdForChannel(int channel, Colors color);
  // With the setting "useColorBlindMode" on: violet and yellow, then light
  // blue and blue, for projects of two channels or more.
  void SetColorBlindMode();
  // Shows or hides channel 0 to 3; any channel re-sends the matrix to the
  // renderer.
  void ToggleColorChannelSwitch(unsigned channel);
  bool GetIsChannelEnabled(int channel) const;
  // Loads mask colour map `mapNumber` (storing the default one first when
  // the project has none) into the ROI manager's colour table and, when a
  // GL context is current, the renderer's mask colour texture.
  void LoadMaskColorMap(int mapNumber = 1);
  // The colour of a mask id in the ROI manager's table, red in the low
  // byte; 0 before a map is loaded.
  uint32_t GetMaskColorByID(uint16_t id) const;
  ChannelControlState GetChannelControlState() const { return m_channelControlState; }
  void SetChannelControlState(ChannelControlState state) { m_channelControlState = state; }
  // Set while the user drags render sliders: the room's slider values wait.
  void SetIsAdjustingUniforms(bool adjusting) { m_isAdjustingUniforms = adjusting; }
  bool GetIsAdjustingUniforms() const { return m_isAdjustingUniforms; }

  // Closing then leaves the room's items alone: the room shows another
  // project, whose items they are (a project open before joining).
  void KeepRoomItemsOnClose() { m_keepsRoomItemsOnClose = true; }

  bool GetIsCurrent() const { return m_isCurrent; }
  // Leaving or becoming current takes the scale bar out or puts it in.
  void SetIsCurrent(bool current);
  // The measurements' scale bar stands in the object scene "Default",
  // placed afresh at the project's corner, while the setting "scaleBar" is
  // on and this project is current; otherwise it is taken out.
  void ShowScaleBar();
  // The user switched the bar (the settings menu, a voice command): on, it
  // comes into the scene in front of the user; off, it leaves the scene.
  void SwitchScaleBar(bool show);
  bool GetIsBound() const { return m_isBound; }
  void SetIsBound(bool bound) { m_isBound = bound; }
  // The '0' key: with an attached project, the other one becomes current
  // (the core's flags of the other project are the host's); alone, the
  // main project stays current and shows its box.
  void ToggleIsCurrent();

  OctreeDriver* GetOctree() override { return &m_octree; }
  // The blocks picked for inference; null before OpenProjectFile.
  BlockSelector* GetBlockSelector() const { return m_blockSelector.get(); }
  RenderSchemes* GetRenderSchemes() const override { return m_renderSchemes.get(); }
  // A handle sharing the opened file (invalid before OpenProjectFile).
  ProjectIO::Project GetProjectFile() const override { return m_project; }
  std::string GetPathToProjectFile() const { return m_projectFilePath.string(); }
  std::weak_ptr<DenseVoxelRenderer> GetDVR() const override { return m_dvr; }
  std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const { return m_dataSliceRenderer; }
  // The hosts' marker, drawn every frame while visible.
  std::shared_ptr<Crosshair> GetCrosshair() const { return m_crosshair; }
  std::string GetCitation() const { return m_citation; }
  const std::string& GetCurrentExperiment() const { return m_currentExperiment; }
  // Volume size in voxels and time-point count, as opened.
  glm::vec3 GetStackSize() const override { return m_stackSize; }
  int GetChannelCount() const;
  // The renders that mix channels draw them as colours exactly when the
  // project has more than one: render settings saved for another channel
  // count (a card of the project before it was converted again) are put
  // right by it.
  void MatchRendersToChannels();

  // Time points and playback (see TimePointPlayback).
  int GetCurrentFrameId() const { return m_playback.GetCurrentFrameId(); }
  int GetFrameCount() const;
  void LoadFrame(int frame, bool tellPeers = true) { m_playback.LoadFrame(frame, tellPeers); }
  void LoadFirstFrame() { m_playback.LoadFirstFrame(); }
  void LoadNextFrame() { m_playback.LoadNextFrame(); }
  void LoadPreviousFrame() { m_playback.LoadPreviousFrame(); }
  void SetPlayState(bool play, bool tellPeers = true) { m_playback.SetPlayState(play, tellPeers); }
  bool IsPlaying() const { return m_playback.IsPlaying(); }
  bool GetPlayState() const { return m_playback.IsPlaying(); }
  bool ToggleLoop() { return m_playback.ToggleLoop(); }
  bool IsLooping() const { return m_playback.IsLooping(); }
  bool IsMovieStalling() const { return m_playback.IsMovieStalling(); }
  bool IsBusy() const { return m_playback.IsBusy(); }
  // The shown time point is complete and the last update left no block
  // its view needs missing or on its way.
  bool HasStreamedView() const;
  int GetFrameHzIndex() const { return m_playback.GetFrameHzIndex(); }
  int GetFrameHzIndexEnd() const { return m_playback.GetFrameHzIndexEnd(); }
  float GetFrameHzValue() const { return m_playback.GetFrameHzValue(); }
  void SetFrameHzIndex(int index, bool tellPeers = true) { m_playback.SetFrameHzIndex(index, tellPeers); }
  void ResetFrameHz() { m_playback.ResetFrameHz(); }
  int GetKeyFrameTimeMs() const { return m_playback.GetKeyFrameTimeMs(); }
  int GetAltFrameId() const { return m_playback.GetAltFrameId(); }
  void SetAltFrameId(int id) { m_playback.SetAltFrameId(id); }
  bool AreMovieControlsDirty() const { return m_playback.AreMovieControlsDirty(); }
  void SetAreMovieControlsDirty(bool dirty) { m_playback.SetAreMovieControlsDirty(dirty); }
  float GetStartTime() const { return 0.0f; }
  float GetEndTime() const { return 0.0f; }
  float GetCurrentFrameTime() const { return 0.0f; }

  // Does nothing: test projects are made by the test fixtures.
  void CreateTestProject() {}

  // The per-axis factor that makes voxels of `voxelSize` look cubic while
  // keeping the mean of the inverse squared sizes (setting
  // "forceIsotropicity"). No correction for a size that is not a voxel size
  // (an axis of 0, below 0 or not finite, as a damaged project may store).
  static glm::vec3 IsotropicScaleCorrection(const glm::vec3& voxelSize);
  // The citation panel's text: a bold heading, then the citation with its
  // line breaks as the text engine's "<n>".
  static std::string CitationPanelText(const std::string& citation);

  // Mask analysis and derived data (voxelprojectanalysis.cpp). The driver
  // runs the passes these requests raise during a later drawing and calls
  // back UpdateMaskMVD, CreateStackForMaskMVD and CreateMeshByIntensity
  // from its results; a volume count also marks the ROI menus dirty.
  // Makes `id` the active mask id; with `countVolume` the volume of every
  // mask id is counted first (and the statistics table refilled). The id
  // is the ROI manager's.
  void SetMaskID(uint16_t id, bool countVolume);
  uint16_t GetActiveMaskID() const;
  void CreateHistogram() override;
  // Asks the driver for the colocalisation of two channels; nothing for a
  // project of one channel.
  void CalculateColoc();
  // A new histogram, only while Core's tablet is shown on its histogram
  // tab (nothing without a tablet).
  void UpdateHistogram();
  void AutoWindow();
  void AutoThreshold();
  void CastRays() override;
  // A cast run at once (voxelprojectraycast.cpp): the driver updates and
  // draws at its coarsest levels until the intensity-versus-distance pass
  // has delivered to the ray caster, or `timeoutSeconds` have passed
  // (then the request is withdrawn). Answers whether it delivered. Render
  // thread, GL context current.
  bool CastRaysNow(double timeoutSeconds) override;
  // While the room shows the mask statistics: queues a statistics row for
  // every mask id with a volume. While it shows the plot by annotated
  // masks: that plot is made again, coloured by the masks there are now.
  void CreateStackForMaskMVD();
  // Writes the statistics row of `id` from its display histogram, also into
  // the statistics plot's table (made again after the last queued id).
  void UpdateMaskMVD(uint16_t id, const std::vector<glm::vec4>& histogram);
  // One scatterplot per multivariate data source (annotations, mask
  // statistics, mask annotations), each sharing its placement and axes
  // through the Core's multiplayer client; empty without a client or a
  // world state. Made by Init.
  using MultivariateDataMap = std::map<MVD::DataSource, std::shared_ptr<MVD::Visualization>>;
  const MultivariateDataMap& GetMultivariateDataMap() const { return m_multivariateData; }
  // The data source the room's world state shows (None without one).
  MVD::DataSource GetCurrentMultivariateDataSource() const;
  // The first column of the data set loaded at opening, which holds a mask
  // id per row; empty without one.
  const std::string& GetAnnotatedMaskIDColumnName() const { return m_annotatedMaskIDColumnName; }
  // Rows of the mask statistics table by mask id (columns:
  // MaskStatistics::Columns).
  const std::map<uint16_t, std::vector<std::string>>& GetMaskStatisticsRows() const { return m_maskStatisticsRows; }
  const std::vector<uint16_t>& GetMaskStatisticsQueue() const { return m_maskStatisticsQueue; }
  bool GetIsMaskStatisticsRunning() const { return m_isMaskStatisticsRunning; }
  // One id of the statistics queue per frame, from its back; when the queue
  // is done the active mask id is restored.
  void StepMaskStatistics();
  // The driver's finished histogram (once no mask statistics wait, while
  // the tablet is shown) and colocalisation go to Core's tablet; each ready
  // flag is then cleared.
  void FeedTablet();

  // Mask dilation (voxelprojectdilation.cpp), while the renderer exists.
  // Whether the renderer may serve dilation requests.
  void AllowMaskDilation(bool allow);
  // With `start`, when a mask edit is pending and no dilation is requested
  // yet: requests one on the ROI manager's dilation channel within the
  // current render's threshold of that channel (clamped to 0..1); a channel
  // the project lacks requests nothing. Without `start`, the request ends.
  void DilateMasks(bool start);

  // Cut planes: the driver's ten slots. A slab is two planes in slots 0
  // and 1 with slot 0 selected; the next single plane clears it first.
  void SetCutPlaneObject(const glm::vec4& plane, bool share = true) override;
  void SetSlab(const glm::vec4& front, const glm::vec4& back, bool share = true) override;
  void ResetCutPlaneObject() override;
  void NextCutplaneObject() override;
  void PreviousCutplaneObject() override;
  int GetPlaneCount() const { return m_octree.GetCutPlaneCount(); }
  std::vector<glm::vec4> GetPlaneList() const { return m_octree.GetCutPlaneList(); }
  bool GetIsSlabActive() const { return m_isSlabActive; }
  // Stores the planes that are not all zero under "cutPlaneList".
  void SaveCutPlanes();
  bool HasOnScreenCutPlaneConfig() const { return m_hasOnScreenCutPlaneConfig; }
  void SetHasOnScreenCutPlaneConfig(bool has) { m_hasOnScreenCutPlaneConfig = has; }

  // Surface extraction (voxelprojectmesh.cpp): a request to the mesh
  // manager over the ROI box, with the extraction's values set on the
  // renderer's mask program. Both act only on the current project, and a
  // busy mesh manager turns them into a message. Render thread, GL context
  // current.
  // The masked ids (the active id alone with the setting "mcSingleMask"),
  // as the current render shows the mesh manager's channel.
  void CreateMesh();
  // The same over the given mask ids (labels in segmentation mode).
  void CreateMeshOfIds(const std::vector<uint16_t>& ids);
  // Every intensity the volume holds. Without the driver's intensity list
  // it only asks for it; the driver's pass calls back once the list is made.
  void CreateMeshByIntensity();

  // The surface meshes shown with the volume (voxelprojectmeshset.cpp):
  // made when the file opens (and again by ReinjectDB), placed by the
  // centring translation of the volume's extent, filled with the stored
  // meshes on the mesh manager's workers; updated with the project and
  // drawn before the volume, so that the volume stops at opaque meshes.
  // Null before OpenProjectFile.
  std::shared_ptr<MeshSet> GetMeshSetPtr() const { return m_meshSet; }
  // The review markers' view of the mesh set: its review mode, the tag
  // under review, its model matrix and the manager's tag records.
  bool GetMeshReviewMode() const override;
  std::shared_ptr<MeshEntry> GetReviewMesh() const override;
  glm::mat4 GetMeshSetModelMatrix() const override;
  std::map<std::string, std::shared_ptr<MeshEntry>> GetMeshEntries() const override;
  void ApplyMeshRoiVisibility() override;

  // Automatic counting (voxelprojectcounting.cpp): one count at a time,
  // held until ResetAutoCounter. `async` runs it in the background. Each
  // frame shows its progress in the room's progress bar (the Core's
  // progress sink). Nothing is counted, and the refusal logged, without a
  // current GL context.
  void TiledConvolution(bool async = true);
  void ResetAutoCounter();
  IAutoCounter* GetAutoCounter() const { return m_autoCounter.get(); }

  // The tracking boxes of the opened file: made and loaded by
  // OpenProjectFile, updated with the project; null before.
  AutoTracker* GetAutoTracker() const { return m_autoTracker.get(); }
  // The tracker's view of the project.
  BoundingBox GetTrackingBounds() const override;
  int GetTrackingFrame() const override { return GetCurrentFrameId(); }
  void StopPlaybackForTracking() override;
  OnionTrackingManager* GetTrackingSeries() const override { return GetOnionTrackingManager(); }
  ProjectIO::Project GetTrackingSource() const override { return m_project; }
  // No count held, or the held count's points are marked for drawing (the
  // last step of a run).
  bool AreClimbersDone() const;

 protected:
  VoxelProject* ToVoxelProject() override { return this; }

 private:
  void WriteShaderSettings(ProjectIO::DBAccessor& database);
  void ThumbnailIfMissing();
  void WriteAnnotationMVDAxisIndex(ProjectIO::DBAccessor& database) const;
  void WriteCutPlanesColorList(ProjectIO::DBAccessor& database) const;
  void ConnectStatistics();
  // The core's tablet while it is shown; null otherwise.
  const Tablet* ShownTablet() const;
  void ShareStatisticsUniforms();
  void MarkRoiMenusDirty();
  // Mesh requests (voxelprojectmesh.cpp).
  bool MayRequestMesh() const;
  void StartMaskMesh(const std::vector<uint16_t>& ids);
  // Mesh set (voxelprojectmeshset.cpp).
  void MakeMeshSet(bool attached);
  // One plot per data source, drawn through the Core's geometry renderer,
  // their points picked in the Core's object scene.
  void MakeMultivariateDataMap();
  // Once a frame: the plot of the room's current data source rebuilds when
  // its data changed, follows the room and draws (voxelprojectanalysis.cpp).
  void UpdateCurrentPlot();
  // The mask statistics table: its columns (MaskStatistics::Columns) for
  // this project's channels, no rows.
  MVD::DataSet MakeMaskStatisticsTable() const;
  void ShowMaskStatisticsRow(uint16_t id);
  // At opening: the experiment's stored data set into the annotation plots
  // with the stored axes, told to the room (voxelprojectanalysis.cpp).
  void LoadMultivariateData(const ProjectIO::DBAccessor& database);
  // At closing: the plots' frames leave the object scene.
  void RemoveMultivariatePlotsFromScene();
  // The plot colouring the loaded set by mask: the first column holds a
  // mask id per row. A point of a mask present in the volume takes the
  // mask's colour and selects the mask; others are black and do nothing.
  void ConnectAnnotatedMaskPlot(MVD::Visualization& plot);
  void ConnectMaskStatisticsPlot(MVD::Visualization& plot);
  int AnnotatedMaskIdOf(const MVD::VisualizationPoint& point) const;
  bool ColorAnnotatedMaskPoints(const std::string& column, std::vector<MVD::VisualizationPoint>& points) const;
  void SelectAnnotatedMaskPoint(const MVD::VisualizationPoint& point);
  // What closing tells the room (the destructor).
  void ClearSharedItems(MultiplayerClient& client) const;
  void ClearMultivariateViews();
  void TellMenusOfClosing();
  // Arms a capture of the next frame that becomes the library entry's
  // thumbnail (voxelprojectlook.cpp).
  void SetAutoThumbnail();
  void LoadStoredMeshes(bool opening);
  void UpdateMeshSet(float dt);
  void MirrorCutPlane(const glm::vec4& plane);
  // Counting (voxelprojectcounting.cpp).
  void ShowAutoCountProgress();
  void CloseAutoCountProgress();
  glm::ivec2 ColocChannels() const;
  // Answers the playback for this project: its file, driver and room.
  class PlaybackHost;

  void ApplyChannels();
  void InjectSkeleton(const ProjectIO::DBAccessor& database);
  void InjectAnnotations(const ProjectIO::DBAccessor& database);
  // The structures, scaled by the skeleton transform.
  void InjectStructures(const ProjectIO::DBAccessor& database);
  // Look (voxelprojectlook.cpp).
  LookSender* Sender() const;
  bool IsNarrationPlaying() const;
  bool AreExercisesRunning() const;
  void ShareShaderSettings() const;
  void ShareMeshSetPlacement(LookSender& sender) const;
  void ReceiveCutPlanes(const StateSync::WorldState& world);
  void ReceiveRender(const StateSync::WorldState& world);
  void ReceiveUniforms(const StateSync::WorldState& world);
  void ReceiveChannelColors(const StateSync::WorldState& world);
  void ReceivePalette(const StateSync::WorldState& world);
  void ReceiveTransferFunction(const StateSync::WorldState& world);
  // A project whose look was never saved opens with the display window,
  // contrast and optical model its source stored (SourceDisplayDefaults).
  void ApplySourceDefaults();
  // Colours (voxelprojectcolors.cpp).
  static bool IsChannel(int channel, const char* operation);
  void SetColorForChannel(int channel, const glm::vec3& color);
  void ApplyColorId(int channel, ChannelColors::Id id);
  void LoadSavedColorMatrix(bool migrate);
  void MigrateOldColorKeys(ProjectIO::DBAccessor& database);
  void InitOctree();
  void PlaceVolume();
  void UpdateScaleCorrection();
  void UpdateStreaming();
  void EnableCutPlaneOption();
  void ApplySharedPlayback();
  // The main project rebuilds the wrist menu when its channel count or the
  // attached project changed since the last frame.
  void SyncWristMenu();
  // The wrist menu's boxes follow a channel colour.
  void RefreshWristMenu() const;
  bool IsRoomShared() const;

  boost::filesystem::path m_projectFilePath;
  std::unique_ptr<RenderSchemes> m_renderSchemes;
  // The palette this engine made from the room's raster, "" for none: the
  // name and the raster reach the server in records of their own, so the
  // raster first read under a new name may be the one before it.
  std::string m_roomPalette;
  std::string m_voxelUnit;
  std::shared_ptr<DenseVoxelRenderer> m_dvr;
  std::shared_ptr<DataSliceRenderer> m_dataSliceRenderer;
  std::string m_currentExperiment;
  std::string m_citation;
  ChannelColors m_channels;
  ChannelControlState m_channelControlState = kAllChannels;
  bool m_isAdjustingUniforms = false;
  int m_shaderPreset = 0;
  LookSender* m_lookSender = nullptr;
  ProjectIO::Project m_project;
  OctreeDriver m_octree;
  std::unique_ptr<PlaybackHost> m_playbackHost;
  TimePointPlayback m_playback;
  bool m_isCurrent = true;
  bool m_keepsRoomItemsOnClose = false;
  bool m_isBound = true;
  // What the wrist menu was last built for; -1 before the first frame.
  int m_wristChannelCount = -1;
  bool m_wristAttached = false;
  std::vector<uint16_t> m_maskStatisticsQueue;
  bool m_isMaskStatisticsRunning = false;
  std::map<uint16_t, std::vector<std::string>> m_maskStatisticsRows;
  std::vector<std::shared_ptr<MVD::MultiplayerPlotSync>> m_plotSyncs;
  MultivariateDataMap m_multivariateData;
  std::string m_annotatedMaskIDColumnName;
  bool m_isSlabActive = false;
  bool m_hasOnScreenCutPlaneConfig = false;
  glm::vec3 m_stackSize{0.0f};
  std::shared_ptr<Crosshair> m_crosshair;
  std::unique_ptr<BlockSelector> m_blockSelector;
  std::shared_ptr<IAutoCounter> m_autoCounter;
  std::shared_ptr<MeshSet> m_meshSet;
  std::unique_ptr<AutoTracker> m_autoTracker;
  // The room's progress bar, lent by the Core; null without a room.
  IProgressSink* m_progress = nullptr;
  // Whether the room's progress bar is the count's, so that another
  // task's bar is left alone.
  bool m_isShowingAutoCountProgress = false;
  // The project's own workers, made with the first count. Declared last:
  // destroyed first, so no task of the project outlives it.
  std::unique_ptr<TaskManager> m_taskManager;
};
