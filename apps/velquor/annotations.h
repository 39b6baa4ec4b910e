#pragma once
// velquor annotations: a project's annotations in and out of their
// exchange files, without showing the project.
//
//   velquor annotations export <project.vqg> KIND --out FILE
//                      [--frame voxels|physical] [--origin center|corner]
//   velquor annotations import <project.vqg> KIND FILE
//                      [--frame voxels|physical] [--origin center|corner]
//
// KIND: counting, measurement, trace, onion or label; the file's
// extension picks the format (.csv, .json, or .marker for Vaa3D markers,
// which import as counting points). Default frame physical, origin centre.
// An import replaces the project's annotations of the kind (label texts
// are added) only when the whole file reads and holds at least one.
//
// Exit code 0 when every annotation went across, 1 when the engine
// refused (the reason on standard error; an import then changed nothing)
// or an export found none, 2 for a bad command line (the usage on
// standard error).
int AnnotationsCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* AnnotationsUsage();
