#pragma once
// velquor mesh extract: surface meshes made from a project's masks without a
// window's user (velquor mesh import and export are in meshfiles.h).
//
//   velquor mesh extract <project.vqg> --ids 1,3 [--level L] [--labels] [--save] [--verbose]
//                     opens the project as `velquor open --out` does (it
//                     needs a GL context: a display, or Xvfb), extracts the
//                     meshes of the given mask ids at pyramid level L
//                     (default: the finest; with --labels the volume's
//                     values are the labels), waits until every new mesh has
//                     arrived and, with --save, stores them in the project
// Takes the arguments after "extract".
int MeshExtractCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* MeshExtractUsage();
