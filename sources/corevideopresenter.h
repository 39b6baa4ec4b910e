#pragma once
// CoreVideoPresenter: the video decoder's view of the Core: the narration
// player's state, the room's display and the menus' self-closing notice.
// Each is looked up at the call, so a Core without a window (no room, no
// menus) shows nothing. A notice raised on another thread (a host opening
// a video) is posted to the render thread's main-thread jobs, as the menus
// are the render thread's.
//
// Ownership: made by the Core for its decoder, which owns it; it borrows
// the Core. The render thread is the thread that makes it.
#include <memory>
#include <thread>

#include "audio/videopresenter.h"

class Core;

class CoreVideoPresenter : public VideoPresenter {
 public:
  explicit CoreVideoPresenter(Core* core) : m_core(core), m_renderThread(std::this_thread::get_id()) {}
  // A notice still waiting for the render thread is dropped.
  ~CoreVideoPresenter() override { *m_alive = false; }

  int GetNarrationState() const override;
  void DisplayRaster(const Raster& picture) override;
  void ShowPrompt(const std::string& message, float seconds) override;

 private:
  Core* m_core;
  std::thread::id m_renderThread;
  // Read and cleared on the render thread only.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
