#pragma once
// BlockSelectorToolMenuHandler: the block selector tool's menu,
// "BlockSelectorToolMenu.xml". It chooses the segmentation model (0 the
// cell segmentation, 1 the organ segmentation of CT scans) and the image
// channel, sets the expected cell diameter (setting "vqFindCellSize", kept
// to 3 ... 240 voxels by the panel) and the resolution level of the current
// project's block grid, selects all or no blocks, switches the cell-size
// sphere of the tool's tip marker and starts a segmentation run
// (blockselectortoolmenuinference.cpp).
//
// The two hands' handlers keep each other current through the block
// selector's menus-dirty pair (the right hand's flag first): a change here
// marks both, and each refreshes its level in its update when its own is
// set. Every action but the model choice needs a current project.
//
// A run leaves a headset first: the request waits 5 s behind a notice (one
// waiting request for the whole process), then runs on the render thread.
// The cell run needs a segmenter registered with CellSegmentation; the
// organ run exports the channel as TIFF files into the ProgramData folder
// "totalSegmentatorResults", closes the project, opens the script console,
// runs the script and builds the mask on a task-manager worker, then, on
// the render thread, puts the mask in place, closes the console and
// chooses the project again in the project browser. Jobs and
// completions of a run reach only a handler still alive and act only on
// the project still open.
//
// Thread: render thread, but for the pending flag, which a worker clears.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"
#include "toolchain/toolmenuhandler.h"

class BlockSelector;
class DenseVoxelRenderer;
class VoxelProject;

class BlockSelectorToolMenuHandler : public ToolMenuHandler {
 public:
  enum Model : int { kCellModel = 0, kOrganModel = 1 };
  static constexpr float kMinCellSize = 3.0f;
  static constexpr float kMaxCellSize = 240.0f;
  static constexpr float kDefaultCellSize = 30.0f;
  static constexpr const char* kCellSizeSetting = "vqFindCellSize";
  static constexpr const char* kResultsFolder = "totalSegmentatorResults";

  explicit BlockSelectorToolMenuHandler(Tool* tool);
  ~BlockSelectorToolMenuHandler() override;

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  void RefreshResolutionLevel();
  void RefreshPanel();
  // The run of the chosen model on the current project (nothing without one).
  void RunInference();
  // The "do_inference" action with the display taken by a headset or not:
  // nothing while a request waits, else after the notice's delay or at once.
  void StartInference(bool headsetInUse);

  int GetModel() const { return m_model; }
  int GetInferenceChannel() const { return m_inferenceChannel; }
  bool IsTotalSegmentatorRunning() const { return m_totalSegmentatorRunning; }
  // A run waits behind the headset notice.
  static bool IsInferencePending();

  // Four spaces, the size as an integer, a line break and "voxels".
  static std::string CellSizeText(float cell);
  // Where the organ run's TIFF files go (ProgramData).
  static boost::filesystem::path ResultsFolder();
  // The runner of the organ runs' segmentation script; none restores the
  // embedded Python's.
  static void SetOrganScriptRunner(std::optional<ScriptRunner> runner);
  // How long a run waits for the user to take the headset off (5 s).
  static void SetHeadsetDelay(std::chrono::milliseconds delay);

 private:
  VoxelProject* CurrentProject() const;
  BlockSelector* CurrentBlocks() const;
  void ShowText(const std::string& text, int milliseconds, bool wrapped = false) const;
  bool HandleProjectAction(const NQ::BasicEvents::GUIAction& event, BlockSelector& blocks);
  void StoreCellSize(float cell, bool moveSlider);
  void RefreshChannels();
  void RefreshCellSize();
  void MarkMenusDirty(BlockSelector& blocks) const;

  // blockselectortoolmenuinference.cpp
  void ScheduleAfterHeadset();
  void RunCellSegmentation(VoxelProject& project);
  void RunOrganSegmentation(VoxelProject& project);
  void FinishCellposeInference(const std::weak_ptr<DenseVoxelRenderer>& bound, int channel);
  // Render thread: installs a built mask and closes the script console.
  void FinishTotalSegmentator(bool built, const boost::filesystem::path& projectFile);
  void PlaceRoiOnFirstBlock(VoxelProject& project, uint64_t node) const;
  void PublishMaskPreview() const;
  void PublishProjectChoice(const boost::filesystem::path& projectFile) const;
  bool HeadsetInUse() const;

  int m_model = kCellModel;
  int m_inferenceChannel = 0;
  bool m_totalSegmentatorRunning = false;
  // Jobs and completions of this handler's runs hold it weakly.
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
};
