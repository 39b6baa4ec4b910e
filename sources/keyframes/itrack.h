#pragma once
// ITrack: a time-ordered list of key frames that can be evaluated at any
// millisecond, applied to the scene, drawn as camera gizmos and stored in
// the opened project's metadata database. Track 0 of the key-frame manager
// is a CameraTrack, track 1 a WorldStateTrack; hosts and tools reach both
// through these operations.
//
// Times are int32 milliseconds. The covering, placing and moving rules are
// those of KeyFrameList (keyframes/keyframelist.h).
//
// Storage: a track's record lives under the experiment key
// "<experiment>::<record name>" of the injected accessor. InjectDB replaces
// the key frames in memory by the stored ones (none when the key is
// missing); a record that cannot be read leaves the track empty and logs
// "Key frames of this project could not be read: " with the reason. Its
// bytes are then kept under "<experiment>::<record name>.damaged", which no
// change of the key frames writes or deletes, so the key frames it holds
// are still there for a repair after the user records new ones. Each
// change (add, move, delete one) writes the whole record again.
//
// Thread: the frame thread.
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include <glm/mat4x4.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "projectfileio/dbaccessor.h"

class ITrack {
 public:
  ITrack() = default;
  virtual ~ITrack();
  ITrack(const ITrack&) = delete;
  ITrack& operator=(const ITrack&) = delete;

  // Keeps the accessor and loads the track's record from it.
  virtual void InjectDB(const ProjectIO::DBAccessor& db) = 0;
  // A key frame from a 4x4 transform (the camera track). Tracks that do not
  // take transforms log an error and do nothing; so does every track for a
  // span off the timeline.
  virtual void AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& transform);
  // A key frame from the current scene (the world-state track); false
  // `isNewKeyFrame` re-records the key frame covering `time`. Tracks that
  // do not record the scene log an error and do nothing.
  virtual void AddKeyFrame(int32_t time, int32_t hold, bool isNewKeyFrame);
  // Moves the key frame covering `fromTime` to `toTime` with `hold`
  // (fromTime = toTime changes only the hold); false when refused.
  virtual bool MoveKeyFrame(int32_t fromTime, int32_t toTime, int32_t hold) = 0;
  // Empties the track and deletes its record; true when a stored record was
  // deleted.
  virtual bool DeleteAllKeyFrames() = 0;
  // Deletes the key frame covering `time`, if any.
  virtual void DeleteKeyFrame(int32_t time) = 0;
  // Queues the key-frame gizmos, the current time's one last.
  virtual void Draw(int32_t currentTime) = 0;
  // Evaluates the track at `time` and applies the value to the scene.
  virtual void SetTime(int32_t time) = 0;
  // Time + hold of the last key frame; 0 when empty.
  virtual int32_t GetEndTime() const = 0;
  // (time, hold) of the key frame covering `time`, or (-1, -1).
  virtual std::pair<int32_t, int32_t> GetKeyFrameTime(int32_t time) const = 0;
  // Every key frame's time and hold.
  virtual std::map<int32_t, int32_t> GetKeyFrameTimes() const = 0;

 protected:
  // What the user is told when the database refuses a change (a full disk):
  // the key frames in memory are whole, the stored ones are not.
  static constexpr const char* kUnsavedMessage =
      "The key frames could not be saved in the project: the changes last only until it closes.";

  // The bytes stored under the experiment key of `recordName`; false when
  // there are none.
  bool ReadRecord(const char* recordName, std::string& bytes) const;
  // Stores the whole of `record` under the experiment key of `recordName`;
  // false, after logging kUnsavedMessage, when the database refused it.
  bool WriteRecord(const char* recordName, const NQ::FileHandle& record);
  // Logs why the stored `bytes` of `recordName` were not taken and keeps
  // them under the record's ".damaged" name (logged, as is a failure).
  void SetAsideUnreadableRecord(const char* recordName, const std::string& bytes, const std::exception& error);
  // False, after logging why, when the span is off the timeline
  // (KeyFrameList::IsOnTimeline): the key frame is not added.
  static bool IsAddableKeyFrame(int32_t time, int32_t hold);

  ProjectIO::DBAccessor m_db;
};
