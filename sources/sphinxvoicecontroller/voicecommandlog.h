#pragma once
// The record of what users said to the voice commands: the sentences that
// matched a command (valid) and those that matched none (invalid), kept in
// "whisperTranscriptions/VoiceCommands.log" in the user's local data folder
// (owner-only, 0600) as StyledWriter JSON scrambled byte for byte with the
// voice log key. The sentences of a run are added to the file at shutdown;
// at the next start, when uploading is on, the file's JSON is posted to the
// server application and a 200 deletes the file.
//
// Threads: the sentence lists on the render thread; the file and the loaded
// document are behind one mutex shared with the upload's completion (a
// request service worker) and the asynchronous save (a task worker), which
// hold it by shared pointer.
#include <memory>
#include <string>
#include <vector>

namespace WebUtils {
class UrlRequest;
}

namespace VoiceCmd {

class VoiceCommandLog {
 public:
  struct Options {
    std::string serverBase;  // the server application's base, no trailing slash
    std::string key;         // the scrambling key of the file
    bool upload = false;     // post a stored log at start
  };

  // Options from the setting "serverAppBaseUrl", the constant "voiceLogKey"
  // and the setting "uploadVoiceLogAtStart".
  static Options FromSettings();
  static std::string LogPath();

  explicit VoiceCommandLog(Options options);
  ~VoiceCommandLog();
  VoiceCommandLog(const VoiceCommandLog&) = delete;
  VoiceCommandLog& operator=(const VoiceCommandLog&) = delete;

  // Start-up: loads an existing file and uploads it when it holds any
  // sentence (and uploading is on).
  void Open();
  // Shutdown: cancels a pending upload, so that a late answer cannot delete
  // what is written now, then saves synchronously.
  void Close();

  void AddValid(const std::string& sentence) { m_valid.push_back(sentence); }
  void AddInvalid(const std::string& sentence) { m_invalid.push_back(sentence); }
  const std::vector<std::string>& GetValid() const { return m_valid; }
  const std::vector<std::string>& GetInvalid() const { return m_invalid; }

  // Reads and unscrambles the file into the document; a file that does not
  // parse is warned about and its content is lost at the next save.
  void Load();
  // Appends this run's sentences to the document and writes it, on a task
  // worker when `async`. An empty document writes nothing.
  void Save(bool async);
  // Posts the file's JSON; a 200 clears the document and deletes the file.
  void Upload();

  struct Shared;

 private:
  Options m_options;
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<WebUtils::UrlRequest> m_upload;  // the last one queued
  std::vector<std::string> m_valid;
  std::vector<std::string> m_invalid;
};

}  // namespace VoiceCmd
