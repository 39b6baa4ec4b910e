#pragma once
// The LabVIEW host's functions: plain C exports whose arguments are
// integers, booleans and narrow (UTF-8) strings. A LabVIEW program starts
// the engine in Manual mode on its own thread with LabViewFacade_Init,
// pumps one frame per LabViewFacade_Update, opens or creates projects and
// exchanges a crosshair and a region of interest (ROI) in voxel
// coordinates of the main project, then stops with LabViewFacade_Terminate.
//
// All of them work on the library's driver (ExecutionDriver::
// GetLibraryDriver), its application and Core. Thread: the one that called
// LabViewFacade_Init, which in Manual mode owns the window and the OpenGL
// context; they take no lock.
//
// Voxel coordinates are whole voxel indices counted from the volume's
// corner. The crosshair and ROI functions do nothing, and the getters
// answer 0, while there is no main project or it is not a volume project.
#include <glm/vec3.hpp>

#include "velquorexport.h"

// Starts the engine once (decorated window, crash reports on): true when
// it is ready. A second call before LabViewFacade_Terminate starts nothing
// and answers as the first did.
VQ_EXPORT bool LabViewFacade_Init();
// One frame: events, update, draw, present.
VQ_EXPORT void LabViewFacade_Update();
// Stops the engine so that LabViewFacade_Init may start it again; nothing
// without a start.
VQ_EXPORT void LabViewFacade_Terminate();
// True once the user closed the window.
VQ_EXPORT bool LabViewFacade_IsGoingToClose();
VQ_EXPORT void LabViewFacade_ToForeground();
VQ_EXPORT void LabViewFacade_ToBackground();

// Opens the project file at `path` as the main project, in a later frame.
// False, with the reason logged, for a null path, a file that is not a
// project, or an engine that is not started.
VQ_EXPORT bool LabViewFacade_OpenProject(const char* path);
// Converts the source `referenceFile` names (with the numbered files beside
// it of the same series) into the new project folder/name/name.vqg and
// lists it in the volume library. Engine frames run while it converts when
// the engine is started. Every string must be given and the folder and the
// file must exist; the source must be of a format read here (Imaris,
// DICOM, TIFF, PNG, JPEG, Olympus, ND2, CZI; `eachFileAFrame` makes each
// TIFF file one frame). False, with the reason logged, when anything
// fails; nothing is created for a refused argument or format.
VQ_EXPORT bool LabViewFacade_CreateProject(const char* name, const char* folder, const char* referenceFile,
                                           bool eachFileAFrame);

VQ_EXPORT void LabViewFacade_SetCrosshair(int x, int y, int z, bool visible);
VQ_EXPORT int LabViewFacade_GetCrosshairPositionX();
VQ_EXPORT int LabViewFacade_GetCrosshairPositionY();
VQ_EXPORT int LabViewFacade_GetCrosshairPositionZ();
// Shows the ROI spanned by the two corners, given in any order; the box is
// clamped to the volume.
VQ_EXPORT void LabViewFacade_SetROI(int x0, int y0, int z0, int x1, int y1, int z1);
// The ROI's minimum and maximum corners in voxels. False, with nothing
// written, without a volume project or when a pointer is null.
VQ_EXPORT bool LabViewFacade_GetROI(int* x0, int* y0, int* z0, int* x1, int* y1, int* z1);

#ifndef SWIG
namespace LabViewFacade {

// Between voxel indices from the volume's corner and the project's centred
// frame (origin at the volume's centre, units of the voxel size), for a
// volume of `dimensions` voxels whose voxels measure `voxelSize`.
glm::vec3 VoxelToProject(const glm::vec3& voxel, const glm::vec3& voxelSize, const glm::vec3& dimensions);
// Truncated toward zero, after a value within float rounding of a whole
// number is taken as that number (so that every voxel index comes back
// from VoxelToProject as itself); a point beyond the int range gives its
// nearest end, one that is not a number gives 0.
glm::ivec3 ProjectToVoxel(const glm::vec3& point, const glm::vec3& voxelSize, const glm::vec3& dimensions);

}  // namespace LabViewFacade
#endif
