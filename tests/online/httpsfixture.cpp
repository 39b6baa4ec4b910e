/*
 * Runs the Python HTTPS server script over a temporary folder and turns the two numbers it reports
 * into base URLs for two loopback addresses.
 */
#include "online/httpsfixture.h"

namespace testing_support {

namespace {
const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/online/https_fixture_server.py";
}

HttpsFixtureServer::HttpsFixtureServer()
    : m_script(std::make_unique<ScriptServer>(kScript, m_folder.Path().string(), 2)) {
  // With any other count both ports stay 0, so Running() answers false.
  if (m_script->Numbers().size() != 2) return;
  m_port = m_script->Numbers()[0];
  m_secondPort = m_script->Numbers()[1];
}

std::string HttpsFixtureServer::CaFile() const { return (m_folder.Path() / "ca.pem").string(); }
std::string HttpsFixtureServer::Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
std::string HttpsFixtureServer::SecondBase() const {
  return "https://127.0.0.2:" + std::to_string(m_secondPort);
}

}  // namespace testing_support
