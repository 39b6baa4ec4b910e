#include "ipc/settvslidecommand.h"

#include "ipc/channel/remotearguments.h"

SetTVSlideCommand::Canvas SetTVSlideCommand::SlideCanvas(int width, int height) {
  Canvas canvas{width, height, 0, 0};
  if (static_cast<float>(width) / static_cast<float>(height) >= 1.5f)
    canvas.height = static_cast<int>(static_cast<float>(width) * 0.6666667f);
  else
    canvas.width = static_cast<int>(static_cast<float>(height) * 1.5f);
  canvas.x = (canvas.width - width) / 2;
  canvas.y = static_cast<int>(static_cast<float>(canvas.height - height) * 0.5f);
  return canvas;
}

std::string SetTVSlideCommand::SafeSlideName(const std::string& received) {
  const size_t cut = received.find_last_of("/\\");
  std::string name = cut == std::string::npos ? received : received.substr(cut + 1);
  if (name == "." || name == "..") return {};
  return name;
}

void SetTVSlideCommand::Execute(const char* data, size_t count) {
  const std::string field = RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0];
  const size_t slash = field.find('/');
  if (field == " " || slash == std::string::npos || SafeSlideName(field.substr(slash + 1)).empty())
    return FinishWith(GetInvalidArgumentText());
  FinishWith("The TV slide is not available.");
}
