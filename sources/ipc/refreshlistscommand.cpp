/*
 * Posts one completion that refreshes both tree views, tells the main menu to reload its list and
 * then replies. An absent card manager or menu machine skips its own part; the reply stays the
 * same.
 */
#include "ipc/refreshlistscommand.h"

#include "cards/cardmanager.h"
#include "core.h"
#include "ipc/remotecommandjobs.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"

void RefreshListsCommand::Execute(const char*, size_t) {
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    if (CardManager* cards = GetCore()->GetCardManager()) {
      cards->RefreshProjectTreeView();
      cards->RefreshPresentationTreeView();
    }
    // The main menu's project list follows the host's.
    MenuStateMachine* menus = GetCore()->GetMenuStateMachine();
    // The event is published only while the main menu state is the given one.
    if (menus != nullptr && menus->GetEventManager() != nullptr && menus->IsGivenState(IState::kMainMenuState)) {
      NQ::BasicEvents::GUIAction refresh;
      refresh.action = "mm_refresh_scroll_items";
      menus->GetEventManager()->Publish(refresh, MenuStateMachine::kMenuEventMask);
    }
    FinishWith("Refreshed project and presentation list.");
  });
}
