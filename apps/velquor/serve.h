#pragma once
// velquor serve --name N [--code C] [--port P] [--seconds S] [--report]
// Runs a session server without a window until SIGINT or SIGTERM (or for S
// seconds): clients join with the access code C when one is given. P moves
// the UDP port and the TCP ports after it (the settings
// "multiplayerServerUDPPort" and "multiplayerServerTCPBasePort"); --report
// sends the user count to the room directory.
int ServeCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* ServeCommandUsage();
