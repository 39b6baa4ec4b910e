#pragma once
// velquor serve's look at its ports before the session server starts: the
// server only prints a line for each port it cannot bind and runs on
// without it, so a second server on the same ports (or one without the
// right to a port below 1024) would say it serves while nobody can join.
#include <cstdint>
#include <string>

// The first of the UDP port `udp` and the `tcpCount` TCP ports from
// `tcpBase` that cannot be bound now, and why ("the UDP port 80: Address
// already in use"); "" when every one can.
std::string UnboundPort(uint16_t udp, uint16_t tcpBase, int tcpCount);
