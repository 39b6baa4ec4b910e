%module(directors="1") pyvelquor
// Signatures with their types head every docstring.
%feature("autodoc", "3");

%{
#include "pyvelquor/hostcallback.h"
%}
// A script's override that raised ends at the binding (see hostcallback.h):
// the engine goes on as if it had done nothing, a dialog that raised or
// answered something else counts as cancelled.
%feature("director:except") {
  if ($error != NULL) Pyvelquor::ReportHostCallbackError(swig_get_self(), "$symname");
}
%typemap(directorout) NativeFileDialog (void* answer = 0) {
  if ($input && SWIG_IsOK(SWIG_ConvertPtr($input, &answer, $&descriptor, 0)) && answer)
    $result = *reinterpret_cast<NativeFileDialog*>(answer);
  else if ($input)
    Pyvelquor::ReportHostCallbackAnswer(swig_get_self(), "ShowDialog", "a NativeFileDialog", $input);
}

// The engine keeps a plain pointer to a script's callback, with no word on
// when it lets go: the object handed over stays alive for the rest of the
// process, though the script drops or deletes its own reference.
%define %held_by_engine(TYPE)
%typemap(in) TYPE* (void* argp = 0, int res = 0) {
  res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
  if (!SWIG_IsOK(res))
    SWIG_exception_fail(SWIG_ArgError(res), "in method '$symname', argument $argnum of type '$type'");
  $1 = reinterpret_cast<$ltype>(argp);
  if ($1) Py_INCREF($input);
}
%typemap(in) TYPE* self = SWIGTYPE*;
%enddef
%held_by_engine(CSharpCallback)
%held_by_engine(PromptActionCallback)
%held_by_engine(FileDialogHost)

%include "velquor.i"
%include "python.i"

// A field that is a record, list, map or handle answers a proxy pointing
// into its owner, so that it can be changed in place. The proxy keeps the
// owner alive: in `library.GetPresentationFile(name).header.description`
// nothing else holds the record once `.header` has been read.
%pythoncode %{
def _keeping_owner(get):
    def get_field(self):
        field = get(self)
        if hasattr(type(field), "thisown") and not field.thisown:
            object.__setattr__(field, "_owner", self)
        return field
    return get_field


def _make_fields_keep_their_owners():
    for cls in list(globals().values()):
        if not isinstance(cls, type) or cls.__module__ != __name__:
            continue
        for name, field in list(vars(cls).items()):
            if isinstance(field, property) and getattr(field.fget, "__name__", "").endswith("_get"):
                type.__setattr__(cls, name, property(_keeping_owner(field.fget), field.fset, field.fdel, field.__doc__))


# Likewise a part or service a method answers (a Core's library, a project's
# ROI manager) keeps the object it came from alive, and an object made with a
# Core (a project, a player) keeps that Core: a script holding only the part
# would otherwise have the collector delete its owner, and every part with
# it, under the script's next call.
def _kept_by(result, owner):
    if result is not owner and hasattr(type(result), "thisown") and not result.thisown:
        object.__setattr__(result, "_owner", owner)
    return result


def _keeping_owner_of_result(method):
    import functools

    @functools.wraps(method)
    def call(self, *args, **kwargs):
        _check_still_held(self)
        return _kept_by(method(self, *args, **kwargs), self)
    return call


def _keeping_core(init):
    import functools

    @functools.wraps(init)
    def construct(self, *args, **kwargs):
        init(self, *args, **kwargs)
        cores = [argument for argument in args + tuple(kwargs.values()) if isinstance(argument, Core)]
        if cores:
            object.__setattr__(self, "_core", cores[0])
    return construct


# A project the script placed in a Core's slot (SetProject), or read from
# one (GetCurrentProject), is the Core's, and the Core an application hands
# out is the application's: each lives as long as its owner keeps it there.
# Once the owner has let it go (CloseProjects, another project in the slot,
# the application's Free), each call on the script's proxy, or on a part it
# handed out, raises ReferenceError instead of reading the deleted object.
def _slot_rules():
    return ((BaseProject, Core, "was placed in a Core, which has closed it",
             lambda core: (_pyvelquor.Core_GetProject(core), _pyvelquor.Core_GetAttachedProject(core))),
            (Core, vqApplication, "belonged to a vqApplication, which has freed it",
             lambda app: (_pyvelquor.vqApplication_GetCore(app),)))


def _check_still_held(proxy):
    part = proxy
    while True:
        owner = part.__dict__.get("_held_by") or part.__dict__.get("_owner")
        if owner is None:
            return
        for part_type, owner_type, gone, held_by in _SLOTS:
            if isinstance(part, part_type) and isinstance(owner, owner_type) and \
                    int(part.this) not in [int(slot.this) for slot in held_by(owner) if slot is not None]:
                raise ReferenceError("the %s %s" % (type(part).__name__, gone))
        part = owner


def _placing_in_slot(method):
    import functools

    @functools.wraps(method)
    def call(self, project):
        result = method(self, project)
        if project is not None:
            object.__setattr__(project, "_held_by", self)
        return result
    return call


def _make_results_keep_their_owners():
    for cls in list(globals().values()):
        if not isinstance(cls, type) or cls.__module__ != __name__:
            continue
        for name, member in list(vars(cls).items()):
            if name == "__init__" and callable(member):
                type.__setattr__(cls, name, _keeping_core(member))
            elif not name.startswith("__") and type(member).__name__ == "function":
                type.__setattr__(cls, name, _keeping_owner_of_result(member))
    for name in ("SetProject", "SetAttachedProject"):
        type.__setattr__(Core, name, _placing_in_slot(vars(Core)[name]))


_SLOTS = _slot_rules()
_make_fields_keep_their_owners()
_make_results_keep_their_owners()
%}
