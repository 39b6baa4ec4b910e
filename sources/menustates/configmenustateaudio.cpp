// The Audio tab: the microphone and playback device lists (rebuilt when
// the devices or the device in use change), the microphone level bars, the
// global volume, spatial audio and the test tone.
#include <memory>
#include <string>
#include <vector>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqgui/guiactor.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"

namespace {

// Items stand 80 points apart; the list scrolls 90 points per item and
// snaps to them.
constexpr float kDeviceItemPitchPoints = 80.0f;
constexpr float kDeviceScrollPointsPerItem = 90.0f;
// The bar elements are named input1 to input5, so a change here needs matching elements in the
// layout.
constexpr int kLevelBars = 5;
// The slider is placed from globalAudioGain without scaling, so this limit is in the unit of the
// setting.
constexpr float kGlobalGainMax = 4.0f;

// A missing audio scene gives an empty pointer, so callers test the selector and need no separate
// test for the scene.
std::shared_ptr<AudioDeviceSelector> DeviceSelectorOf(const AudioScene* audio) {
  return audio != nullptr ? audio->GetDeviceSelector() : nullptr;
}

}  // namespace

void ConfigMenuState::RefreshAudioTab() {
  // Nothing is built here. The flags make the next CheckDevices call rebuild both lists, even if
  // count and device in use are unchanged.
  m_inputListDirty = m_outputListDirty = true;
  // Both lists share one handler and the flag tells them apart. The chosen device's name arrives
  // in event.argument.
  Bind("select_audio_input", [this](const Event& event) { OnSelectDevice(event, true); });
  Bind("select_audio_output", [this](const Event& event) { OnSelectDevice(event, false); });
  Bind("button_audioOutputTest", [this](const Event&) {
    // The scene is looked up when the button is pressed, so the handler keeps no pointer to it.
    if (AudioScene* audio = Audio()) audio->QueueTone(true);
  });
  Bind("useSpatialAudio", [](const Event& event) { ConfigManager::SetBoolVariable("useSpatialAudio", event.state); });
  Bind("global_volume", [this](const Event& event) { OnGlobalVolume(event); });
  if (auto* volume = dynamic_cast<Slider*>(Find("global_volume_slider"))) {
    // The range comes before the value, so that the stored gain is placed on the 0 to 4 scale.
    volume->SetRange(0.0f, kGlobalGainMax);
    volume->SetValue(ConfigManager::GetFloatVariable("globalAudioGain"));
  }
  SetChecked("check_useSpatialAudio", ConfigManager::GetBoolVariable("useSpatialAudio"));
}

// A list is rebuilt when its dirty flag is set or when the device count or the device in use
// differs from what the last rebuild stored. The two lists are judged separately, so a new
// microphone leaves the speaker list alone.
void ConfigMenuState::CheckDevices() {
  const std::shared_ptr<AudioDeviceSelector> selector = DeviceSelectorOf(Audio());
  if (selector != nullptr) {
    if (m_inputListDirty || static_cast<int32_t>(selector->GetAvailableInputDeviceNames().size()) != m_inputDeviceCount ||
        selector->GetCurrentInputDeviceName() != m_inputDeviceName) {
      m_inputListDirty = false;
      RebuildInputDeviceList();
    }
    if (m_outputListDirty ||
        static_cast<int32_t>(selector->GetAvailableOutputDeviceNames().size()) != m_outputDeviceCount ||
        selector->GetCurrentOutputDeviceName() != m_outputDeviceName) {
      m_outputListDirty = false;
      RebuildOutputDeviceList();
    }
  }
  // The bars are updated on each call, with or without a selector, since they depend on the
  // scene's amplitude alone.
  UpdateInputLevelBars();
}

void ConfigMenuState::RebuildInputDeviceList() { RebuildDeviceList(true); }

void ConfigMenuState::RebuildOutputDeviceList() { RebuildDeviceList(false); }

void ConfigMenuState::RebuildDeviceList(bool input) {
  if (m_currentTab != kAudioTab) return;
  const std::shared_ptr<AudioDeviceSelector> selector = DeviceSelectorOf(Audio());
  GUIElement* itemTemplate = input ? m_inputItemTemplate.get() : m_outputItemTemplate.get();
  auto* container = dynamic_cast<ScrollWindow*>(
      Find(input ? "audio_input_list_container" : "audio_output_list_container"));
  // These tests come before anything is stored or deleted, so a missing selector, template or
  // container leaves the old list standing.
  if (selector == nullptr || itemTemplate == nullptr || container == nullptr) return;
  // Device in use and count are copied into the members that CheckDevices compares against.
  // Without that, each later check would see a difference and build the list again.
  const std::string inUse = input ? selector->GetCurrentInputDeviceName() : selector->GetCurrentOutputDeviceName();
  const std::vector<std::string> names =
      input ? selector->GetAvailableInputDeviceNames() : selector->GetAvailableOutputDeviceNames();
  (input ? m_inputDeviceCount : m_outputDeviceCount) = static_cast<int32_t>(names.size());
  (input ? m_inputDeviceName : m_outputDeviceName) = inUse;
  // Listeners are taken off before the children are deleted, so the event manager is not left with
  // registrations of destroyed elements.
  container->ForEachChild([](GUIElement* child) { child->UnregisterListeners(); });
  container->DeleteChildren();
  NQ::EventManager* events = GetEventManager();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::unique_ptr<GUIElement> item = itemTemplate->Clone();
    // The position follows from the index: the first item sits at 0 points, the third at 80 * 2 =
    // 160.
    item->SetAnchor(kAnchorTop, kUnitPoints, kDeviceItemPitchPoints * static_cast<float>(i));
    GUIElement* button = item->FindChild("item_root");
    // The device name travels as the button's argument, which is what OnSelectDevice hands to the
    // selector.
    if (auto* widget = dynamic_cast<GUIWidget*>(button)) widget->SetArgument(name);
    if (auto* label = dynamic_cast<Label*>(item->FindChild("item_name"))) {
      label->SetText(input ? ConfigMenuRules::MicrophoneListName(name) : ConfigMenuRules::SpeakerListName(name));
    }
    if (button != nullptr) {
      // Devices are told apart by name, so the entry whose name equals the one in use gets the
      // highlight colour.
      if (name == inUse) button->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Button"));
      // The rename gives the button a name of its own in the list. It has to follow the FindChild
      // lookup, which relies on the template's name item_root.
      button->SetName("item_root_" + name);
    }
    // Registration comes before AddChild because item is empty once it has been moved into the
    // container.
    if (events != nullptr) item->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
    container->AddChild(std::move(item));
  }
  // Three devices give a scroll length of 90 * 3 = 270 points, and an empty list gives 0.
  container->SetInternalLength(kDeviceScrollPointsPerItem * static_cast<float>(names.size()));
  container->SetItemSpacing(kDeviceScrollPointsPerItem);
}

void ConfigMenuState::UpdateInputLevelBars() {
  const AudioScene* audio = Audio();
  // Without an audio scene the amplitude counts as 0, so the bars fall to their level for silence.
  const int amplitude = audio != nullptr ? audio->GetCaptureAmplitude() : 0;
  for (int bar = 0; bar < kLevelBars; ++bar) {
    // Elements count from 1 and the rule counts from 0: bar 0 drives input1.
    if (GUIElement* element = Find("input" + std::to_string(bar + 1))) {
      element->SetAnchor(kAnchorHeight, kUnitPercent, ConfigMenuRules::LevelBarPercent(amplitude, bar));
    }
  }
}

void ConfigMenuState::OnSelectDevice(const Event& event, bool input) {
  const std::shared_ptr<AudioDeviceSelector> selector = DeviceSelectorOf(Audio());
  if (selector == nullptr) return;
  // If the selector refuses the device, neither the list nor the stored default changes. On
  // success the dirty flag makes the next CheckDevices move the highlight.
  if (!(input ? selector->SetInputDevice(event.argument) : selector->SetOutputDevice(event.argument))) return;
  (input ? m_inputListDirty : m_outputListDirty) = true;
  ConfigManager::SetStringVariable(input ? "defaultAudioInput" : "defaultAudioOutput", event.argument);
}

// The host hears of the new volume on release through its volume callback.
void ConfigMenuState::OnGlobalVolume(const Event& event) {
  // The gain follows the slider while it is still being dragged; just the callback waits for the
  // end of the drag.
  if (AudioScene* audio = Audio()) audio->SetGlobalGain(event.value);
  if (event.inProgress || GetCore() == nullptr) return;
  if (CSharpCallback* callback = GetCore()->GetVolumeCallback()) callback->PerformVoidCallback();
}
