#pragma once
// UsageReporter: how the application is used in one run (a session): run
// time, seconds per named activity, counts per named event. Sessions not
// yet reported live in the usage log, "metrics.json" in the user's data
// folder (mode 0600, scrambled with the usage log key), rewritten every 30
// seconds of running time; at start the stored sessions are sent to the
// usage server when uploading is on, and once the server accepts them they
// are dropped from the log (the current session stays in it).
//
// Threads: the constructor, Update and SaveLog on the render thread;
// LogEvent and UpdateLogTime on any thread; the file write runs on a task
// manager worker and the upload's completion on a request service worker.
// Everything they share sits in one record behind one mutex that both hold
// by shared pointer, so the reporter may go while they are still out.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class UsageReporter {
 public:
  struct Session {
    std::string licenseID;
    int32_t buildNumber = 0;
    float runTime = 0.0f;
    std::string startTimeStamp;  // UTC, "%Y-%m-%dT%TZ"
    std::map<std::string, float> logTimes;
    std::map<std::string, int32_t> events;
  };

  struct Options {
    std::string usageBase;  // the usage server's base, no trailing slash
    std::string logKey;     // the scrambling key of the usage log
    bool upload = false;    // send a stored log at start
  };

  // Options from the settings "usageBaseUrl" and "reportUsageAtStart" and
  // the constant "usageLogKey".
  UsageReporter(const std::string& build, const std::string& identifier);
  UsageReporter(const std::string& build, const std::string& identifier, const Options& options);
  ~UsageReporter();

  void LogEvent(const std::string& name);
  void UpdateLogTime(const std::string& name, float seconds);
  // Adds the frame time; saves once more than 30 s have gathered.
  void Update(float seconds);
  void LoadLog();
  void UploadLog();
  // Writes the stored sessions and a snapshot of the current one (on a task
  // manager worker).
  void SaveLog();

  Session GetSession() const;
  // The usage log's path.
  static std::string LogPath();

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
  float m_saveTimer = 0.0f;  // render thread only
};
