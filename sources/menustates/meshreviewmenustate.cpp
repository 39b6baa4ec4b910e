/*
 * Shows meshes as rows of a scroll list and turns button actions into a new sort order or a new
 * active tag in the mesh set. Handlers that affect the list leave the rows alone and set
 * m_needsRebuild, so several actions between two updates cost one rebuild. Rebuild passes the map
 * copied by LoadGUI through CollectRows and SortRows, then has MakeRow build the sorted rows. A
 * row's button carries the mesh name back as its argument, which ChooseMesh looks up afresh.
 * LoadGUI has to run first, as it supplies the layout, map, row template and actions.
 */
#include "menustates/meshreviewmenustate.h"

#include <algorithm>
#include <locale>
#include <utility>

#include <glm/vec4.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "menustates/shortenedtext.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kMeshReviewSourceFile = "sources/menustates/meshreviewmenustate";
constexpr const char* kMeshReviewIcon = "someMeshIcon.pvr";
constexpr int kMeshReviewRowFont = 1;
constexpr int kMeshReviewHeaderFont = 3;
constexpr float kMeshReviewRowHeight = 0.15f;
// Names up to this width stay whole; a longer one is cut below the second.
constexpr int kMeshNameKeepWidth = 540;
constexpr int kMeshNameCutWidth = 510;
const glm::ivec4 kMeshReviewActiveHeader(255, 255, 255, 255);
const glm::ivec4 kMeshReviewOtherHeader(150, 150, 150, 200);

// dynamic_cast yields null both for a null element and for one that is not a Label, so callers can
// pass Find or FindChild results unchecked; a layout without that label just goes without the
// text.
void SetMeshReviewLabel(GUIElement* element, const std::string& text, int font) {
  auto* label = dynamic_cast<Label*>(element);
  if (label == nullptr) return;
  label->SetText(text);
  label->SetFontIndex(font);
}

void SetMeshReviewHeader(GUIElement* element, const std::string& text, bool active) {
  auto* label = dynamic_cast<Label*>(element);
  if (label == nullptr) return;
  label->SetText(text);
  label->SetFontIndex(kMeshReviewHeaderFont);
  label->SetColour(active ? kMeshReviewActiveHeader : kMeshReviewOtherHeader);
}

// Good (1) or bad (2); any other grade reads as unreviewed.
bool IsReviewedGrade(int32_t grade) { return grade == 1 || grade == 2; }

// Lower-cased with the program's global locale, then compared byte-wise.
std::string MeshReviewSortKey(const std::string& name) {
  // Byte order alone would put "Zebra" before "apple" ('Z' is 90, 'a' is 97); with lower-cased
  // keys "apple" comes first. The fold works on one char at a time, so a multi-byte UTF-8 letter
  // is not folded as a whole.
  const std::locale locale;
  std::string key = name;
  for (char& c : key) c = std::tolower(c, locale);
  return key;
}

}  // namespace

MeshReviewMenuState::MeshReviewMenuState(MenuStateMachine* machine)
    : IState(machine), m_nameFont(TextEngine::GetInstance().GetFontIndex("Large")) {}

MeshReviewMenuState::~MeshReviewMenuState() = default;

// The grade check also guards the array index: 7 or -1 falls back to entry 0 instead of reading
// outside the table. The strings are static, so the returned pointer stays valid.
const char* MeshReviewMenuState::StatusText(int32_t grade) {
  static const char* const kStatusNames[] = {"Unreviewed", "Good", "Bad"};
  return IsReviewedGrade(grade) ? kStatusNames[grade] : kStatusNames[0];
}

GUIElement* MeshReviewMenuState::Find(const std::string& name) const {
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void MeshReviewMenuState::LoadGUI() {
  SetGUIRoot(GUILoader::GetInstance().LoadDOC("MeshReviewMenu.xml"));
  if (NQ::EventManager* events = GetEventManager()) events->Subscribe<Event>(this, NQ::kAllEventCategories);
  VoxelProject* project = GetCurrentProject();
  // Returning here leaves the row template unloaded on a first run, and Rebuild does nothing
  // without it.
  if (project == nullptr) return;
  m_meshSet = project->GetMeshSetPtr();
  const MeshManager* manager = project->GetMeshManager();
  // The map is a copy but its records are shared pointers, so a grade changed elsewhere is read at
  // the next rebuild while the set of names stays fixed. A missing manager gives an empty map and
  // the progress text "0 / 0".
  m_meshes = manager != nullptr ? manager->GetTagRecords() : decltype(m_meshes)();
  m_needsRebuild = true;
  m_buttonTemplate = GUILoader::GetInstance().LoadDOC("MeshReviewButtonTemplate.xml");
  m_sortColumn = kSortByName;
  m_sortDirection = kAscending;
  RegisterActions();
}

void MeshReviewMenuState::RegisterActions() {
  // LoadGUI may run more than once; without the clearing, m_actionNames would list each name
  // again.
  m_actions.Clear();
  m_actionNames.clear();
  AddAction("meshReview_update", [this](const Event&) { m_needsRebuild = true; });
  AddAction("mesh_action", [this](const Event& event) { ChooseMesh(event.argument); });
  AddAction("sort_name", [this](const Event&) { SortBy(kSortByName); });
  AddAction("sort_type", [this](const Event&) { SortBy(kSortByStatus); });
  AddAction("meshReview_return", [this](const Event&) { LeaveReview(); });
}

void MeshReviewMenuState::AddAction(const std::string& name, ActionTable<Event>::Handler handler) {
  m_actions.Set(name, std::move(handler));
  m_actionNames.push_back(name);
}

void MeshReviewMenuState::Update(float) {
  if (!m_needsRebuild) return;
  Rebuild();
  // The flag drops even if Rebuild gave up for want of the list or the template, so it is not
  // retried until another action asks.
  m_needsRebuild = false;
}

void MeshReviewMenuState::Close() {
  GetStateMachine()->PopState();
  GetStateMachine()->PopState();
}

void MeshReviewMenuState::OnEvent(const Event& event) { m_actions.Dispatch(event, kMeshReviewSourceFile, __LINE__); }

std::vector<MeshReviewMenuState::Row> MeshReviewMenuState::CollectRows(int& reviewed) const {
  std::vector<Row> rows;
  reviewed = 0;
  for (const auto& [name, mesh] : m_meshes) {
    // A mesh without a record still gets a row, as grade 0. Grades 1, 2, 0 and 5 make four rows
    // with reviewed at 2, shown as "2 / 4".
    const int32_t grade = mesh != nullptr ? mesh->grade : 0;
    rows.push_back({name, StatusText(grade)});
    if (IsReviewedGrade(grade)) ++reviewed;
  }
  return rows;
}

void MeshReviewMenuState::SortRows(std::vector<Row>& rows) const {
  const bool descending = m_sortDirection == kDescending;
  if (m_sortColumn == kSortByName) {
    // Descending swaps the operands rather than negating the result: a negated "less" would be
    // true for equal names, which breaks the strict ordering std::sort requires.
    std::sort(rows.begin(), rows.end(), [descending](const Row& a, const Row& b) {
      const std::string left = MeshReviewSortKey(a.name);
      const std::string right = MeshReviewSortKey(b.name);
      return descending ? right < left : left < right;
    });
  } else {
    // Status sorts by its text, so ascending runs "Bad", "Good", "Unreviewed". std::sort is not
    // stable, so rows of equal status have no promised order among themselves.
    std::sort(rows.begin(), rows.end(), [descending](const Row& a, const Row& b) {
      return descending ? b.status < a.status : a.status < b.status;
    });
  }
}

void MeshReviewMenuState::Rebuild() {
  auto* list = dynamic_cast<ScrollWindow*>(Find("ScrollList"));
  if (list == nullptr || m_buttonTemplate == nullptr) return;
  list->DeleteChildren();
  int reviewed = 0;
  std::vector<Row> rows = CollectRows(reviewed);
  SetMeshReviewLabel(Find("ProgressLabel"),
                     "Progress Reviewed: " + std::to_string(reviewed) + " / " + std::to_string(rows.size()),
                     kMeshReviewRowFont);
  SortRows(rows);
  const std::shared_ptr<MeshTag> review = m_meshSet != nullptr ? m_meshSet->GetActiveTag() : nullptr;
  // An empty name stands for "no mesh under review"; MakeRow then highlights nothing.
  const std::string reviewName = review != nullptr ? review->name : std::string();
  for (size_t i = 0; i < rows.size(); ++i) list->AddChild(MakeRow(rows[i], i, reviewName));
  LabelHeaders();
  // The scrollable length must match the tops set in MakeRow: five rows at a pitch of 60 give 300,
  // with the last row starting at 240.
  list->SetInternalLength(kRowPitch * static_cast<float>(rows.size()));
  list->SetItemSpacing(kRowPitch);
  if (NQ::EventManager* events = GetEventManager()) {
    // The rows were just created, so their listeners have to be registered after every rebuild.
    // The root can't be null here, because the list was found through it.
    GetGUIRoot()->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
  }
}

std::unique_ptr<GUIElement> MeshReviewMenuState::MakeRow(const Row& row, size_t index,
                                                         const std::string& reviewName) const {
  // The template stays untouched and serves all rows; the caller owns the clone and moves it into
  // the list.
  std::unique_ptr<GUIElement> clone = m_buttonTemplate->Clone();
  if (GUIElement* icon = clone->FindChild("icon1")) {
    GiveOwnTexture(*icon, NQ::TextureManager::GetInstance().GetTexture(kMeshReviewIcon, false));
  }
  // Drops the anchors copied from the template, so that the four below alone place the row; index
  // 3 starts at 180.
  clone->ClearAnchors();
  clone->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  clone->AddAnchor(kAnchorTop, kUnitPoints, kRowPitch * static_cast<float>(index));
  clone->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
  clone->AddAnchor(kAnchorHeight, kUnitAbsolute, kMeshReviewRowHeight);
  SetMeshReviewLabel(clone->FindChild("ButtonLabel"),
                     ShortenToWidth(row.name, m_nameFont, kMeshNameKeepWidth, kMeshNameCutWidth), kMeshReviewRowFont);
  SetMeshReviewLabel(clone->FindChild("ButtonStatusLabel"), row.status, kMeshReviewRowFont);
  if (auto* button = dynamic_cast<GUIWidget*>(clone->FindChild("Button"))) {
    button->SetAction("mesh_action");
    // The argument is the full name, not the shortened label text, because ChooseMesh needs the
    // exact map key.
    button->SetArgument(row.name);
    if (!reviewName.empty() && reviewName == row.name) {
      button->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Accent"));
    }
  }
  return clone;
}

void MeshReviewMenuState::LabelHeaders() const {
  const char* arrow = m_sortDirection == kAscending ? "\xE2\x96\xB2" : "\xE2\x96\xBC";
  const bool byName = m_sortColumn == kSortByName;
  // Both headers are rewritten each time, which takes the arrow off the column that lost the sort.
  SetMeshReviewHeader(Find("TextName"), std::string("<b>Name</b> ") + (byName ? arrow : ""), byName);
  SetMeshReviewHeader(Find("TextType"), std::string("<b>Status</b> ") + (byName ? "" : arrow), !byName);
}

void MeshReviewMenuState::ChooseMesh(const std::string& name) {
  const Core* core = GetCore();
  const BaseProject* project = core != nullptr ? core->GetProject() : nullptr;
  const MeshManager* manager = project != nullptr ? project->GetMeshManager() : nullptr;
  if (manager == nullptr || m_meshSet == nullptr) return;
  // Asking the manager again, not m_meshes, ignores a mesh removed since the menu opened. The
  // local copy keeps the iterator valid until the tag is handed over.
  const auto meshes = manager->GetTagRecords();
  const auto found = meshes.find(name);
  if (found == meshes.end()) return;
  m_meshSet->SetActiveTag(found->second);
  // The action comes from a row's button, and Rebuild deletes the rows, so moving the highlight
  // waits for Update.
  m_needsRebuild = true;
}

void MeshReviewMenuState::SortBy(int column) {
  // The direction is not remembered per column: from name ascending, "sort_name" gives name
  // descending, "sort_type" status ascending, and "sort_name" again name ascending.
  if (m_sortColumn == column) {
    m_sortDirection = m_sortDirection == kAscending ? kDescending : kAscending;
  } else {
    m_sortColumn = column;
    m_sortDirection = kAscending;
  }
  m_needsRebuild = true;
}

void MeshReviewMenuState::LeaveReview() {
  // Review mode is switched off before the pop, so nothing of this menu is needed once PopState
  // has run.
  if (m_meshSet != nullptr) m_meshSet->SetReviewMode(false);
  GetStateMachine()->PopState();
}
