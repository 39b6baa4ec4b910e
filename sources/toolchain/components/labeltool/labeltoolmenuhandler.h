#pragma once
// LabelToolMenuHandler: the label tool's menu, "LabelToolMenu.xml": the
// project's label templates, one row per template ("LabelItemTemplate.xml",
// kRowPitch points apart, texts on one line and cut to kMaxRowPixels with
// "..."), the current one highlighted; tapping a row makes it current, its
// delete button deletes the template and its placed copies after a
// confirmation; a button deletes every placed label after a prompt; the
// show-labels check box; and, in torch mode, a button that dictates a new
// template (outside torch mode it is inactive and the help text sends the
// user to the desktop interface).
//
// The rows are registered with the hand's tool-menu channel (8 for the
// right-hand instance, 16 for the left) so each hand's panel gets only its
// own actions. The two hands' panels keep each other current through the
// label manager's menus-dirty pair: each rebuilds in its update when its
// own flag is set.
//
// A deletion confirmed after the list changed deletes the template that
// was shown when the confirmation opened (nothing when it has gone) and
// keeps the same template current, or the last one when the current one
// went at the end.
//
// Thread: render thread only; prompt choices run later as main-thread
// jobs and act on the project current (clearing) or captured (deleting).
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class LabelManager;
class VoxelProject;

class LabelToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 90.0f;
  static constexpr int kMaxRowPixels = 850;
  static constexpr uint64_t kRightHandChannel = 8;
  static constexpr uint64_t kLeftHandChannel = 16;

  // The row template is loaded with the first menu.
  explicit LabelToolMenuHandler(Tool* tool);
  ~LabelToolMenuHandler() override;

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // A template text as its row shows it: line breaks as spaces, cut with
  // "..." to fit kMaxRowPixels in the text engine's `style`.
  static std::string RowText(const std::string& text, int style);
  // What the delete confirmation's "Delete" does: the template `text` of
  // `project` goes when it is still listed.
  static void DeleteLabelTemplate(VoxelProject& project, const std::string& text);

 private:
  VoxelProject* CurrentProject() const;
  void RefreshMenu();
  void RebuildLabelList();
  void ShowClearPrompt() const;
  void ConfirmDeletion(VoxelProject& project, const std::string& argument) const;

  std::unique_ptr<GUIElement> m_itemTemplate;
};
