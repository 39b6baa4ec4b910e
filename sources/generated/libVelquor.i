%module libVelquor
%include "velquor.i"
