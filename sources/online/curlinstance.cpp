/*
 * Counts the users of libcurl's global state under one mutex: the first Acquire sets it up and the
 * last Release tears it down.
 */
#include "online/curlinstance.h"

#include <curl/curl.h>

#include <mutex>

#include "nqframework/nqbase/nqlog.h"

namespace WebUtils {

namespace {
std::mutex g_lock;
// Guarded by g_lock:
int g_users = 0;
bool g_initialised = false;
}  // namespace

void CurlInstance::Acquire() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_users == 0) {
    Log(0, "Initialize Curl");
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
      LOG_ERROR("Curl initialization failed");
      curl_global_cleanup();
      return;
    }
  }
  ++g_users;
  g_initialised = true;
}

void CurlInstance::Release() {
  std::lock_guard<std::mutex> lock(g_lock);
  // With nothing initialised, as after a failed Acquire, the count stays at 0 instead of going
  // negative.
  if (!g_initialised) return;
  if (--g_users > 0) return;
  Log(0, "Destroy Curl");
  curl_global_cleanup();
  g_initialised = false;
}

}  // namespace WebUtils
