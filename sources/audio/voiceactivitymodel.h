#pragma once
// What the voice-activity detector asks of a speech model: a slow import
// (on a task worker), a model load and per-file answers (on the render
// thread). The engine's own layers link no interpreter: the Python module
// registers the Silero model behind this (VoiceActivityDetector::
// SetModelFactory); without one the detector never hears speech.
#include <string>

class VoiceActivityModel {
 public:
  virtual ~VoiceActivityModel() = default;
  // Task worker. False when the package cannot be imported.
  virtual bool Import() = 0;
  // Render thread, after a successful Import. False when no model loads.
  virtual bool Load() = 0;
  // Render thread: whether the wave file holds at least one stretch of
  // speech of 50 ms or more. A failed call answers false.
  virtual bool HasSpeech(const std::string& wavePath) = 0;
};
