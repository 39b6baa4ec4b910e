#pragma once
// What the sound libraries say about a machine's sound devices. On a
// machine without a sound card, ALSA ("cannot find card '0'") and OpenAL
// Soft ("(EE) ... Could not open playback device") would write their
// complaints to standard error, where they pass for the engine's own
// errors; whether a device opened is the engine's to say, from OpenAL's
// answers. ALSA's lines go to the engine's log as information lines;
// OpenAL Soft's are left out unless ALSOFT_LOGLEVEL asks for them.
//
// Call before the first OpenAL call. Thread: any; the first call does the
// work, later ones nothing.
void RouteAudioDriverMessagesToLog();
