#pragma once
// SetTVSlideCommand (type 14): the room's TV shows a slide from the cloud
// service. Argument: the first tab-separated field, an administrator id,
// "/" and a file name. This engine has no room TV display: a valid
// argument is answered "The TV slide is not available.". The slide's
// canvas and the name it would be stored under are decided here.
#include <string>

#include "ipc/channel/remotecommand.h"

class SetTVSlideCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  std::string GetInvalidArgumentText() const override { return "Invalid argument for setting TV slide."; }

  // A slide widened to 3:2 and centred: the canvas size and the image's
  // place on it.
  struct Canvas {
    int width;
    int height;
    int x;
    int y;
  };
  static Canvas SlideCanvas(int width, int height);
  // The received name's last component, or empty when it is "", "." or
  // "..": the service cannot steer the file out of the slides folder.
  static std::string SafeSlideName(const std::string& received);
};
