#pragma once
// RecordPresentationCommand (type 12): the whole argument names a library
// presentation (its file name without ".vqp"). On the render thread a
// running capture is ended, whatever plays is stopped, the projects close,
// the menus go back to their idle root, and the presentation plays from its
// start into a video named after it. The caller's thread waits for the
// whole recording: "Finished recording presentation: <name>." once the
// capture has ended with its video written, "Failed to record <name>."
// when the show does not start or the capture has not started within the
// setting "remoteRecordTimeoutSeconds" (frames going to the video), and
// "Failed to record <name>: <why>." when the video could not start or
// ended without a picture (the capture manager's last video problem). A
// name the library does not list is refused at once ("No presentation
// named <name> was found.").
//
// The capture's state is read on the render thread, one probe at a time;
// the video's file and problem are written by the probes and read by the
// caller's thread once a probe has answered.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ipc/channel/remotecommand.h"

class RecordPresentationCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;

 private:
  // The show started and its video set up, on the render thread.
  bool StartRecording(const std::string& name);
  // Whether the capture manager's last video is this recording's and holds
  // its picture; keeps its problem. Render thread.
  bool IsVideoWritten();
  std::string Failed(const std::string& name) const;
  bool HasReceiver() const;
  bool HasNoReceiver() const { return !HasReceiver(); }
  bool HasCaptureBegun() const;
  // Runs `probe` on the render thread and waits for its answer; nothing
  // when the render thread has not run it within "remoteCommandTimeout".
  std::optional<bool> AskRenderThread(std::function<bool()> probe);
  // Probes the condition on the render thread every `period` until it
  // holds; false when the deadline passes first or the render thread does
  // not answer.
  bool WaitUntil(bool (RecordPresentationCommand::*condition)() const, std::chrono::milliseconds period,
                 std::chrono::steady_clock::time_point deadline);

  std::string m_videoFile;
  std::string m_videoProblem;
};
