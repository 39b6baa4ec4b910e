// The desktop side of the engine as hosts reach it: exhibit mode's screen
// saver (through Core::GetScreenSaver) and the file dialogs the host shows
// for the engine.
%{
#include "filedialoghost.h"
#include "nativefiledialog.h"
#include "screensaver.h"
%}

// The frame loop drives the screen saver and owns its station; hosts
// switch exhibit mode and read the flags.
%ignore ScreenSaver::ScreenSaver;
%ignore ScreenSaver::Update;
%ignore SplitExhibitKeywords;
%ignore ChooseNextExhibitProject;
%include "screensaver.h"

// Hosts answer dialogs with an object of their own (FileDialogHost); the
// engine-side std::function stays engine-side.
%ignore SetFileDialogHandler;
%ignore FileDialogHandler;
%ignore FileDialogFilter::operator==;
%include "nativefiledialog.h"
%template(FileDialogFilterList) std::vector<FileDialogFilter>;
%handed_to_host_as_copy(FileDialogRequest)
%feature("director") FileDialogHost;
%include "filedialoghost.h"
