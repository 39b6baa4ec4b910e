// Audio as the hosts reach it: the file utilities (made empty or called
// statically), the player and the wave writer they make themselves, and
// Core's recorder, wave writer, live scene with its device selector and
// video decoder.
// The FFmpeg building blocks, the device handles and the scene's links
// stay native.
%{
#include "audio/audiobuffer.h"
#include "audio/audiodeviceselector.h"
#include "audio/audioframe.h"
#include "audio/audioplayer.h"
#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "audio/capturesamplerate.h"
#include "audio/mp3utils.h"
#include "audio/mp4decoder.h"
#include "audio/wavewriter.h"
%}

%template(FloatIntListPair) std::pair<float, std::vector<uint16_t>>;

%include "audio/capturesamplerate.h"
%include "audio/audioframe.h"
// The samples travel as bytes through the player, not through this record.
%ignore AudioBuffer::buffer;
%include "audio/audiobuffer.h"
%include "audio/mp3utils.h"

%ignore AudioPlayer::GetSource;
%include "audio/audioplayer.h"
%include "audio/audiorecorder.h"

%ignore WaveWriter::EncodeHeader;
%ignore WaveWriter::operator=;
%include "audio/wavewriter.h"

%shared_ptr(AudioDeviceSelector)
%include "audio/audiodeviceselector.h"

%ignore AudioScene::AudioScene;
%ignore AudioScene::MakeTone;
%ignore AudioScene::MakeCommandTone;
%include "audio/audioscene.h"

// Core makes the decoder; hosts open, play and stop videos and make
// thumbnails through it.
%ignore MP4Decoder::GetClock;
%include "audio/mp4decoder.h"
