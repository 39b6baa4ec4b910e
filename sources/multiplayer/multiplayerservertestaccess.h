#pragma once
// The server's private state, opened for its tests, its fuzz target and the
// load benchmark only: stepping the server without its thread and sockets,
// feeding it datagrams and catching the ones it sends. Nothing in the
// engine includes this header.
#include <cstdint>

#include "multiplayer/multiplayerserver.h"

class MultiplayerServerTestAccess {
 public:
  static constexpr int kRecordsBeforeCode = MultiplayerServer::kRecordsBeforeCode;
  // Everything the server sends goes to `sink` instead of a socket, and the
  // server counts as running (without its thread) until it is stopped.
  static void SetSink(MultiplayerServer& server, MultiplayerServer::Sink sink) {
    server.m_sink = std::move(sink);
    server.m_stop = false;
  }
  static void ProcessUDPPacket(MultiplayerServer& server, const Network::Packet& packet) {
    server.ProcessUDPPacket(packet);
  }
  static void ProcessTCPPacket(MultiplayerServer& server, const Network::Packet& packet, int slot) {
    server.ProcessTCPPacket(packet, slot);
  }
  // One step, as the server thread takes it.
  static void Step(MultiplayerServer& server, double seconds = 0.02) { server.Update(seconds); }
  static StateSync::WorldState& World(MultiplayerServer& server) { return server.m_world; }
  static const StateSync::WorldState& Scratch(const MultiplayerServer& server) {
    return server.m_scratch;
  }
  static uint32_t StateCounter(const MultiplayerServer& server) { return server.m_stateCounter; }
  static uint32_t AcknowledgedState(const MultiplayerServer& server, uint64_t key) {
    const auto it = server.m_clients.find(key);
    return it == server.m_clients.end() ? 0 : it->second.acknowledgedState;
  }
  static int Slot(const MultiplayerServer& server, uint64_t key) {
    const auto it = server.m_clients.find(key);
    return it == server.m_clients.end() ? -1 : it->second.slot;
  }
  static void SetName(MultiplayerServer& server, const std::string& name) { server.TakeName(name); }
  static double StatusTimer(const MultiplayerServer& server) { return server.m_statusTimer; }
  static void SetDirectoryBase(MultiplayerServer& server, const std::string& base) {
    server.m_endpoints.directoryBase = base;
    server.m_fixedEndpoints = true;
  }
};
