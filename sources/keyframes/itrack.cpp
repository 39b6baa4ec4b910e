#include "keyframes/itrack.h"

#include <exception>
#include <string>

#include "keyframes/keyframerecords.h"
#include "nqframework/nqbase/nqlog.h"

ITrack::~ITrack() = default;

namespace {

// Appended to a record's name for the unreadable record kept aside.
constexpr const char* kDamagedRecordSuffix = ".damaged";

void ReportUnsupportedKeyFrameAddition() {
  Log(2, "Attempt to use not implemented keyframe addition.");
  PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

}  // namespace

void ITrack::AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& transform) {
  static_cast<void>(time);
  static_cast<void>(hold);
  static_cast<void>(transform);
  ReportUnsupportedKeyFrameAddition();
}

void ITrack::AddKeyFrame(int32_t time, int32_t hold, bool isNewKeyFrame) {
  static_cast<void>(time);
  static_cast<void>(hold);
  static_cast<void>(isNewKeyFrame);
  ReportUnsupportedKeyFrameAddition();
}

bool ITrack::ReadRecord(const char* recordName, std::string& bytes) const {
  std::string key;
  return m_db.MakeExperimentKey(recordName, key) && m_db.Get(key, bytes);
}

bool ITrack::WriteRecord(const char* recordName, const NQ::FileHandle& record) {
  std::string key;
  if (m_db.MakeExperimentKey(recordName, key) && m_db.Put(key, std::string(record.GetPointerConst(), record.GetSize())))
    return true;
  Log(2, "%s", kUnsavedMessage);
  return false;
}

void ITrack::SetAsideUnreadableRecord(const char* recordName, const std::string& bytes,
                                      const std::exception& error) {
  Log(2, "Key frames of this project could not be read: %s", error.what());
  std::string key;
  if (!m_db.MakeExperimentKey(std::string(recordName) + kDamagedRecordSuffix, key)) return;
  // Opening the project again with the same damage leaves the database as it is.
  std::string kept;
  if ((m_db.Get(key, kept) && kept == bytes) || m_db.Put(key, bytes)) {
    Log(1, "The unreadable key frames are kept under \"%s\"; the track starts empty.", key.c_str());
  } else {
    Log(2, "The unreadable key frames could not be kept under \"%s\"; the next change of the key frames "
           "replaces them.", key.c_str());
  }
}

bool ITrack::IsAddableKeyFrame(int32_t time, int32_t hold) {
  if (CameraKeyFrames::IsOnTimeline(time, hold)) return true;
  Log(2, "The key frame is not added: %s", DescribeKeyFrameOffTimeline(time, hold).c_str());
  return false;
}
