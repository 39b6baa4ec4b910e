#pragma once
// MainMenuState: the main menu (type id 1), the browser in which the user
// picks what to open. It lists one folder level of either the volume
// library (its folders, synced folders and projects) or the presentation
// library (folders and presentations), as rows or as a grid of thumbnail
// tiles, sorted by name with folders first (MainMenuEntries), with the
// alphabet index beside it (AlphabetIndex). The setting "useProjectGridView"
// picks the grid, "showPresentationsInMainMenu" the presentations; in
// exhibit mode only projects whose notes carry a keyword of
// "exhibitModeKeywords" are listed. Projects whose file is missing and the
// built-in MouseLight sample are never listed.
//
// Clicking a project opens it ("dense_voxel_action"), asking first to
// save the visualisation settings when a project is open; in two-project
// mode clicks fill two numbered slots and "confirm_selection" opens the
// first as the main project and the second attached. Clicking a
// presentation plays it, a folder descends into it.
//
// The list is rebuilt only when marked dirty, at the next Update: by the
// actions, a change of the menu view's width in the grid, and the
// opening operations. Each rebuild numbers itself with the process-wide
// generation counter (which OnExit also advances); a thumbnail finishing
// for an older number is dropped. Thumbnails decode on task workers and
// upload in their completions on the render thread.
//
// A presentation plays through the Core's presentation manager; the
// volume's action menu and the settings are pushed by type id through the
// state factory. A Core without a presentation manager logs the click.
//
// Thread: render thread only, except the thumbnails' decoding.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menustates/actiontable.h"
#include "menustates/alphabetindex.h"
#include "menustates/istate.h"
#include "menustates/mainmenuentries.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqtexture/nqtexture.h"

class GUIElement;
class MainMenuLayout;
class VolumeLibrary;
struct GUIViewport;

class MainMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  using ItemKind = MainMenuEntries::ItemKind;
  using ListItem = MainMenuEntries::Item;

  static constexpr const char* kGridSetting = "useProjectGridView";
  static constexpr const char* kPresentationsSetting = "showPresentationsInMainMenu";
  static constexpr const char* kKeywordsSetting = "exhibitModeKeywords";
  // The file filter of the dialog that finds a moved project file.
  static constexpr const char* kProjectFileFilter = "Project file (*.vqg)|*.vqg|";

  explicit MainMenuState(MenuStateMachine* machine);
  ~MainMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  void Update(float dt) override;
  void OnExit() override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kMainMenuState; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  void RebuildList();
  static bool CompareItems(const ListItem& a, const ListItem& b, bool descending) {
    return MainMenuEntries::Compare(a, b, descending);
  }
  // The number of the latest list build (wraps at 256).
  static uint8_t GetGenerationId() { return s_generation; }

  // The alphabet index (AlphabetIndex): scrolls the list to the letter's
  // first entry, and bolds the letter of the entries in view.
  void JumpToLetter(const std::string& letter);
  void UpdateAlphabetHighlight();

  // Opening (mainmenustateopen.cpp).
  void ToggleTwoProjectMode();
  void SelectEntry(const NQ::BasicEvents::GUIAction& action);
  void ConfirmSelection();
  void SaveSettingsAndOpen(const std::string& name);
  void OpenProjects(const std::string& name, const std::string& attached);
  void RelocateProjectFile(const NQ::BasicEvents::GUIAction& action);

  bool IsListDirty() const { return m_listDirty; }
  bool IsTwoProjectMode() const { return m_twoProjectMode; }
  const std::string& GetFirstProject() const { return m_firstProject; }
  const std::string& GetSecondProject() const { return m_secondProject; }
  bool IsSortDescending() const { return m_sortDescending != 0; }
  const std::string& GetShownFolder() const;
  const AlphabetIndex& GetAlphabetIndex() const { return m_index; }

 private:
  void FillActionTable();
  void LoadFilterArea();
  void ShowViewSwitches();
  void EnterFolder(const std::string& name);
  void LeaveFolder();
  void SwitchView();
  void SwitchLists();
  void SetTwoProjectControlsShown(bool shown);
  void StartPresentation(const std::string& name);
  void PushMenu(MenuID id);

  // RebuildList's steps, over what one build reads once.
  struct Build;
  std::vector<ListItem> CollectItems(Build& build) const;
  // Neither the MouseLight sample nor a project whose file is missing.
  static bool IsListed(const ListItem& item, const Build& build);
  std::unique_ptr<GUIElement> MakeButton(const ListItem& item, Build& build, float x, float y);
  void PlaceInGrid(GUIElement& clone, GUIElement* button, float x) const;
  void HighlightIfChosen(GUIElement& button, const std::string& name, bool grid) const;
  void StartThumbnail(const ListItem& item, GUIElement* thumbnail, Build& build) const;
  void ShowKindOnEmptySlots(const NQ::TexturePtr& kindTexture);
  void BuildAlphabetIndex();
  // The menu view's surface; a default one without a display.
  GUIViewport MenuSurface() const;
  bool IsGridView() const;
  bool ShowsPresentations() const;

  // Two-project selection's steps.
  bool FillFirstSlot(const std::string& name);
  void FillSecondSlot(const std::string& name);
  void Unhighlight(const std::string& name) const;
  void SwapSlots(const std::string& name);
  void HighlightChosen(const std::string& name) const;
  void AskBeforeReplacing(const std::function<void()>& exit, const std::function<void()>& saveAndExit);
  void OpenAttachedProject(VolumeLibrary& library, const std::string& attached, int channels);
  GUIElement* Find(const std::string& name) const;
  // The list entry's "Button", named after the entry; null for "".
  GUIElement* FindListEntry(const std::string& name) const;

  static uint8_t s_generation;

  std::string m_projectsFolder;
  std::string m_presentationsFolder;
  int32_t m_sortDescending = 0;
  bool m_listDirty = false;
  bool m_twoProjectMode = false;
  bool m_choosingFirst = false;
  bool m_choosingSecond = false;
  AlphabetIndex m_index;
  float m_gridWidth = 0.0f;
  std::unique_ptr<GUIElement> m_buttonTemplate;
  std::unique_ptr<GUIElement> m_alphabetTemplate;
  std::unique_ptr<GUIElement> m_closeTemplate;
  std::string m_firstProject;
  std::string m_secondProject;
  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
};
