#pragma once
// RoiToolMeshesTab: the Meshes tab of the ROI tool's menu panel. It sets
// the options of surface extraction from masks (positive mask, single
// mask, separate connected components and segmentation by intensity,
// which exclude one another as below; simplification; smoothness 0 to 12
// in whole steps; depth 0 to 2 with the number of levels it reaches and a
// warning above two), chooses the extraction channel, starts an
// extraction over the locked ROI after a confirmation and starts the
// supervoxel creation (RoiToolSupervoxels) after another.
//
// Exclusions: single mask on turns positive mask on and connected
// components and segmentation off; positive mask off turns single mask
// off; segmentation on turns connected components and single mask off;
// connected components on turns segmentation and single mask off.
//
// Surfaces are made over the ROI box, the whole volume when the ROI is
// hidden, and wait for the ROI tool's save-or-discard review. While a
// segmentation's jobs run the tab shows how many meshes they make.
//
// A channel argument that is not a number, or names a channel the project
// does not have, is ignored.
//
// Thread: render thread only; prompt answers run later as main-thread
// jobs.
#include <string>

#include "toolchain/components/roitool/roitoolmenutab.h"
#include "toolchain/components/roitool/roitoolsupervoxels.h"

class MeshManager;
class RoiToolMenuHandler;
class VoxelProject;

class RoiToolMeshesTab : public RoiToolMenuTab {
 public:
  static constexpr float kMaxSmoothness = 12.0f;
  static constexpr float kMaxDepth = 2.0f;
  static constexpr int kChannelSlots = 4;

  explicit RoiToolMeshesTab(RoiToolMenuHandler& panel) : m_panel(panel), m_supervoxels(panel) {}

  bool OnAction(const NQ::BasicEvents::GUIAction& action) override;
  void Refresh(const RoiMenuState& state) override;
  void Update(bool rebuilt) override;
  void OnShown() override;

  // A smoothness slider value as stored: clamped to 0 to 12, rounded.
  static float Smoothness(float value);
  // A depth slider value as stored: clamped to 0 to 2.
  static float Depth(float value);
  // The number of levels the depth label shows for a pyramid of `height`.
  static int DepthLevels(int height, float depth);
  // The mesh manager's extraction level for that depth.
  static int ExtractionLevel(int height, float depth);

  // What "Create" of the surface confirmation does.
  void CreateSurfaces();
  RoiToolSupervoxels& GetSupervoxels() { return m_supervoxels; }

 private:
  bool OnOptionAction(const NQ::BasicEvents::GUIAction& action);
  void OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project, MeshManager& meshes);
  void SelectChannel(const std::string& argument, VoxelProject& project, MeshManager& meshes);
  void SetSegmentation(bool state, MeshManager& meshes);
  void SetSingleMask(bool state, MeshManager& meshes);
  // Connected components were turned on: segmentation and single mask go.
  void ClearForComponents();
  void OnSlider(const std::string& slider, float value);
  void ShowDepthLevels(float depth);
  void PromptSurfaces();
  void PromptSupervoxels();
  // The slider's value, else the setting's when the panel lacks it.
  float SliderOrSetting(const char* slider, const char* setting) const;
  void StartExtraction(VoxelProject& project, MeshManager& meshes, int smoothness, float depth);
  void RefreshChannels(const VoxelProject* project, const MeshManager* meshes);
  void ShowSegmentCount(VoxelProject& project, const MeshManager& meshes);

  RoiToolMenuHandler& m_panel;
  RoiToolSupervoxels m_supervoxels;
  bool m_segmentCountShown = false;
};
