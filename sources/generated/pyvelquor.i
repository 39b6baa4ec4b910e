%module(directors="1") pyvelquor
// Signatures with their types head every docstring.
%feature("autodoc", "3");
%include "velquor.i"
%include "python.i"
