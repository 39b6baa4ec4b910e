%module pyvelquor
%include "velquor.i"
