#pragma once
// CaptureQualityKeeper: the user's render settings that the video capture
// mode overrides, kept per project slot (the main project's and the
// attached project's) until the mode ends. Saving takes the current
// render's "Quality" slider value and the volume renderer's foveation flag
// and puts the slider at its minimum; recovering puts both back. A saved
// quality of -1 means nothing is kept, so recovering twice restores once.
//
// Thread: the frame thread; no locks. Projects are borrowed for the call.
class VoxelProject;

class CaptureQualityKeeper {
 public:
  static constexpr float kNothingSaved = -1.0f;

  // Nothing for a null project. A render without a "Quality" slider keeps
  // its settings; the foveation flag is saved whatever the slider.
  void Save(VoxelProject* project);
  void Recover(VoxelProject* project);

  float GetSavedQuality(bool attached) const { return m_slots[attached ? 1 : 0].quality; }

 private:
  struct Slot {
    float quality = kNothingSaved;
    bool foveation = false;
  };

  Slot m_slots[2];
};
