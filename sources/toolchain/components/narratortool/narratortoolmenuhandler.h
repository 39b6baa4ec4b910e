#pragma once
// NarratorToolMenuHandler: the narrator tool's menu, "NarratorToolMenu.xml".
// Transport buttons (play or pause, record or stop, delete, cut at the
// paused time, restore the scene's state, record a video) enabled by the
// narration player's state; the global volume ("%.1fx", 0 to 4); the
// opened-projects filter; a back button; and, in "recordings_scrollwindow",
// a browser of the libraries in two sections (rows of
// "NarratorToolButtonTemplate.xml", 85 points apart):
//
//   - scenes: the narration library's folders, narrations (".vqn") and
//     learning modules (".vqa") of the current narration folder, shown
//     while no presentation folder is open;
//   - presentations: the presentation library's folders and presentations
//     (".vqp") of the current presentation folder, folders first, each
//     group sorted without regard to letter case, shown while the
//     narration root is.
//
// The highlighted name lives in the narration player, so that both hands'
// narrator tools and the host share it; the selection and filter flags are
// class-wide for the same reason. Enabled buttons take "Accent", disabled
// ones "InactiveLightGray", the highlighted row "Background".
//
// Presentation folder rows carry the folder's path below the library root,
// so folders at any depth open.
//
// The two hands keep in step through the narration player's pairs of
// flags (first entry the right hand's tool): marking dirty sets both
// entries, each hand rebuilds on its own entry and clears only that one.
// A rebuild is skipped while a narration is active and the list is empty.
//
// Deleting and cutting ask first; renaming is dictated (torch mode only)
// and refuses a name any scene or learning module of the library has.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "toolchain/toolmenuhandler.h"

class Core;
class GUIElement;
class NarrationLibrary;
class NarrationPlayer;
class PresentationManager;

class NarratorToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 85.0f;
  static constexpr float kListTail = 30.0f;
  static constexpr float kSnapStep = 75.0f;
  static constexpr float kMaximumGain = 4.0f;
  static constexpr int kRenameWarningMs = 5000;
  static constexpr float kDictationSilenceSeconds = 2.0f;

  explicit NarratorToolMenuHandler(Tool* tool);
  ~NarratorToolMenuHandler() override;

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  std::unique_ptr<GUIElement> LoadMenuCopy() override;
  void Update(float seconds) override;

  // The class-wide selection and filter flags.
  static bool GetIsPresentationSelected() { return s_presentationSelected; }
  static bool GetIsLearningModuleSelected() { return s_learningModuleSelected; }
  static bool GetIsFilteringOpenedProjects() { return s_filterOpenedProjects; }
  // Back to their start (all false), for a new session.
  static void ResetSelection();

  // The dictated text without the characters a file name cannot hold
  // (\ / : * ? " < > | and full stops).
  static std::string FilterFileName(const std::string& text);
  // "%.1fx".
  static std::string GainText(float gain);

  // Button states by the narration player's state (see the menu file).
  void SetPlaybackButtons(bool usable, bool playing) const;
  void SetRecordButton(bool usable) const;
  void SetDeleteButton(bool usable) const;
  void SetTrimButton(bool usable) const;
  void SetStateDescription(const std::string& label) const;

  // The accepted rename of the entry `fileName` (with its extension) to the
  // dictated `dictated`, and the accepted deletion of the highlighted entry.
  void RenameSelected(const std::string& fileName, const std::string& dictated);
  void DeleteSelected();
  // Rebuilds the library list now.
  void RebuildList();

  const boost::filesystem::path& GetNarrationFolder() const { return m_narrationFolder; }
  const boost::filesystem::path& GetPresentationFolder() const { return m_presentationFolder; }

 private:
  // Equal texts, letter case ignored (as the C library lowers bytes).
  static bool SameText(const std::string& a, const std::string& b);
  // Lowered texts in byte order, a prefix first.
  static bool LessText(const std::string& a, const std::string& b);
  NarrationPlayer* Player() const;
  NarrationLibrary* Library() const;
  PresentationManager* Presentations() const;
  std::string Highlighted() const;
  void MarkDirty() const;
  void ClearOwnDirty() const;
  bool IsOwnDirty() const;
  void ShowBackButton(bool shown) const;
  void ScrollToTop() const;
  void ApplyGain(float gain) const;
  void FollowProject();
  void FollowState(int state);
  void RefreshVolumeSlider() const;
  void TogglePausePlay() const;
  void CaptureOrStop() const;
  void RecordVideo() const;
  void AskToTrim() const;
  void AskToDelete();
  void StartRename(const std::string& fileName);
  void TellOtherHandOfDeletion() const;
  // The list actions; false for any other action name.
  bool OnListEvent(const NQ::BasicEvents::GUIAction& event);
  void LeaveFolder();
  float AddSceneRows(GUIElement& list, float top);
  float AddPresentationRows(GUIElement& list, float top);
  std::unique_ptr<GUIElement> NewRow(float top) const;

  std::unique_ptr<GUIElement> m_itemTemplate;
  bool m_projectWasOpen = false;
  bool m_narrationRootExpanded = true;
  bool m_presentationRootExpanded = true;
  boost::filesystem::path m_narrationFolder{"narration"};
  boost::filesystem::path m_presentationFolder;
  int m_previousState = 0;
  // Cleared when the handler goes, so that a prompt answered later does
  // nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  static bool s_presentationSelected;
  static bool s_learningModuleSelected;
  static bool s_filterOpenedProjects;
};
