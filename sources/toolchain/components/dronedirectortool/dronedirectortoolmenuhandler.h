#pragma once
// DroneDirectorToolMenuHandler: the drone director's menu,
// "DroneDirectorToolMenu.xml". Teleprompter: shown or hidden, scroll speed
// (shown as a percentage), font size (six named steps, "Large" to
// "Smallest", never past either end), one script alone or the scrolling
// list, and the script shown, chosen from a list of the teleprompter's
// scripts (rows from "ScriptToolButtonTemplate.xml", 85 points apart, the
// chosen one highlighted, "default_text" when there are none). Drone: on
// or off, its focus (data or user) and the mirror size.
//
// The settings "scrollSpeed", "teleprompterFontSize", "SingleScript" and
// "mirrorSize" are stored at once. A stored font size outside 0..5 is read
// as the nearest end of that range.
//
// The hands keep the focus label in step through the drone's pair of
// refresh flags: an event on the left hand's menu sets the first entry,
// on the right hand's the second; the right menu refreshes on the first,
// the left on the second, each clearing only its own.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class DroneCamera;
class Teleprompter;

class DroneDirectorToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 85.0f;
  static constexpr float kListTail = 30.0f;
  static constexpr float kSnapStep = 75.0f;
  static constexpr int kFontSizeCount = 6;

  explicit DroneDirectorToolMenuHandler(Tool* tool);
  ~DroneDirectorToolMenuHandler() override;

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void Update(float seconds) override;

  // The name of font size `index`, the index held to 0..5 first.
  static const char* FontSizeName(int index);
  // The stored font size held to 0..5.
  static int StoredFontSize();
  // The value labels: 0.5 -> "50%", 1.25 -> "1.25".
  static std::string ScrollSpeedText(float speed);
  static std::string MirrorSizeText(float size);
  const std::string& GetSelectedScript() const { return m_selectedScript; }

 private:
  DroneCamera* Drone() const;
  Teleprompter* Prompter() const;
  void ShowFocus() const;
  void ShowScrollSpeed(float speed) const;
  void ShowMirrorSize(float size) const;
  void StepFontSize(int step) const;
  void SetSingleScript(bool single) const;
  void MarkOtherHand() const;
  void RebuildScriptList();

  std::unique_ptr<GUIElement> m_buttonTemplate;
  std::string m_selectedScript;
  bool m_listDirty = false;
};
