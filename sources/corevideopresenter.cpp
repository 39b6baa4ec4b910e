/*
 * Forwards the decoder's requests to services taken from the Core at each call; a missing
 * narration player counts as idle.
 */
#include "corevideopresenter.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "scene/roommanager.h"
#include "taskmanager/taskmanager.h"

int CoreVideoPresenter::GetNarrationState() const {
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  return player != nullptr ? player->GetState() : NarrationAudio::Idle;
}

void CoreVideoPresenter::DisplayRaster(const Raster& picture) {
  if (RoomManager* room = m_core->GetRoom()) room->DisplayRaster(picture, true);
}

void CoreVideoPresenter::ShowPrompt(const std::string& message, float seconds) {
  Core* core = m_core;
  // The job captures copies and no `this`: the shared flag outlives the presenter, so a late job
  // can still read it and return before touching the Core.
  const std::shared_ptr<bool> alive = m_alive;
  const auto show = [core, alive, message, seconds] {
    if (!*alive) return;
    if (MenuStateMachine* menus = core->GetMenuStateMachine()) menus->ShowPrompt(message, seconds);
  };
  if (std::this_thread::get_id() == m_renderThread) {
    show();
  } else {
    TaskManager::GetInstance().RunOnMainThread(show);
  }
}
