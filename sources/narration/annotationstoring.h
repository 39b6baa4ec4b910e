#pragma once
// Whether an edit of an opened project's annotations (counting points,
// onion series, measurements, labels, decorations, drawings) may reach the
// project's database now. Not while connected to a room, whose annotations
// are shared, and not while a narration replays, playing or paused: what
// the managers hold then is the narration's, and the replay's end gives
// them the stored ones again. Edits made while recording a narration are
// the user's own and are stored; the recording's end re-reads them. The
// "demoMode" setting is each manager's own rule.
//
// Who calls: the annotation managers before each write. Thread: the frame
// thread.
class Core;

// True without a Core (the exchange-file managers write their files).
bool MayStoreAnnotations(const Core* core);
