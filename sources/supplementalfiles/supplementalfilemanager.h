#pragma once
// SupplementalFileManager: shows one supplemental file at a time on the
// room's TV (a PNG picture, the picture of a card file or an MP4 video),
// steps through the supplemental library's active file list as a slide
// show, shares what it shows with a multiplayer room or a recording, and
// makes the TV follow the shared choice while the user is in a room, while
// a narration plays or is paused, and while a learning module with
// exercises is loaded. It also restores card files on request.
//
// Paths handed in are relative to the ProgramData product folder (library
// paths such as "supplemental/Week 1/heart.png", or bare file names). File
// names compare exactly. Pictures reach the TV letterboxed to 3 : 2.
//
// In a room nothing is shown at once: the choice goes to the room (pictures
// as their bytes, card pictures as a 640 x 360 PNG, prepared on a task
// worker and handed to the room client back on the render thread) and
// comes back through the world state, which Update follows. Videos are
// not shared; slide steps in a room skip them, with a prompt until the
// user asks not to be warned.
//
// Work files in the ProgramData product folder, overwritten each time:
// "_supplementalImage.png" (received picture bytes), "_vqcThumbnail.png"
// (a card's picture), "_supplementalVideo.mp4" (received or presented
// video bytes). Only the render thread writes them.
//
// Ownership: Core owns one, made after the supplemental library and gone
// before the Core's room client, world state and room. The services are
// the manager's (see slideservices.h).
//
// Threads: the render thread (the host's binding calls included); the
// share tasks' work touches only files and its own copies.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "supplementalfiles/slideservices.h"

class Core;
class SupplementalLibrary;

class SupplementalFileManager {
 public:
  using path = boost::filesystem::path;

  static constexpr const char* kImageWorkFile = "_supplementalImage.png";
  static constexpr const char* kCardWorkFile = "_vqcThumbnail.png";
  static constexpr const char* kVideoWorkFile = "_supplementalVideo.mp4";
  static constexpr const char* kSkippedVideoMessage = "Video slides are currently not supported in multiplayer.";
  // The size a card's picture is shared at.
  static constexpr int kSharedCardWidth = 640;
  static constexpr int kSharedCardHeight = 360;

  // With the services of the Core.
  explicit SupplementalFileManager(Core* core);
  SupplementalFileManager(Core* core, SlideServices services);
  ~SupplementalFileManager();
  SupplementalFileManager(const SupplementalFileManager&) = delete;
  SupplementalFileManager& operator=(const SupplementalFileManager&) = delete;

  // Restores the card in a card file (with its attached project when it
  // names one); the display is not touched.
  void LaunchVQC(const path& file);
  // Shows one file, or shares it in a room; the empty path (or a file of
  // another kind) clears the display. Nothing happens for a path where
  // nothing exists.
  void SetDisplayImage(const path& file);
  // Selects slide `index` of the active file list and shows it. An index
  // past the end wraps to the first slide; the length and every negative
  // index select none and clear the display. In a room videos are skipped
  // in the direction `forward` gives.
  void SetSlideIndex(int32_t index, bool forward = true);
  // Once a frame: follows the shared image and takes a new active file
  // list.
  void Update(float seconds);
  // The active file list's length while no slide is selected.
  int32_t GetSlideIndex() const { return m_slideIndex; }
  // The file name of what is shown; empty when nothing is.
  std::string GetDisplayImageName() const { return m_displayName; }

 private:
  SupplementalLibrary* Library() const;
  bool InRoom() const;
  void ClearDisplay();
  void DisplayPng(const path& file);
  void ShowImage(const path& fileName);
  void ShowCardImage(const path& file);
  void PlayVideo(const path& file);
  // Shows the picture at `image`, or (when empty) the received `data`.
  void ShowPicture(path image, const NQ::FileHandle& data);
  // The received bytes when the shared name is `fileName`'s; an empty
  // handle otherwise, so that a picture shared before never stands in for
  // another file.
  NQ::FileHandle ReceivedDataFor(const path& fileName) const;
  void TellRecording(const std::string& name);
  void ShareImageFile(const path& file);
  void ShareCardImage(const path& file);
  void WarnOfSkippedVideo();

  Core* m_core;
  SlideServices m_services;
  // Share tasks and prompts check it before they reach back in.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // A line feed while the display does not follow the shared state.
  std::string m_followedName;
  std::string m_displayName;
  int32_t m_slideIndex = 0;
  bool m_warnOnSkippedVideo = true;
};
