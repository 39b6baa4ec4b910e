#pragma once
// SetTVSlideCommand (type 14): the room's TV shows a slide from the cloud
// service. Argument: the first tab-separated field, an administrator id,
// "/" and a file name. The service's "getSlide" answers the picture as
// base64 "data" with the "fileName" to keep it under; it is stored in the
// "VelquorSlides" folder of the user's pictures, then shown upright and
// letterboxed to the TV's 3:2 shape, and the TV returns to it after other
// pictures. Replies: "Could not open file." when no slide came or it could
// not be stored, "Could not read file." when it is no readable picture,
// "Set TV slide." once the TV shows it.
//
// The service's address is the https setting "cloudBaseUrl" (nothing goes
// in the clear), its client secret the setting "slideClientSecret".
//
// Threads: the download and the file's reading keep the caller's thread
// waiting; the TV is changed on the render thread, where the command
// finishes.
#include <string>

#include "ipc/channel/remotecommand.h"

class SetTVSlideCommand : public RemoteCommand {
 public:
  // The slides' folder in the user's pictures.
  static constexpr const char* kSlidesFolder = "VelquorSlides";

  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  std::string GetInvalidArgumentText() const override { return "Invalid argument for setting TV slide."; }

  // The received name's last component, or empty when it is "", "." or
  // "..": neither the caller nor the service can steer the file out of the
  // slides folder.
  static std::string SafeSlideName(const std::string& received);

 private:
  // The stored slide's absolute path; empty when none came or it could not
  // be written.
  static std::string DownloadSlide(const std::string& adminId, const std::string& fileName);
  void ShowOnTV(const std::string& path);
};
