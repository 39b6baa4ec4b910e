#pragma once
// LabelDictation: a new label template spoken into the Core's voice
// prompt ("Dictate new label:", "Save" and "Cancel", dictation ending
// after kSilenceSeconds of silence, every transcription passed through
// RemoveForbiddenLabelCharacters). "Save" stores the prompt's text as a
// template of the project that was current when the dictation started,
// reloads its label manager and makes the new template current, which
// marks both hands' label menus dirty. An empty text, or a project closed
// meanwhile, creates nothing. The label tool's radial item and its menu's
// add button both start it.
//
// Thread: render thread; the accept callback runs later as a main-thread
// job.
class Core;
class VoxelProject;

class LabelDictation {
 public:
  static constexpr float kSilenceSeconds = 2.0f;

  // Nothing without a current project or a voice prompt.
  static void Start(Core* core);
  // What "Save" does, for the project bound at the start.
  static void CreateDictatedLabel(Core* core, const VoxelProject* bound);
};
