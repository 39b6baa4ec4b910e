#pragma once
// KeyFrameTrack: the part of a track that only looks at its key frames'
// times, shared by the tracks of every value type. A track writes its
// record in Save, which a move calls only when it changed a key frame: a
// refused move, or one to where the key frame already is (the key-frame
// tool's move mode asks every frame), leaves the stored record as it is.
#include <utility>

#include "keyframes/itrack.h"
#include "keyframes/keyframelist.h"

template <typename Value>
class KeyFrameTrack : public ITrack {
 public:
  bool MoveKeyFrame(int32_t fromTime, int32_t toTime, int32_t hold) override {
    const bool inPlace = m_keyFrames.GetKeyFrameTime(fromTime) == std::pair(toTime, hold);
    const bool moved = m_keyFrames.Move(fromTime, toTime, hold);
    if (moved && !inPlace) Save();
    return moved;
  }
  int32_t GetEndTime() const override { return m_keyFrames.GetEndTime(); }
  std::pair<int32_t, int32_t> GetKeyFrameTime(int32_t time) const override {
    return m_keyFrames.GetKeyFrameTime(time);
  }
  std::map<int32_t, int32_t> GetKeyFrameTimes() const override { return m_keyFrames.GetKeyFrameTimes(); }

 protected:
  virtual void Save() = 0;

  KeyFrameList<Value> m_keyFrames;
};
