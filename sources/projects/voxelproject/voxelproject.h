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
// the project's life.
//
// Without a current GL context (a host without a display) Init leaves the
// renderers' programs unloaded: the project opens and keeps its time points
// but must not be drawn.
//
// Thread: render thread. The file's blocks load on the project's loader
// threads; the values derived at open (block hashes, the histogram
// estimate) are computed on the engine's worker pool.
#include <array>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/octreedriver.h"
#include "projectfileio/project.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/timepointplayback.h"

class DataSliceRenderer;
class DenseVoxelRenderer;
class RenderSchemes;

class VoxelProject : public BaseProject {
 public:
  // Channel colours by palette entry (the named colours of the channels).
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

  explicit VoxelProject(Core* core = nullptr, bool isAttached = false);
  ~VoxelProject() override;

  Type GetType() const override { return kVoxelProject; }
  // Builds the transformation, renderers, render schemes and the '0' key
  // binding. Render thread, GL context current.
  virtual void Init();
  // Opens the project file at `path` (UTF-8) and builds what depends on
  // it: the octree driver, the render settings, the channels, the bounds
  // and placement. `asAttached` for the project opened beside the main
  // one; `resetAndShare` places it in the room anew and tells the room.
  // Needs Init. Throws std::runtime_error (logged) when the file cannot be
  // opened (missing, damaged, refused, unfinished conversion) or its octree
  // cannot be held; the project is then left with no file and nothing of
  // the file has been written.
  virtual void OpenProjectFile(const char* path, bool asAttached, bool resetAndShare = true);

  void Update(float dt) override;
  void OnNonUIRender(int depthTexture, bool multisampled, NQ::Camera* camera) override;
  std::string GetProjectUnit() const override { return m_voxelUnit; }

  bool GetIsCurrent() const { return m_isCurrent; }
  // Leaving or becoming current moves the scale bar once it exists.
  void SetIsCurrent(bool current) { m_isCurrent = current; }
  bool GetIsBound() const { return m_isBound; }
  void SetIsBound(bool bound) { m_isBound = bound; }
  // The '0' key: with an attached project, the other one becomes current
  // (the core's flags of the other project are the host's); alone, the
  // main project stays current and shows its box.
  void ToggleIsCurrent();

  OctreeDriver* GetOctree() { return &m_octree; }
  RenderSchemes* GetRenderSchemes() const { return m_renderSchemes.get(); }
  // A handle sharing the opened file (invalid before OpenProjectFile).
  ProjectIO::Project GetProjectFile() const { return m_project; }
  std::string GetPathToProjectFile() const { return m_projectFilePath.string(); }
  std::weak_ptr<DenseVoxelRenderer> GetDVR() const { return m_dvr; }
  std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const { return m_dataSliceRenderer; }
  std::string GetCitation() const { return m_citation; }
  const std::string& GetCurrentExperiment() const { return m_currentExperiment; }
  // Volume size in voxels and time-point count, as opened.
  glm::vec3 GetStackSize() const { return m_stackSize; }
  int GetChannelCount() const;
  Colors GetColorIdForChannel(int channel) const { return m_channelColorIds.at(channel); }
  bool GetIsChannelEnabled(int channel) const { return m_channelEnabled.at(channel); }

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
  int GetFrameHzIndex() const { return m_playback.GetFrameHzIndex(); }
  int GetFrameHzIndexEnd() const { return m_playback.GetFrameHzIndexEnd(); }
  float GetFrameHzValue() const { return m_playback.GetFrameHzValue(); }
  void SetFrameHzIndex(int index, bool tellPeers = true) { m_playback.SetFrameHzIndex(index, tellPeers); }
  void ResetFrameHz() { m_playback.ResetFrameHz(); }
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
  // "forceIsotropicity").
  static glm::vec3 IsotropicScaleCorrection(const glm::vec3& voxelSize);
  // The citation panel's text: a bold heading, then the citation with its
  // line breaks as the text engine's "<n>".
  static std::string CitationPanelText(const std::string& citation);

 protected:
  VoxelProject* ToVoxelProject() override { return this; }

 private:
  // Answers the playback for this project: its file, driver and room.
  class PlaybackHost;

  void ApplyChannels();
  void InitOctree();
  void PlaceVolume();
  void UpdateScaleCorrection();
  void UpdateStreaming();
  void EnableCutPlaneOption();
  void ApplySharedPlayback();
  bool IsRoomShared() const;

  boost::filesystem::path m_projectFilePath;
  std::unique_ptr<RenderSchemes> m_renderSchemes;
  std::string m_voxelUnit;
  std::shared_ptr<DenseVoxelRenderer> m_dvr;
  std::shared_ptr<DataSliceRenderer> m_dataSliceRenderer;
  std::string m_currentExperiment;
  std::string m_citation;
  std::array<Colors, kMaxChannels> m_channelColorIds{kRed, kGreen, kBlue, kViolet};
  std::array<bool, kMaxChannels> m_channelEnabled{false, false, false, false};
  ProjectIO::Project m_project;
  OctreeDriver m_octree;
  std::unique_ptr<PlaybackHost> m_playbackHost;
  TimePointPlayback m_playback;
  bool m_isCurrent = true;
  bool m_isBound = true;
  glm::vec3 m_stackSize{0.0f};
};
