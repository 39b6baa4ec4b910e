/*
 * Static forwarders reach straight into a client passed by reference and keep no state of their
 * own. A test can put the client into a chosen state with the setters, call StartUpdate, hand
 * packets to the two Process methods, and then read the queues, counters and sizes that resulted.
 */
#pragma once
// The client's private state, opened for its tests and its fuzz target
// only: feeding received packets without a network, and looking at the
// datagrams it queued. Nothing in the engine includes this header.
#include <cstdint>
#include <deque>

#include "multiplayer/multiplayerclient.h"

class MultiplayerClientTestAccess {
 public:
  static void ProcessUDPPacket(MultiplayerClient& client, const Network::Packet& packet) {
    client.ProcessUDPPacket(packet);
  }
  static void ProcessTCPPacket(MultiplayerClient& client, const Network::Packet& packet) {
    client.ProcessTCPPacket(packet);
  }
  // This is the client's own queue, not a copy: popping or clearing it changes what the client
  // holds, and the reference must not outlive the client.
  static std::deque<Network::Packet>& Outgoing(MultiplayerClient& client) {
    return client.m_outgoing;
  }
  static std::deque<Network::Packet>& Sent(MultiplayerClient& client) { return client.m_sent; }
  static const MultiplayerWire::ServerInfo& Server(const MultiplayerClient& client) { return client.m_server; }
  static const std::string& AccessCode(const MultiplayerClient& client) { return client.m_accessCode; }
  static std::deque<uint32_t>& Received(MultiplayerClient& client) { return client.m_received; }
  // Writing here leaves the Received queue as it was, so a test that needs the two to agree sets
  // both.
  static uint32_t& HighestReceived(MultiplayerClient& client) { return client.m_highestReceived; }
  static UDPPacketHeader NewHeader(MultiplayerClient& client, MultiplayerWire::PacketType type) {
    return client.NewUDPPacketHeader(type);
  }
  // The bytes of the datagram being filled.
  static std::vector<uint8_t> CurrentDatagram(MultiplayerClient& client) {
    // With no datagram open there is no position to ask for, so the result is empty.
    if (!client.m_current.Valid()) return {};
    // The stream's position, not the buffer's size, ends the copy: at position 40, bytes 0 to 39
    // are returned.
    return std::vector<uint8_t>(client.m_sendBuffer.begin(),
                                client.m_sendBuffer.begin() + client.m_current.Tell());
  }
  // What an update does before it reads the datagrams that arrived.
  static void StartUpdate(MultiplayerClient& client) { client.m_snapshotAppliedThisFrame = false; }
  static uint32_t LastSnapshotId(const MultiplayerClient& client) {
    return client.m_lastSnapshotId;
  }
  static size_t HistorySize(const MultiplayerClient& client) { return client.m_history.size(); }
  static size_t HeldSnapshotGroups(const MultiplayerClient& client) {
    return client.m_snapshotGroups.size();
  }
  // Reads the client's running total without summing the groups, so a test can catch it drifting
  // from what is held.
  static size_t HeldSnapshotBytes(const MultiplayerClient& client) {
    return client.m_snapshotGroupBytes;
  }
  static size_t HeldRecordBytes(const MultiplayerClient& client) {
    return client.m_recordGroupBytes;
  }
  static void SetDiscovering(MultiplayerClient& client, bool discovering) {
    client.m_discovering = discovering;
  }
  static void SetServer(MultiplayerClient& client, const ServerInfo& server) {
    client.m_server = server;
  }
  static void SetUserId(MultiplayerClient& client, int32_t userId) { client.m_userId = userId; }
  static void SetState(MultiplayerClient& client, MultiplayerClient::State state) { client.m_state = state; }
  static void SetClientSlots(MultiplayerClient& client, uint32_t slots) { client.m_clientSlots = slots; }
};
