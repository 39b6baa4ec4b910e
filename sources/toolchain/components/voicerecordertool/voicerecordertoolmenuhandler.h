#pragma once
// VoiceRecorderToolMenuHandler: the voice recorder's menu,
// "VoiceRecorderToolMenu.xml": a record and a stop button (the usable one
// "White", the other "InactiveLightGray"), the state line and the list of
// the clips in the recorder's folder (rows of
// "NarratorToolButtonTemplate.xml" without folder icons, 85 points apart,
// carrying no action).
//
// A stop from either hand's radial item or menu marks both hands' entries
// of the recorder's flag pair (first entry the right hand's tool); each
// hand rebuilds its list on its own entry and clears only that one.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class AudioRecorder;

class VoiceRecorderToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 85.0f;
  static constexpr float kListTail = 30.0f;
  static constexpr float kSnapStep = 75.0f;

  explicit VoiceRecorderToolMenuHandler(Tool* tool);
  ~VoiceRecorderToolMenuHandler() override;

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void Update(float seconds) override;

 private:
  AudioRecorder* Recorder() const;
  void SetButtonActive(const char* name, bool active) const;
  void ShowState(int state) const;
  void TakeOwnRefresh();
  void RebuildClipList();

  std::unique_ptr<GUIElement> m_entryTemplate;
  bool m_listDirty = false;
};
