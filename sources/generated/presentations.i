// The presentation manager as the hosts reach it through Core (or make
// their own): playing library and shipped presentations, moving between
// items, seeking on the show's timeline, reading and checking presentation
// files, converting old ones with progress and cancel, and the four host
// callbacks. The order crosses as whole numbers (as in the presentation
// record) and as PresentationInfo items; the manager's services stay
// native.
%{
#include "presentations/presentationmanager.h"
%}

// The conversion's itemized progress crosses as the key frames' pair of
// two whole numbers (KeyFrameTimePair).
%template(PresentationInfoList) std::vector<PresentationFile::PresentationInfo>;

// An item outside the order raises the host's index error.
%define %host_index_error(FUNCTION)
%exception FUNCTION {
  try {
    $action
  } catch (const std::out_of_range& error) {
    SWIG_exception(SWIG_IndexError, error.what());
  }
}
%enddef
%host_index_error(PresentationManager::GetSceneName)
%host_index_error(PresentationManager::IsSceneCompleted)

%ignore PresentationManager::PresentationManager(Core*, std::unique_ptr<NarrationServices>,
                                                 std::unique_ptr<PresentationServices>);
%ignore PresentationManager::GetCurrentPresentationOrder;
%rename(GetCurrentPresentationOrder) PresentationManager::HostPresentationOrder;
%ignore PresentationManager::kWarningMs;
%ignore PresentationManager::PlayPresentation(const char*, int);
%rename(PlayPresentationByPath) PresentationManager::PlayPresentation(const path&);
%extend PresentationManager {
  std::vector<int> HostPresentationOrder() const {
    const auto order = $self->GetCurrentPresentationOrder();
    return std::vector<int>(order.begin(), order.end());
  }
  // Each item of the order with its element in the list of its type.
  std::vector<PresentationFile::PresentationInfo> GetCurrentPresentationItems() const {
    std::vector<PresentationFile::PresentationInfo> items;
    size_t narrations = 0;
    size_t modules = 0;
    for (PresentationFile::PresentationItemType type : $self->GetCurrentPresentationOrder()) {
      PresentationFile::PresentationInfo item;
      item.type = type;
      if (type == PresentationFile::NarrationItem) item.index = narrations++;
      if (type == PresentationFile::LearningModuleItem) item.index = modules++;
      items.push_back(item);
    }
    return items;
  }
}
// A host's manager reads its Core at every call: none is refused.
%typemap(check) Core* core {
  if (!$1) SWIG_exception(SWIG_ValueError, "a presentation manager needs its Core");
}
%include "presentations/presentationmanager.h"
%clear Core* core;
