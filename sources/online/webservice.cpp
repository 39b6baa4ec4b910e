/*
 * AddRequest pairs a request with a fresh response and queues the pair; a worker takes it, runs it
 * on its own connection and passes it to OnRequestFinished. Cancelled, dropped and refused pairs
 * go through CompleteFailed to the same end. The recurring pattern is to move pairs into a local
 * list under the mutex and complete them after releasing it, because a completion may call back
 * into the service.
 */
#include "online/webservice.h"

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/curlinstance.h"

namespace WebUtils {

Service& Service::GetInstance() {
  static Service service;
  return service;
}

Service::Service() { CurlInstance::Acquire(); }

// Free joins the workers first, so none of them is still in a transfer when the curl instance is
// released.
Service::~Service() {
  Free();
  CurlInstance::Release();
}

void Service::Init(int count, const ConnectionSettings& settings) {
  // Before the lock is taken, since Free locks the same mutex.
  Free();
  std::lock_guard<std::mutex> lock(m_lock);
  m_stop = false;
  for (int i = 0; i < count; ++i) m_connections.push_back(std::make_shared<UrlConnection>(settings));
  // A new worker first needs m_lock in Work, so it waits until Init has finished and then finds
  // its connection at its index.
  for (int i = 0; i < count; ++i) m_workers.emplace_back(&Service::Work, this, i);
  m_running = true;
}

void Service::Free() {
  std::list<ResponceRequestBond> dropped;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    dropped.swap(m_queue);
    for (const UrlConnectionPtr& connection : m_connections) connection->CancelRequest();
    m_running = false;
    // The threads are moved out so that the joins happen without the mutex, which a worker needs
    // in order to see the stop flag and to count its request as done.
    workers.swap(m_workers);
  }
  m_wake.notify_all();
  CompleteFailed(dropped);
  for (std::thread& worker : workers) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // a completion stopping the service: its own worker ends by itself
    } else {
      worker.join();
    }
  }
  std::lock_guard<std::mutex> lock(m_lock);
  // Workers exist here only if another Init ran during the joins; the connections are then in use
  // and stay. A detached worker is unaffected, as it holds its own reference to its connection.
  if (m_workers.empty()) m_connections.clear();
}

bool Service::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

UrlResponsePtr Service::AddRequest(UrlRequest request, NQ::FileHandle output,
                                   CustomPayloadPtr payload) {
  if (!output.Valid()) output = NQ::FileHandle(new NQ::MemoryFileAppenable());
  auto response = std::make_shared<UrlResponse>(output);
  std::list<ResponceRequestBond> refused;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Queued before Init, a request waits for the workers; after Free
    // there will be none.
    auto& target = m_stop && !m_running ? refused : m_queue;
    target.push_back({request, response, std::move(payload)});
  }
  if (!refused.empty()) {
    LOG_WARNING("The request service is stopped; [%s] is not sent", request.LoggedUrl().c_str());
    // The completion runs on the calling thread before AddRequest returns, so a caller must not
    // hold a lock that its own callback takes.
    CompleteFailed(refused);
    return response;
  }
  // One new request needs one worker. If all are busy nothing is lost, since a worker checks the
  // queue before it sleeps.
  m_wake.notify_one();
  return response;
}

UrlResponsePtr Service::SendAndWait(UrlRequest request, NQ::FileHandle output) {
  if (!IsRunning()) return nullptr;
  struct Wait {
    std::mutex lock;
    std::condition_variable done;
    UrlResponsePtr response;  // guarded by lock; set once
  };
  // Shared because the callback stays in the request's record after this function has returned.
  auto wait = std::make_shared<Wait>();
  request.SetCallback([wait](UrlResponsePtr response) {
    {
      std::lock_guard<std::mutex> lock(wait->lock);
      wait->response = std::move(response);
    }
    wait->done.notify_all();
  });
  AddRequest(request, std::move(output));
  // Every request taken gets exactly one completion, failed when the
  // service stops meanwhile, so this wait ends.
  std::unique_lock<std::mutex> lock(wait->lock);
  // The predicate covers a completion that ran before the wait began, for example that of a
  // refused request.
  wait->done.wait(lock, [&] { return wait->response != nullptr; });
  return wait->response;
}

UrlRequest Service::NewRequest() const {
  UrlRequest request;
  std::lock_guard<std::mutex> lock(m_lock);
  // The token is copied in now; a later SetToken affects only requests made after it.
  request.SetHeader("token-authorization", m_token);
  return request;
}

void Service::SetToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_token = token;
}

void Service::Cancel(UrlRequest& request) {
  std::list<ResponceRequestBond> removed;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
      if (it->request.SameAs(request)) {
        // Moves the node without copying the pair. The iterator now belongs to the other list, so
        // the loop has to end here.
        removed.splice(removed.end(), m_queue, it);
        break;
      }
    }
    for (const UrlConnectionPtr& connection : m_connections) {
      if (connection->HasUrlRequestAttached(request)) {
        connection->CancelRequest();
        break;
      }
    }
  }
  CompleteFailed(removed);
}

// Unlike Free, this leaves the workers and the stop flag alone, so requests added later run
// normally.
void Service::CancelAll() {
  std::list<ResponceRequestBond> removed;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    removed.swap(m_queue);
    for (const UrlConnectionPtr& connection : m_connections) connection->CancelRequest();
  }
  CompleteFailed(removed);
}

bool Service::Finished() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // m_inWork also covers the time before a transfer starts and while its completion runs, so a
  // completion that asks gets false.
  if (!m_queue.empty() || m_inWork > 0) return false;
  for (const UrlConnectionPtr& connection : m_connections) {
    if (connection->GetState() == UrlConnection::RUNNING) return false;
  }
  return true;
}

void Service::OnRequestFinished(const ResponceRequestBond& bond) {
  // Flushed first so that a completion reading the output file finds the whole body.
  bond.response->GetPayload().Flush();
  bond.request.Finish(bond.response);
}

void Service::CompleteFailed(std::list<ResponceRequestBond>& bonds) {
  for (ResponceRequestBond& bond : bonds) {
    bond.request.SetState(UrlRequest::kFailed);
    bond.response->SetState(UrlResponse::kFailed);
    // Filled in before the completion runs, so WhyNoReply answers "cancelled" there.
    bond.response->SetFailure("cancelled");
    OnRequestFinished(bond);
  }
  bonds.clear();
}

int Service::GetConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_connections.size());
}

UrlConnectionPtr Service::GetConnection(int index) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || index >= static_cast<int>(m_connections.size())) return nullptr;
  return m_connections[index];
}

ConnectionSettings Service::GetSettings() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // All connections are built from the same settings, so the first speaks for all.
  return m_connections.empty() ? ConnectionSettings() : m_connections.front()->GetSettings();
}

void Service::Work(int index) {
  UrlConnectionPtr connection;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    connection = m_connections[index];
  }
  for (;;) {
    ResponceRequestBond bond;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      bond = std::move(m_queue.front());
      m_queue.pop_front();
      // Raised under the same lock as the removal, so Finished cannot catch the request in neither
      // place.
      ++m_inWork;
    }
    if (connection->AttachRequest(bond.request, bond.response)) {
      // Free sets the stop flag before it cancels the connections: a
      // transfer attached after that sweep cancels itself here.
      if (m_stop) connection->CancelRequest();
      connection->RunRequest();
    }
    // Runs even if the connection did not accept the request, so that the caller still gets its
    // completion.
    OnRequestFinished(bond);
    // Declared after `bond` and so destroyed before it: the caller's payload is released once the
    // mutex is free again.
    std::lock_guard<std::mutex> lock(m_lock);
    --m_inWork;
  }
}

}  // namespace WebUtils
