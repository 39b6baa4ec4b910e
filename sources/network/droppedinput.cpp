/*
 * Counts dropped items and lets one thread per interval write the log line, naming the peer that
 * the innermost From scope on that thread holds.
 */
#include "network/droppedinput.h"

#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"

namespace Network {

namespace {
constexpr int64_t kLogIntervalMs = 1000;
thread_local const std::string* t_peer = nullptr;
}  // namespace

DroppedInput::From::From(std::string peer) : m_peer(std::move(peer)), m_previous(t_peer) { t_peer = &m_peer; }

DroppedInput::From::~From() { t_peer = m_previous; }

void DroppedInput::Drop(const std::string& reason) {
  ++m_count;
  const uint64_t unreported = ++m_unreported;
  const int64_t now = GetTimeMilliseconds();
  int64_t last = m_lastLogMs.load();
  // When several threads read the same last time, the exchange succeeds for one; the others leave
  // their drops for a later line.
  if (now - last < kLogIntervalMs || !m_lastLogMs.compare_exchange_strong(last, now)) return;
  // Subtracts instead of zeroing: if 5 are reported while 2 more arrive, those 2 stay counted.
  m_unreported -= unreported;
  const bool namePeer = t_peer != nullptr && reason.find(*t_peer) == std::string::npos;
  Log(1, "%s: %llu dropped (%s)%s%s", m_what.c_str(), static_cast<unsigned long long>(unreported), reason.c_str(),
      namePeer ? " from " : "", namePeer ? t_peer->c_str() : "");
}

}  // namespace Network
