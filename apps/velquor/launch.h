#pragma once
// velquor launch TEXT: hands a launch link to the running engine of this
// user (what a browser's handler for "velquor:" links runs, see
// velquor-launch.desktop) and waits for its acknowledgement.
// Exit codes: 0 acknowledged, 1 no engine of this user answered, 2 usage.

const char* LaunchUsage();
int LaunchCommand(int argc, char** argv);
