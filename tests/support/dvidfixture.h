#pragma once
// For the tests that drive a DVID grabber against the loopback stand-in
// server (tests/projects/dvid_fixture_server.py): the request paths the
// server logged in its folder, oldest first, and the grabber's arrivals
// run until a condition holds.
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "projects/dvidgrabber.h"

namespace testing_support {

inline std::vector<std::string> DVIDFixtureRequests(const boost::filesystem::path& folder) {
  std::ifstream log((folder / "requests.log").string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

// Runs the grabber's arrivals until `done` or ten seconds have passed;
// answers `done`.
inline bool UpdateDVIDGrabberUntil(DVIDGrabber& grabber, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    grabber.Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace testing_support
