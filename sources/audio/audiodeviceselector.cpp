/*
 * Opens the sound output and the microphone, and switches either one while the program runs.
 * Output is a single OpenAL context; its device is asked of the context when needed and not stored
 * beside it. Input goes through a backend that opens capture devices by name. Construction opens
 * the default devices first and then moves to the configured ones if they are on offer.
 */
#include "audio/audiodeviceselector.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "audio/audiodrivermessages.h"
#include "audio/audioinput.h"
#include "audio/capturesamplerate.h"
#include "audio/openalinput.h"
#include "configsettings/configmanager.h"

namespace {

std::string Text(const ALCchar* text) { return text ? text : ""; }

// On null the device stays open and remains the caller's to close.
ALCcontext* OpenContext(ALCdevice* device) {
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) return nullptr;
  alcMakeContextCurrent(context);
  alcProcessContext(context);
  return context;
}

// A static inside a function is made on first use, so it is ready even if called during static
// initialisation.
std::shared_ptr<AudioInputBackend>& DefaultInputBackend() {
  static std::shared_ptr<AudioInputBackend> inputs;
  return inputs;
}

// The caller's backend wins, then the one set as default, then a new OpenAL one.
std::shared_ptr<AudioInputBackend> InputsOrDefault(std::shared_ptr<AudioInputBackend> inputs) {
  if (inputs) return inputs;
  if (DefaultInputBackend()) return DefaultInputBackend();
  return std::make_shared<OpenALInputBackend>();
}

}  // namespace

// Affects only selectors constructed afterwards, as each takes its backend in its constructor.
void AudioDeviceSelector::SetDefaultInputBackend(std::shared_ptr<AudioInputBackend> inputs) {
  DefaultInputBackend() = std::move(inputs);
}

AudioDeviceSelector::AudioDeviceSelector(std::shared_ptr<AudioInputBackend> inputs)
    : m_inputs(InputsOrDefault(std::move(inputs))) {
  RouteAudioDriverMessagesToLog();
  if (ALCdevice* device = alcOpenDevice(nullptr)) {
    m_context = OpenContext(device);
    if (!m_context) alcCloseDevice(device);
  }
  // The capture device is opened but not started here; SetInputDevice is what starts one.
  m_capture = m_inputs->Open("", captureSampleRate, kCaptureBufferSamples);
  ApplyConfiguredDevices();
}

void AudioDeviceSelector::ApplyConfiguredDevices() {
  const std::string input = ConfigManager::GetStringVariable("defaultAudioInput");
  const std::string output = ConfigManager::GetStringVariable("defaultAudioOutput");
  // A configured name that is no longer offered, such as an unplugged microphone, is passed over
  // and the device already open stays.
  if (!input.empty() && input != GetCurrentInputDeviceName() && Offers(GetAvailableInputDeviceNames(), input)) {
    SetInputDevice(input);
  }
  if (!output.empty() && output != GetCurrentOutputDeviceName() && Offers(GetAvailableOutputDeviceNames(), output)) {
    SetOutputDevice(output);
  }
}

AudioDeviceSelector::~AudioDeviceSelector() {
  m_capture.reset();
  if (!m_context) return;
  // Asked before the context is destroyed, since afterwards there is nothing to ask. OpenAL wants
  // the context released as current, then destroyed, and the device closed last.
  ALCdevice* device = alcGetContextsDevice(m_context);
  if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(m_context);
  if (device) alcCloseDevice(device);
}

bool AudioDeviceSelector::Offers(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> AudioDeviceSelector::GetAvailableInputDeviceNames() const {
  return m_inputs->GetDeviceNames();
}

std::vector<std::string> AudioDeviceSelector::GetAvailableOutputDeviceNames() const {
  // OpenAL returns the names as one block, each ended by a NUL and the whole by a second NUL.
  return OpenALInputBackend::ParseDeviceList(alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
}

std::string AudioDeviceSelector::GetCurrentInputDeviceName() const {
  return m_capture ? m_capture->GetName() : "";
}

std::string AudioDeviceSelector::GetCurrentOutputDeviceName() const {
  ALCdevice* device = m_context ? alcGetContextsDevice(m_context) : nullptr;
  return device ? Text(alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)) : "";
}

std::string AudioDeviceSelector::GetDefaultInputDeviceName() const { return m_inputs->GetDefaultDeviceName(); }

std::string AudioDeviceSelector::GetDefaultOutputDeviceName() const {
  return Text(alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER));
}

bool AudioDeviceSelector::SetInputDevice(const std::string& name) {
  // The old capture is released before the new one opens, so the same device can be opened again.
  // If the open fails, no input remains and the current name reads as empty.
  m_capture.reset();
  m_capture = m_inputs->Open(name, captureSampleRate, kCaptureBufferSamples);
  if (!m_capture) return false;
  m_capture->Start();
  return true;
}

bool AudioDeviceSelector::SetOutputDevice(const std::string& name) {
  // The new device and context are both made before the old ones are touched, so a failure at
  // either step leaves the current output playing.
  ALCdevice* device = alcOpenDevice(name.c_str());
  if (!device) return false;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return false;
  }
  if (m_context) {
    ALCdevice* old = alcGetContextsDevice(m_context);
    if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    if (old) alcCloseDevice(old);
  }
  m_context = context;
  alcMakeContextCurrent(m_context);
  alcProcessContext(m_context);
  // Sources belong to the context they were made in and do not carry over to the new one; the flag
  // records that the context was replaced.
  m_contextDirty = true;
  // Listener gain is state of the current context and starts at 1 in a new one, so it is set again
  // after the switch.
  alListenerf(AL_GAIN, ConfigManager::GetFloatVariable("globalAudioGain"));
  return true;
}
