// The engine's scripted API, shared by the C# module (libVelquor.i) and the
// Python module (pyvelquor.i). Each subsystem adds its own interface file
// below; declarations come from the engine's own headers.
// GCC attributes mean nothing to the generator.
#define __attribute__(x)

%include <std_string.i>
%include <std_vector.i>
%include <stdint.i>

// size_t is 64-bit here; without this the C# side would cut sizes and
// positions to 32 bits.
#ifdef SWIGCSHARP
%apply unsigned long long { size_t };
%apply const unsigned long long& { const size_t& };
#endif

// A text argument is never null: None from Python or a null string from C#
// is refused before the engine reads it, as it is for a std::string. The
// engine's text parameters all expect text; the captions of a message box
// (null for the standard ones) and the byte buffers (their own typemaps,
// whose length says what is read) are the exceptions.
#ifdef SWIGPYTHON
%typemap(check) const char* {
  if (!$1) SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be text, not None");
}
#endif
#ifdef SWIGCSHARP
%typemap(check, canthrow=1) const char* {
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return $null;
  }
}
#endif
%typemap(check) const char* yesCaption, const char* noCaption, const char* cancelCaption,
                const char* data, const char* memory "";

%template(StringList) std::vector<std::string>;
%template(IntList) std::vector<int>;

%include "paths.i"
%include "glm.i"
%include "nqframework.i"
%include "colorpalette.i"
%include "streaming.i"
%include "multiplayer.i"
// Before the menus, which hand a GUI tree out.
%include "gui.i"
%include "application.i"
%include "vrselector.i"
%include "scene.i"
%include "textengine.i"
%include "geometry.i"
%include "files.i"
%include "statesync.i"
%include "zip.i"
%include "config.i"
%include "voxels.i"
%include "projectfileio.i"
%include "project.i"
%include "conversion.i"
%include "views.i"
%include "renderschemes.i"
%include "pacs.i"
%include "dicom.i"
%include "ipc.i"
%include "cards.i"
%include "supplemental.i"
%include "userlibraries.i"
%include "learningmodules.i"
%include "desktop.i"
%include "narrations.i"
%include "audio.i"
%include "annotations.i"
%include "registration.i"
%include "capture.i"
%include "keyframes.i"
%include "narrationplayer.i"
%include "presentations.i"
%include "presenter.i"
%include "molecules.i"
%include "classroom.i"
