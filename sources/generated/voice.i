// Spoken commands as the hosts reach them: Core's speech-to-text runner
// (transcribe a recorded utterance, start the subtitle transcription of a
// recording, stop the loop) and Core's voice command manager, which
// interprets a sentence. The model registration, the script launcher and
// the command table are the engine's.
%{
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
%}

%include <std_shared_ptr.i>
%shared_ptr(WhisperRunner)
%ignore WhisperRunner::ModelFactory;
%ignore WhisperRunner::ScriptLauncher;
%ignore WhisperRunner::Create;
%ignore WhisperRunner::Links;
%ignore WhisperRunner::SetModelFactory;
%ignore WhisperRunner::HasModelFactory;
%ignore WhisperRunner::UtterancePath;
%ignore WhisperRunner::SetScriptLauncher;
%ignore WhisperRunner::Transcribe(const WaveWriter&, const std::string&, bool);
%include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"

%nodefaultctor VoiceCmd::VoiceCommandManager;
%nodefaultdtor VoiceCmd::VoiceCommandManager;
%ignore VoiceCmd::VoiceCommandManager::VoiceCommandManager;
// Core owns the manager.
%ignore VoiceCmd::VoiceCommandManager::~VoiceCommandManager;
%ignore VoiceCmd::VoiceCommandManager::Arguments;
%ignore VoiceCmd::VoiceCommandManager::RegisterHandlers;
%ignore VoiceCmd::VoiceCommandManager::RegisterCommand;
%ignore VoiceCmd::VoiceCommandManager::Parse;
%ignore VoiceCmd::VoiceCommandManager::Dispatch;
%ignore VoiceCmd::VoiceCommandManager::CaptureToken;
%ignore VoiceCmd::VoiceCommandManager::NotUnderstoodReply;
%ignore VoiceCmd::VoiceCommandManager::LoadLog;
%ignore VoiceCmd::VoiceCommandManager::SaveLog;
%ignore VoiceCmd::VoiceCommandManager::UploadLog;
%ignore VoiceCmd::VoiceCommandManager::GetLog;
%ignore VoiceCmd::VoiceCommandManager::kFirstToken;
%ignore VoiceCmd::VoiceCommandManager::kLastToken;
%include "sphinxvoicecontroller/voicecommandmanager.h"
