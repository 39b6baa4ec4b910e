%module(directors="1") pyvelquor
%include "velquor.i"
