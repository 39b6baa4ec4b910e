#pragma once
// velquor launch TEXT: hands a launch link to the running engine of this
// user (what a browser's handler for "velquor:" links runs, see
// velquor-launch.desktop) and waits for its acknowledgement.
// A text the engine would not act on whole (DDEHandler::LaunchRefusal) is
// refused before anything is sent.
// Exit codes: 0 acknowledged, 1 refused or no engine of this user answered,
// 2 usage.

const char* LaunchUsage();
int LaunchCommand(int argc, char** argv);
