// The classroom services as the hosts see them: the sync of a class's
// mandatory education files with its progress, the classroom dashboard's
// client, and the VR tutorial's run. Replies the engine reads as JSON reach
// the hosts as JSON text.
%{
#include <json/json.h>

#include "classroomsync/classroomfilesync.h"
#include "cloudxr/cloudxrconcierge.h"
#include "tutorial/tutorial.h"

// A reply the hosts get as one line of JSON text.
static std::string ClassroomReplyText(const Json::Value& reply) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, reply);
}
%}

// The itemised progress: files done and files in all.
%inline %{
struct IntPair {
  int first = 0;
  int second = 0;
};
%}

%ignore ClassroomFileSync::RequestAdminFiles;
%ignore ClassroomFileSync::RequestAdminFileDownloadUrls;
%ignore ClassroomFileSync::GetDownloadItemizedProgress;
%ignore ClassroomFileSync::DownloadPercentage;
%ignore ClassroomFileSync::kStatusGettingHashes;
%ignore ClassroomFileSync::kStatusVerifying;
%ignore ClassroomFileSync::kStatusDownloading;
%ignore ClassroomFileSync::kMaxRestartsSetting;
%ignore CloudXRConcierge::kCloudBaseSetting;
%ignore CloudXRConcierge::kConciergeBaseSetting;
// The engine's forms are ignored above; these stand in for them under
// their names.
%rename(GetDownloadItemizedProgress) ClassroomFileSync::HostItemizedProgress;
%rename(RequestAdminFiles) ClassroomFileSync::HostAdminFiles;
%rename(RequestAdminFileDownloadUrls) ClassroomFileSync::HostAdminFileDownloadUrls;
%extend ClassroomFileSync {
  IntPair HostItemizedProgress() const {
    const std::pair<int, int> progress = $self->GetDownloadItemizedProgress();
    return IntPair{progress.first, progress.second};
  }
  std::string HostAdminFiles(const std::string& teacherIds) {
    return ClassroomReplyText($self->RequestAdminFiles(teacherIds));
  }
  std::string HostAdminFileDownloadUrls(const std::string& downloadRequest) {
    return ClassroomReplyText($self->RequestAdminFileDownloadUrls(downloadRequest));
  }
}

// Commands come from the engine's own factory; the hosts cannot pass one.
%ignore CloudXRConcierge::CloudXRConcierge(Core*, CommandFactory);
%ignore CloudXRConcierge::CommandFactory;
%ignore CloudXRConcierge::PullState;

// The one tutorial lives to the end of the process; the application loads
// and updates it.
%nodefaultctor Tutorial;
%nodefaultdtor Tutorial;
%ignore Tutorial::Init;
%ignore Tutorial::Detach;
%ignore Tutorial::LoadTutorialFile;
%ignore Tutorial::Update;
%ignore Tutorial::GetSteps;
%ignore Tutorial::GetCurrentStep;
%ignore Tutorial::kFileName;

%include "cloudxr/dashboardsink.h"
%include "classroomsync/classroomfilesync.h"
%include "cloudxr/cloudxrconcierge.h"
%include "tutorial/tutorial.h"
