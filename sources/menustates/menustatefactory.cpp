/*
 * Maps type ids to the functions that construct the matching states. One shared table, filled with
 * defaults on first use, serves registration, lookup and construction. Scoped goes through the
 * same Register and Find to swap an entry and restore it, so an override is seen by the whole
 * program while it lasts.
 */
#include "menustates/menustatefactory.h"

#include <map>
#include <utility>

#include "menustates/colorswitchmenustate.h"
#include "menustates/configmenustate.h"
#include "menustates/demomodemenustate.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/transferfunctionmenustate.h"
#include "menustates/helpmenustate.h"
#include "menustates/mainmenustate.h"
#include "menustates/projectviewermenustate.h"
#include "menustates/toolselectionmenustate.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

std::map<IState::MenuID, MenuStateFactory::Maker>& Makers() {
  // As a local static the table is built at the first call, so a Register that runs during another
  // file's static initialisation still finds the defaults in place and can replace them.
  static std::map<IState::MenuID, MenuStateFactory::Maker> makers{
      {IState::kIdleState, MenuStateFactory::MakerOf<DemoModeMenuState>()},
      {IState::kColorSwitchState, MenuStateFactory::MakerOf<ColorSwitchMenuState>()},
      {IState::kTransferFunctionState, MenuStateFactory::MakerOf<TransferFunctionMenuState>()},
      {IState::kConfigMenuState, MenuStateFactory::MakerOf<ConfigMenuState>()},
      {IState::kProjectBaseState, MenuStateFactory::MakerOf<DenseVoxelActionMenuState>()},
      {IState::kMainMenuState, MenuStateFactory::MakerOf<MainMenuState>()},
      {IState::kHelpMenuState, MenuStateFactory::MakerOf<HelpMenuState>()},
      {IState::kProjectViewerState, MenuStateFactory::MakerOf<ProjectViewerMenuState>()},
      {IState::kToolSelectionState, MenuStateFactory::MakerOf<ToolSelectionMenuState>()},
  };
  return makers;
}

}  // namespace

void MenuStateFactory::Register(IState::MenuID id, Maker maker) {
  if (maker) {
    Makers()[id] = std::move(maker);
  } else {
    Makers().erase(id);
  }
}

const MenuStateFactory::Maker& MenuStateFactory::Find(IState::MenuID id) {
  // The shared empty maker gives an unknown id something to refer to, as Find returns a reference.
  static const Maker kNone;
  const auto found = Makers().find(id);
  return found != Makers().end() ? found->second : kNone;
}

std::unique_ptr<IState> MenuStateFactory::Make(IState::MenuID id, MenuStateMachine* owner) {
  const Maker& maker = Find(id);
  if (!maker) {
    LOG_WARNING("No menu state of type %d", static_cast<int>(id));
    return nullptr;
  }
  return maker(owner);
}

// The earlier maker is copied before Register overwrites it. If there was none, the copy is empty
// and the destructor's Register erases the entry again.
MenuStateFactory::Scoped::Scoped(IState::MenuID id, Maker maker) : m_id(id), m_previous(Find(id)) {
  Register(id, std::move(maker));
}

MenuStateFactory::Scoped::~Scoped() { Register(m_id, std::move(m_previous)); }
