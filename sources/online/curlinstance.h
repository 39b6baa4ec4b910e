#pragma once
// CurlInstance: libcurl's process-wide initialisation, counted. The request
// service acquires it when it is made and releases it when it goes; the
// last release cleans the library up. Any thread; one lock.
namespace WebUtils {

class CurlInstance {
 public:
  // Initialises libcurl for the first user. On failure logs "Curl
  // initialization failed" and counts nothing: transfers then fail in the
  // transport.
  static void Acquire();
  static void Release();
};

}  // namespace WebUtils
