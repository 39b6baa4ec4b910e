#pragma once
// RoiToolGeneralTab: the General tab of the ROI tool's menu panel. It
// lists the current project's regions of interest, "#<id>" for ids of 1
// and above and "OV#<-id>" for overlap ids of 0 and below, one row every
// kRowPitch points with the selected one highlighted; a row selects its
// ROI, and the tab deselects, saves the current box as a new ROI and
// deletes the selected ROI after a confirmation. It locks the ROI for mask
// work, fixes the octree's resolution level (the octree may refuse a
// level, which the HUD explains), chooses the current mask by number
// (modulo 256), deletes a mask after a confirmation (shared with the room
// as a whole-mask clear) and sets the dilation options.
//
// A non-numeric argument where a number is expected ignores the action.
// The ROI deletion acts on the ROI selected when the confirmation opened,
// and only while it is still listed; the confirmations' answers act on the
// project current when they run, and on none without one.
//
// Thread: render thread only.
#include <cstdint>
#include <string>

#include "toolchain/components/roitool/roitoolmenutab.h"

class Core;
class OctreeDriver;
class ROIManager;
class RoiToolMenuHandler;
class VoxelProject;

class RoiToolGeneralTab : public RoiToolMenuTab {
 public:
  static constexpr float kRowPitch = 90.0f;
  // The share of the list's half height a drag travels before it scrolls.
  static constexpr float kRoiListDragThreshold = 0.2f;
  static constexpr int kRefusalMs = 3000;
  static constexpr int kOverlapMaskLimit = 16;
  static constexpr uint32_t kClearMaskFlag = 4u << 16;

  explicit RoiToolGeneralTab(RoiToolMenuHandler& panel) : m_panel(panel) {}

  bool OnAction(const NQ::BasicEvents::GUIAction& action) override;
  void Refresh(const RoiMenuState& state) override;
  void Update(bool rebuilt) override;
  void OnShown() override;

  // "#3" for 3, "OV#0" for 0, "OV#2" for -2.
  static std::string RoiEntryName(int32_t id);
  // What "Delete" of the ROI confirmation does on `project`: the ROI `id`
  // goes when it is still listed.
  static void EraseListedRoi(VoxelProject& project, int32_t id);
  // What "Delete" of the mask confirmation does: the renderer clears the
  // mask `id` on its next mask pass, the room is sent the whole-mask clear
  // and the statistics are asked for again.
  static void DeleteMask(Core& core, VoxelProject& project, uint16_t id);

 private:
  bool OnSettingAction(const NQ::BasicEvents::GUIAction& action);
  bool OnPromptAction(const NQ::BasicEvents::GUIAction& action);
  bool OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project, ROIManager& roi);
  void SelectRoi(int32_t id, VoxelProject& project, ROIManager& roi);
  void DeselectRoi(VoxelProject& project, ROIManager& roi);
  void SaveNewRoi(ROIManager& roi);
  void SetFixedResolution(bool fixed, OctreeDriver& octree, const ROIManager& roi);
  void SetMaxBlockLevel(float value, OctreeDriver& octree, const ROIManager& roi);
  void PromptRoiDeletion();
  void PromptMaskDeletion(uint16_t id);
  // Writes every edited mask block; false (with the HUD's refusal) when a
  // block is still being written.
  bool FlushMaskBlocks(OctreeDriver& octree) const;
  void ShowRefusal(const char* text) const;
  void RefreshResolution(VoxelProject& project, const RoiMenuState& state);
  void RefreshButtons(const VoxelProject& project, const RoiMenuState& state);
  void RebuildRoiList(const ROIManager* roi);

  RoiToolMenuHandler& m_panel;
};
