#pragma once
// MeshReviewMenuState: the list of the current project's surface meshes
// with their review status ("Unreviewed", "Good", "Bad"), the review
// progress ("Progress Reviewed: R / N"), sorting by name or by status, and
// the choice of the mesh under review. The volume's action menu pushes it
// over itself while the project's meshes are under review. Its type id is
// the base value 0, the root state's.
//
// LoadGUI loads "MeshReviewMenu.xml", copies the mesh manager's review
// records (the list shows these meshes until the menu opens again; their
// status changes show at the next rebuild) and the row template
// "MeshReviewButtonTemplate.xml", and marks the list for rebuild; Update
// rebuilds it. Without a current project the menu shows its layout but has
// no rows and no actions.
//
// Actions: "meshReview_update" (the review tool changed a status: rebuild),
// "mesh_action" (the argument, a mesh name still known to the main
// project's mesh manager, becomes the mesh under review), "sort_name" and
// "sort_type" (a new column starts ascending, the active one flips),
// "meshReview_return" (review mode off, then this menu pops). Close pops
// this menu and the one below it.
//
// A status outside 0 to 2 shows "Unreviewed" and does not count as
// reviewed.
//
// Thread: render thread only, with the GL context current.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/meshset/meshtag.h"
#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;
class MeshSet;

class MeshReviewMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  enum SortColumn : int { kSortByName = 0, kSortByStatus = 1 };
  enum SortDirection : int { kAscending = 0, kDescending = 1 };
  static constexpr float kRowPitch = 60.0f;

  explicit MeshReviewMenuState(MenuStateMachine* machine);
  ~MeshReviewMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  // Rebuilds the list when an action asked for it.
  void Update(float dt) override;
  void Close() override;
  bool ShowsMenuPanel() const override { return true; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  bool IsRebuildNeeded() const { return m_needsRebuild; }
  int GetSortColumn() const { return m_sortColumn; }
  int GetSortDirection() const { return m_sortDirection; }
  // The action names in the order LoadGUI registered them.
  const std::vector<std::string>& GetActionNames() const { return m_actionNames; }
  // The status text of a review grade.
  static const char* StatusText(int32_t grade);

 private:
  struct Row {
    std::string name;
    std::string status;
  };
  using Event = NQ::BasicEvents::GUIAction;

  void RegisterActions();
  void AddAction(const std::string& name, ActionTable<Event>::Handler handler);
  void Rebuild();
  std::vector<Row> CollectRows(int& reviewed) const;
  void SortRows(std::vector<Row>& rows) const;
  std::unique_ptr<GUIElement> MakeRow(const Row& row, size_t index, const std::string& reviewName) const;
  void LabelHeaders() const;
  void ChooseMesh(const std::string& name);
  void SortBy(int column);
  void LeaveReview();
  GUIElement* Find(const std::string& name) const;

  bool m_needsRebuild = false;
  int m_nameFont = 0;
  std::shared_ptr<MeshSet> m_meshSet;
  std::map<std::string, std::shared_ptr<MeshTag>> m_meshes;
  std::unique_ptr<GUIElement> m_buttonTemplate;
  int m_sortColumn = kSortByName;
  int m_sortDirection = kAscending;
  ActionTable<Event> m_actions;
  std::vector<std::string> m_actionNames;
};
