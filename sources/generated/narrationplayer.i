// The narration player as the hosts reach it through Core (or make their
// own): recording with its countdown, the save prompt's answer, playback
// with pause, resume, seeking and speed, the menus' flag pairs, the
// library narrations by name, converting old narrations, trimming,
// replacing and re-dubbing the audio, rewriting the narrator's avatar and
// colour, and the five host callbacks. Its services, the voice buffer the
// audio scene hands it, its frame steps' helpers and the rewriting passes
// over a stream stay native.
%{
#include "narration/narrationplayer.h"
%}

%warnfilter(402) NarrationPlayer;
%ignore NarrationPlayer::NarrationPlayer(Core*, std::unique_ptr<NarrationServices>);
%ignore NarrationPlayer::UpdateAudioBuffer;
%ignore NarrationPlayer::ResetAudioSource;
%ignore NarrationPlayer::SetToolchain;
%ignore NarrationPlayer::InjectDB;
%ignore NarrationPlayer::GetCurrentDBAccessor;
%ignore NarrationPlayer::GetRecordingIndex;
%ignore NarrationPlayer::GetRecordingSeekThumbnails;
%ignore NarrationPlayer::GetRecording;
%ignore NarrationPlayer::ReplayRecordedFrames;
%ignore NarrationPlayer::SpunTransform;
%ignore NarrationPlayer::kVoiceBufferBytes;
%ignore NarrationPlayer::EditNarrationConstants;
%ignore NarrationPlayer::ReplaceVoiceMagnitudes;
%ignore NarrationAudio;
// A host's player reads its Core at every call: none is refused.
%typemap(check) Core* core {
  if (!$1) SWIG_exception(SWIG_ValueError, "a narration player needs its Core");
}
%include "narration/narrationplayer.h"
%clear Core* core;
