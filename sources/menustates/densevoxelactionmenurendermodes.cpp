// The render-mode row of the volume action menu: one box per shader option
// of the volume render scheme, then "Surface" (the surface scheme) and
// "Average" (neither emission nor maximum projection). The boxes follow the
// current scheme every frame; a click switches scheme or option and tells
// the room's peers.
#include <algorithm>
#include <vector>

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "menustates/actionmenuservices.h"
#include "menustates/densevoxelactionmenustate.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Used both to fetch or activate a scheme and to compare with the current render ID, so these must
// match the order of the schemes.
constexpr int kVolumeSchemeIndex = 0;
constexpr int kSurfaceSchemeIndex = 1;
// Places along the row, in box widths w: "GRAD" opens a gap, a divider
// takes a share, and the fixed boxes sit in the gap's last places.
constexpr float kGradientGapWidths = 2.4f;
constexpr float kDividerWidths = 0.4f;
// These places are already percents once multiplied by w, unlike the two widths above, which are
// multiplied by 100 later. With w = 0.1, "Surface" sits at 25 percent and "Average" at 35.
constexpr float kSurfaceBoxPlace = 250.0f;
constexpr float kAverageBoxPlace = 350.0f;
constexpr float kAverageDividerPlace = 420.0f;
constexpr float kOptionDividerOffset = 120.00001f;

CheckBox* RenderModeCheckBox(GUIElement* cell) {
  return cell != nullptr ? dynamic_cast<CheckBox*>(cell->FindChild("CheckBox")) : nullptr;
}

}  // namespace

// The name is how RefreshRenderModeButtons finds the cell again, and the argument is what
// OnRenderModeBox acts on. They differ for the fixed boxes, such as "Surface" and "SURFACE".
std::unique_ptr<GUIElement> DenseVoxelActionMenuState::MakeRenderModeBox(const std::string& name,
                                                                       const std::string& text,
                                                                       const std::string& argument, float place,
                                                                       bool greyed) const {
  std::unique_ptr<GUIElement> cell = m_checkBoxTemplate->Clone();
  cell->SetName(name);
  cell->SetAnchor(kAnchorLeft, kUnitPercent, place);
  if (CheckBox* box = RenderModeCheckBox(cell.get())) {
    box->SetAction("checkbox_action");
    box->SetArgument(argument);
    // A greyed option loses its box but keeps a dark label, so the other places in the row do not
    // shift.
    if (greyed) {
      box->SetEnabled(false);
      box->SetVisible(false);
    }
  }
  if (auto* label = dynamic_cast<Label*>(cell->FindChild("CheckBoxLabel"))) {
    label->SetText(text);
    if (greyed) label->GetRenderProxy().SetColor(glm::vec4(30.0f, 30.0f, 30.0f, 255.0f) / 255.0f);
  }
  return cell;
}

void DenseVoxelActionMenuState::AddRenderModeDivider(GUIElement& row, float place) const {
  // Dividers are optional: without the template the row is built with its boxes alone.
  if (m_dividerTemplate == nullptr) return;
  std::unique_ptr<GUIElement> divider = m_dividerTemplate->Clone();
  divider->SetAnchor(kAnchorTop, kUnitPoints, -1.0f);
  divider->SetAnchor(kAnchorLeft, kUnitPercent, place);
  row.AddChild(std::move(divider));
}

void DenseVoxelActionMenuState::BuildRenderModeRow() {
  GUIElement* row = Element("CheckBoxPanel");
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  const SchemeRender* current = CurrentRender();
  if (row == nullptr || schemes == nullptr || current == nullptr || m_checkBoxTemplate == nullptr) return;
  row->DeleteChildren();
  const SchemeRender* volume = schemes->GetRender(kVolumeSchemeIndex);
  if (volume == nullptr) return;
  std::vector<RenderOption> options = volume->GetOptions();
  // Works on a local copy, so the scheme keeps its own order. As the loop runs backwards, this
  // exchanges the second and third places: A B C D is shown as D B C A instead of D C B A.
  if (options.size() >= 3) std::swap(options[options.size() - 3], options[options.size() - 2]);
  // The two extra shares are for "Surface" and "Average": eight options give w = 0.1.
  const float w = 1.0f / static_cast<float>(options.size() + 2);
  const bool surfaceCurrent = schemes->GetCurrentRenderID() == kSurfaceSchemeIndex;
  float s = 0.0f;
  // s is the running offset as a fraction of the row. With w = 0.1 and no dividers, the first two
  // boxes land at 5 and 15 percent; "GRAD" in third place first adds 0.24 and lands at 49, which
  // leaves the gap for the fixed boxes.
  for (auto option = options.rbegin(); option != options.rend(); ++option) {
    // Skipped without moving s, though the option still counts in w.
    if (option->name == "DIFF") continue;
    if (option->name == "GRAD") s += kGradientGapWidths * w;
    // An option is greyed while the option named by its hideif is on in the current render; "GRAD"
    // is also greyed under the surface scheme.
    const bool greyed = (!option->hideif.empty() && current->IsOptionEnabled(option->hideif)) ||
                        (surfaceCurrent && option->name == "GRAD");
    row->AddChild(MakeRenderModeBox(option->name, option->text, option->name, 50.0f * w + 100.0f * s, greyed));
    if (option->addDivider == "True") {
      AddRenderModeDivider(*row, kOptionDividerOffset * w + 100.0f * s);
      s += kDividerWidths * w;
    }
    s += w;
  }
  row->AddChild(MakeRenderModeBox("Surface", "Surface", "SURFACE", kSurfaceBoxPlace * w, false));
  row->AddChild(MakeRenderModeBox("Average", "Average", "AVERAGE", kAverageBoxPlace * w, false));
  AddRenderModeDivider(*row, kAverageDividerPlace * w);
  if (NQ::EventManager* events = GetEventManager()) row->RegisterListeners(events, 1);
}

void DenseVoxelActionMenuState::RefreshRenderModeButtons() {
  GUIElement* row = Element("CheckBoxPanel");
  const SchemeRender* current = CurrentRender();
  if (row == nullptr || current == nullptr) return;
  // "Average" is no option of the scheme but is derived: it holds until emission or maximum
  // projection is found switched on.
  bool average = true;
  for (const RenderOption& option : current->GetOptions()) {
    CheckBox* box = RenderModeCheckBox(row->FindChild(option.name));
    if (box == nullptr) continue;
    const bool on = current->IsOptionEnabled(option.name);
    if (on && (option.name == "MAXPROJECTION" || option.name == "EMISSION")) average = false;
    box->SetChecked(on);
  }
  const bool surface = current->GetName() == "Surface";
  if (CheckBox* box = RenderModeCheckBox(row->FindChild("Surface"))) box->SetChecked(surface);
  // The surface scheme takes precedence, so "Surface" and "Average" are never both checked.
  if (CheckBox* box = RenderModeCheckBox(row->FindChild("Average"))) box->SetChecked(average && !surface);
}

void DenseVoxelActionMenuState::OnRenderModeBox(const Event& event) {
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  if (schemes == nullptr || CurrentRender() == nullptr) return;
  // Clicks are ignored while a narration plays; the next refresh sets the boxes back to the
  // scheme's real state.
  if (m_services->GetNarrationState() == ActionMenuServices::kNarrationPlaying) return;
  if (GUIElement* icon = Element("Save icon")) {
    icon->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("White"));
  }
  // Read before any switch, because activating another scheme changes which render CurrentRender()
  // returns. Both are written back below, so region and cut plane carry over.
  const bool roi = CurrentRender()->IsOptionEnabled("ROI");
  const bool cutPlane = CurrentRender()->IsOptionEnabled("CUT_PLANE");
  if (event.argument == "SURFACE") {
    // Unchecking "Surface" returns to the volume scheme.
    schemes->ActivateRender(event.state ? kSurfaceSchemeIndex : kVolumeSchemeIndex, false);
  } else if (event.argument == "AVERAGE") {
    schemes->ActivateRender(kVolumeSchemeIndex, false);
    // Averaging is reached by switching both other projections off, whatever the box's new state,
    // so clicking it again keeps it on.
    CurrentRender()->EnableOption("EMISSION", false, true);
    CurrentRender()->EnableOption("MAXPROJECTION", false, true);
  } else if (event.argument == "COLORMAP" || event.argument == "ZMAP") {
    // These two apply to whichever scheme is current, so colouring the surface does not switch
    // back to the volume.
    CurrentRender()->EnableOption(event.argument, event.state, true);
  } else {
    // The remaining options are set on the volume scheme, so clicking one also leaves the surface
    // scheme.
    schemes->ActivateRender(kVolumeSchemeIndex, false);
    CurrentRender()->EnableOption(event.argument, event.state, true);
  }
  CurrentRender()->EnableOption("ROI", roi, false);
  CurrentRender()->EnableOption("CUT_PLANE", cutPlane, false);
  // Sent after ROI and CUT_PLANE are restored, so the variant is read from the final set of
  // options.
  SendRenderModeToPeers();
  RequestRefresh();
  RefreshWorldStateKeyFrame(*this);
}

void DenseVoxelActionMenuState::SendRenderModeToPeers() {
  MultiplayerClient* client = GetCore()->GetMultiplayerClient();
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  if (client == nullptr) return;
  // Relies on the caller having made sure of a current render, as OnRenderModeBox does at its
  // start.
  const int variant = CurrentRender()->GetActiveVariant();
  const int scheme = schemes->GetCurrentRenderID();
  if (m_project == GetCore()->GetAttachedProject()) {
    client->UpdateAttachedShaderVariant(variant);
    client->UpdateAttachedShaderRenderID(scheme);
  } else {
    client->UpdateShaderVariant(variant);
    client->UpdateShaderRenderID(scheme);
  }
}
