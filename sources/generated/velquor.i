// The engine's scripted API, shared by the C# module (libVelquor.i) and the
// Python module (pyvelquor.i). Each subsystem adds its own interface file
// below; declarations come from the engine's own headers.
// GCC attributes mean nothing to the generator.
#define __attribute__(x)

%include <std_string.i>
%include <std_vector.i>
%include <stdint.i>
%include <exception.i>

// An engine exception reaches the host as its own error (MemoryError or
// RuntimeError in Python, OutOfMemoryException or ApplicationException in
// C#) instead of unwinding through the host's frames, which ends its
// process. Functions with a handler of their own keep it. A Python error
// the binding's director set (a script's callback whose base class was never
// initialised) passes on as it is; what a script's override raised stops at
// the binding (pyvelquor.i).
%exception {
  try {
    $action
  }
#ifdef SWIGPYTHON
  catch (const Swig::DirectorException&) {
    SWIG_fail;
  }
#endif
  catch (const std::bad_alloc&) {
    SWIG_exception(SWIG_MemoryError, "out of memory");
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}

#ifdef SWIGPYTHON
// A script's lists and maps are read, changed and walked by index, key,
// slice and iteration, which check their bounds. The positions SWIG hands
// out besides (begin, end, find...) are read without a check, and the
// erase and insert that take them write wherever one points, into another
// list too: they are left out. An empty list has no first or last element.
%define %checked_end(NAME)
%exception std::vector::NAME {
  if (arg1->empty()) SWIG_exception(SWIG_IndexError, "the list is empty");
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
%enddef
%checked_end(back)
%checked_end(front)
%checked_end(pop_back)
%define %without_positions(CONTAINER)
%ignore CONTAINER::begin;
%ignore CONTAINER::end;
%ignore CONTAINER::rbegin;
%ignore CONTAINER::rend;
%ignore CONTAINER::find;
%ignore CONTAINER::lower_bound;
%ignore CONTAINER::upper_bound;
%ignore CONTAINER::equal_range;
%ignore CONTAINER::erase(iterator);
%ignore CONTAINER::erase(iterator, iterator);
%ignore CONTAINER::insert(iterator, const value_type&);
%ignore CONTAINER::insert(iterator, size_type, const value_type&);
%enddef
%without_positions(std::vector)
%without_positions(std::map)
%without_positions(std::set)
#endif

// size_t is 64-bit here; without this the C# side would cut sizes and
// positions to 32 bits.
#ifdef SWIGCSHARP
%apply unsigned long long { size_t };
%apply const unsigned long long& { const size_t& };

// A C# list's range of a start and a count: the generator's own check adds
// the two as ints, which wrap for a count near int.MaxValue, and the copy,
// erase or reversal then ran past the list. Such a range is refused as
// every other range past the end is.
%define %checked_range(NAME)
%exception std::vector::NAME {
  if (arg2 >= 0 && arg3 >= 0 && static_cast<long long>(arg2) + arg3 > static_cast<long long>(arg1->size())) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentException, "invalid range", 0);
    return $null;
  }
  try {
    $action
  } catch (const std::bad_alloc&) {
    SWIG_exception(SWIG_MemoryError, "out of memory");
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
%enddef
%checked_range(GetRange)
%checked_range(RemoveRange)
%checked_range(Reverse(int index, int count))
#endif

// A text argument is never null: None from Python or a null string from C#
// is refused before the engine reads it, as it is for a std::string. The
// engine's text parameters all expect text; the captions of a message box
// (null for the standard ones) and the byte buffers (their own typemaps,
// whose length says what is read) are the exceptions.
#ifdef SWIGPYTHON
// Nor does a text reach the engine cut short: the engine reads a text up to
// its first NUL character (another setting, another file), so a Python str
// holding one is refused, as Python's own open() refuses it. Bytes, which
// may be any data, pass whole.
%{
static bool TextHoldsNul(PyObject* text) {
  return text != nullptr && PyUnicode_Check(text) &&
         PyUnicode_FindChar(text, 0, 0, PyUnicode_GET_LENGTH(text), 1) >= 0;
}
%}
%define %refuse_nul_text
  if (TextHoldsNul(swig_obj[$argnum - 1]))
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum holds a NUL character, where the "
                                         "engine would cut it short");
%enddef
%typemap(check) std::string, const std::string&, boost::filesystem::path, const boost::filesystem::path& {
  %refuse_nul_text
}
%typemap(check) const char* {
  if (!$1) SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be text, not None");
  %refuse_nul_text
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

// The engine's argument to a host's callback (a dialog's request, a GUI
// action) lives only for the call, but a host may keep what it was handed
// (a list of the requests it answered): it receives a copy of its own.
#ifdef SWIGPYTHON
%define %handed_to_host_as_copy(TYPE)
%typemap(directorin) const TYPE& "$input = SWIG_NewPointerObj(new TYPE($1), $descriptor, SWIG_POINTER_OWN);"
%enddef
#endif
#ifdef SWIGCSHARP
%define %handed_to_host_as_copy(TYPE)
%typemap(directorin) const TYPE& "$input = new TYPE($1);"
%typemap(csdirectorin) const TYPE& "new $csclassname($iminput, true)"
%enddef
#endif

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
