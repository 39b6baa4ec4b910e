%module(directors="1") libVelquor
%include "velquor.i"
