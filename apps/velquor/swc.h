#pragma once
// velquor swc: a project's skeleton in and out, without opening the
// project (through its metadata, ProjectMeta).
//
//   velquor swc import <project.vqg> FILE...
//                     replaces the stored skeleton with the files' (SWC,
//                     or NEURON hoc when every file ends in ".hoc"), taken
//                     in physical units about the volume centre; nothing
//                     changes when a file does not read
//   velquor swc export <project.vqg> --out PATH [--frame voxels|physical]
//                      [--origin center|corner] [--hoc]
//                     writes one SWC file per component (PATH minus its
//                     extension, then 00000.swc, 00001.swc, ...) or, with
//                     --hoc, one NEURON hoc file at PATH; default frame
//                     physical, origin center
//
// Exit code 0 on success, 1 when the engine refused, 2 for a bad command
// line (the usage on standard error).
int SwcCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* SwcUsage();
