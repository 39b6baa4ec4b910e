#pragma once
// WebUtils::Service: the engine's one HTTP client. Callers describe a
// request (UrlRequest), queue it with AddRequest and get the reply in the
// request's completion callback. A first-in-first-out queue feeds a fixed
// set of workers, each with its own UrlConnection.
//
// Every request taken into the queue gets exactly one completion call:
// on the worker that ran it, or, when it is cancelled while still queued or
// the service stops, failed (response state 0) on the thread that cancels.
// So a caller that waits for its completion never waits for ever.
//
// Threads: any thread may add and cancel, completions included (a
// completion may queue another request but must not wait for it: its
// worker takes nothing else meanwhile). The queue mutex guards the queue,
// the workers and the running flag; it is never held while a callback runs
// or a transfer is performed. Lock order: the queue mutex, then a
// connection's lock, then a request's.
//
// Ownership: the service is process-wide (GetInstance) and lives to the
// end of the process; Free stops it without destroying it.
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "online/connectionsettings.h"
#include "online/urlconnection.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"

namespace WebUtils {

class Service {
 public:
  // A caller's object kept alive while its request is queued and run; the
  // service never looks into it.
  struct CustomPayload {
    virtual ~CustomPayload() = default;
  };
  using CustomPayloadPtr = std::shared_ptr<CustomPayload>;

  // One queue entry.
  struct ResponceRequestBond {
    UrlRequest request;
    UrlResponsePtr response;
    CustomPayloadPtr payload;
  };

  // The one service, made on first use.
  static Service& GetInstance();

  // Starts `count` workers, worker i with connection i set up from
  // `settings`. A running service is stopped first (Free). Requests queued
  // before Init wait for it.
  void Init(int count, const ConnectionSettings& settings);
  // Stops the service: every queued request completes failed, every running
  // transfer is cancelled (each stops within about a second, its completion
  // running failed on its worker), and the workers are joined. Requests
  // added afterwards complete failed at once until the next Init.
  void Free();
  // True between Init and Free.
  bool IsRunning() const;

  // Queues `request` and returns its response at once (state queued). The
  // body goes into `output` when it holds a valid file, else into memory.
  UrlResponsePtr AddRequest(UrlRequest request, NQ::FileHandle output = NQ::FileHandle(),
                            CustomPayloadPtr payload = nullptr);
  // Queues `request` (its completion callback replaced) and blocks until it
  // has completed, answering its response; null, with nothing queued, when
  // the service is not running (queued then, it would wait for the next
  // Init). Never from a completion: its worker would wait for itself. The
  // body goes into `output` as AddRequest's does.
  UrlResponsePtr SendAndWait(UrlRequest request, NQ::FileHandle output = NQ::FileHandle());
  // A fresh request carrying "token-authorization" with the service's token.
  UrlRequest NewRequest() const;
  void SetToken(const std::string& token);

  // A queued request is taken out and completes failed; a running one is
  // cancelled on its connection and completes failed on its worker.
  void Cancel(UrlRequest& request);
  void CancelAll();
  // True when nothing is queued, no connection runs a transfer and every
  // request taken from the queue has had its completion run.
  bool Finished() const;
  // Flushes the bond's payload and runs its completion.
  void OnRequestFinished(const ResponceRequestBond& bond);

  int GetConnectionCount() const;
  // Connection i, or null.
  UrlConnectionPtr GetConnection(int index) const;
  // What the connections were set up with, the defaults before the first
  // Init: clients with transfer handles of their own follow the same rules.
  ConnectionSettings GetSettings() const;

 private:
  Service();
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void Work(int index);
  // Fails the bonds' requests and responses and runs their completions.
  void CompleteFailed(std::list<ResponceRequestBond>& bonds);

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  // Guarded by m_lock:
  std::list<ResponceRequestBond> m_queue;
  // Requests a worker took from the queue whose completion has not ended.
  int m_inWork = 0;
  std::vector<UrlConnectionPtr> m_connections;
  std::vector<std::thread> m_workers;
  bool m_running = false;
  std::string m_token;

  std::atomic<bool> m_stop{false};
};

}  // namespace WebUtils
