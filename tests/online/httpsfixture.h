#pragma once
// A loopback HTTPS server for the web client tests (https_fixture_server.py
// under /usr/bin/python3), with a CA made for it at start. One per test
// suite: starting it makes keys. The server ends when the object goes.
#include <memory>
#include <string>

#include "support/scriptserver.h"
#include "support/tempfolder.h"

namespace testing_support {

class HttpsFixtureServer {
 public:
  HttpsFixtureServer();
  HttpsFixtureServer(const HttpsFixtureServer&) = delete;
  HttpsFixtureServer& operator=(const HttpsFixtureServer&) = delete;

  bool Running() const { return m_port != 0; }
  // The PEM file of the CA that signed the server's certificate.
  std::string CaFile() const;
  // "https://127.0.0.1:PORT" (no trailing slash), and the same server on
  // 127.0.0.2.
  std::string Base() const;
  std::string SecondBase() const;

 private:
  TempFolder m_folder;
  std::unique_ptr<ScriptServer> m_script;
  int m_port = 0;
  int m_secondPort = 0;
};

}  // namespace testing_support
