#pragma once
// velquor mesh import <project.vqg> FILE...
// velquor mesh export <project.vqg> NAME... --out DIR
// Imports ".obj", ".glb", ".gltf", ".fbx", ".stp", ".step" and ".ng" files as
// stored meshes of the project (named
// after the files, shown when the project next opens), or writes stored
// meshes as DIR/NAME (extension ".obj") with their MTL and PNG files. A
// line is printed as each file starts, with the share of the job done; the
// exit code is 0 when the job completed, 1 when it failed, 2 for a wrong
// command line.
int MeshCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* MeshCommandUsage();
// The usages of mesh import and export, then of mesh extract (mesh.h).
const char* MeshUsages();
