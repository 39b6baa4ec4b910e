%module(directors="1") pyvelquor
// Signatures with their types head every docstring.
%feature("autodoc", "3");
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


_make_fields_keep_their_owners()
%}
