#pragma once
// C-stream-like callbacks over engine files, for libraries that open and
// read their files through fopen-style hooks: the text engine installs them
// into FreeType so that fonts come from the data archive like every other
// resource. A stream is the address of a heap-allocated FileHandle, typed
// FILE* so that the callbacks stand in for fopen, fclose, fread, fseek and
// ftell; only these functions may look behind it.
//
// Threads: any. Open and close keep a process-wide registry of the open
// streams under one mutex; reading, seeking and telling on one stream are
// its user's to serialise.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens `fileName` through FileSystem::OpenFileAuto (resources, then the
// working folder, then the local application data). Modes: "w", "w+", "a",
// "a+" and "r+" as for fopen; anything else reads. Null when the file
// cannot be opened.
FILE* FileHandleStreamOpen(const char* fileName, const char* mode);
// Closes a stream of FileHandleStreamOpen and returns 0; any other pointer
// is taken for a C runtime stream and given to fclose.
int FileHandleStreamClose(FILE* stream);
// Reads up to elementSize * elementCount bytes; returns the bytes read.
size_t FileHandleStreamRead(void* destination, size_t elementSize, size_t elementCount,
                            FILE* stream);
// Origin 0 start, 1 current position, 2 end. Returns 0, or 1 for another
// origin or a position before the start (the position is then unchanged).
int FileHandleStreamSeek(FILE* stream, int32_t offset, int origin);
size_t FileHandleStreamTell(FILE* stream);
