#pragma once
// TCPSlotStreams: the TCP side channel of one slot on the server. The
// slot's port may hold several connections from the holder's address (a
// stale one beside a reconnect, two processes behind one address), so each
// connection's chunks are joined into messages apart from the others'
// (Network::Packet::GetConnection names the connection). A connection whose
// stream breaks (a size field out of range) is cut off alone: its later
// chunks are ignored, and the caller ends that connection only.
//
// Memory: each connection holds at most its own partial message (bounded
// by the message limit, see TCPMessageAssembler); the streams of
// connections that have ended are let go by Forget.
//
// Threads: the server thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "multiplayer/tcpmessageassembler.h"
#include "network/packet.h"
#include "network/tcpsocket.h"

class TCPSlotStreams {
 public:
  using OnMessage = std::function<void(const uint8_t* record, size_t size)>;

  explicit TCPSlotStreams(uint64_t messageLimit = TCPMessageAssembler::kDefaultMessageLimit)
      : m_limit(messageLimit) {}

  // Feeds one chunk of its connection's stream; `onMessage` receives each
  // message it completes. False when this chunk broke the stream: the
  // connection is cut off now (what it held is dropped) and should end.
  bool Add(const Network::Packet& chunk, const OnMessage& onMessage);
  // Lets go of the streams of connections that have ended by `held` (read
  // before the chunks queued so far were counted, so all of an ended
  // connection's chunks have been fed). Answers how many of them held an
  // unfinished message.
  size_t Forget(const Network::TCPSocket::HeldConnections& held);
  // Every stream, as when the slot changes hands.
  void Reset() { m_streams.clear(); }
  // Bytes of unfinished messages over all connections.
  size_t BufferedBytes() const;

 private:
  struct Stream {
    explicit Stream(uint64_t limit) : message(limit) {}
    TCPMessageAssembler message;
    bool cutOff = false;
  };

  uint64_t m_limit;
  std::map<uint32_t, Stream> m_streams;  // by connection number
};
