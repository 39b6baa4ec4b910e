/*
 * Lets the commands drive the engine through hand-written declarations of C symbols. These symbols
 * carry no parameter types, so a signature that drifts from the library can still link and go
 * wrong only at the call. Handles are all void*, which means the compiler cannot tell a project
 * from a driver or a list. A typical session registers the callbacks, creates a driver, starts it,
 * works on the app or project reached through it, and ends by deleting the driver.
 */
#pragma once
// The exported functions this host calls, declared as a foreign host sees
// them: plain C entry points taking the binding's opaque handles, booleans
// as unsigned ints. Strings come back through the registered string
// callback.
#include <cstdarg>

extern "C" {
// A va_list can be walked only once; a sink that formats the same message twice needs va_copy.
typedef void (*HostLogSink)(const char* format, va_list args);

// main registers a strdup-based copier here before anything else, which is why callers release
// returned char* results with std::free.
void SWIGRegisterStringCallback_libVelquor(void* callback);
void CSharp_LoggingFunc_set(void* sink);
void* CSharp_new_ExecutionDriver();
void CSharp_delete_ExecutionDriver(void* driver);
// Returns 0 on success. After any other value Run deletes the driver without calling Close or
// Wait.
int CSharp_ExecutionDriver_RunAsync__SWIG_2(void* driver, unsigned console, unsigned autoUpdate);
unsigned CSharp_ExecutionDriver_BringForeground(void* driver);
unsigned CSharp_ExecutionDriver_RequestUpdate(void* driver);
// Run calls Close, then Wait, then deletes the driver, so the engine has ended before its handle
// goes.
unsigned CSharp_ExecutionDriver_Close(void* driver);
void CSharp_ExecutionDriver_Wait(void* driver);
// Run samples this before Close, because the answer decides between exit code 0 and 1.
unsigned CSharp_ExecutionDriver_IsRunningForeground(void* driver);
int GetBuildNumber();

// Settings and the session server.
unsigned CSharp_LoadPackedSettings();
// main passes 0 for run and 1 for the other commands, before the command starts.
void CSharp_ConfigManager_SetReadOnly(unsigned readOnly);
unsigned CSharp_ConfigManager_SetIntVariable(const char* name, int value);
int CSharp_ConfigManager_GetIntVariable(const char* name);
void CSharp_ConfigManager_SetStringVariableForSession(const char* name, const char* value);
// The request service, for sources read over the network.
void* CSharp_Service_GetInstance();
void CSharp_Service_Init(void* service, int workers, void* settings);
void CSharp_Service_Free(void* service);
void* CSharp_ConnectionSettingsFromConfig();
void CSharp_delete_ConnectionSettings(void* settings);
void* CSharp_new_MultiplayerServer();
void CSharp_delete_MultiplayerServer(void* server);
void CSharp_MultiplayerServer_Run__SWIG_0(void* server, const char* name);
void CSharp_MultiplayerServer_Stop(void* server);
unsigned CSharp_MultiplayerServer_IsRunning(void* server);
void CSharp_MultiplayerServer_SetAccessCode(void* server, const char* code);
void CSharp_MultiplayerServer_SetUpdateSecretary(void* server, unsigned update);
// Launch links to the running engine.
char* CSharp_DDEHandler_LaunchRefusal(const char* text);
// Returns 0 when no engine took the link. LaunchCommand gets here only after LaunchRefusal gave no
// reason against the text.
unsigned CSharp_DDEHandler_SendLaunchCommand(const char* text);

// Sources, projects and conversions.
void* CSharp_new_VolumeInput();
void CSharp_delete_VolumeInput(void* input);
unsigned CSharp_VolumeInput_Open(void* input, const char* path, unsigned series, unsigned allowOddPlanes);
void CSharp_VolumeInput_SetTCFImage(void* input, int image);
void CSharp_VolumeInput_SetRegion(void* input, void* offset, void* size);
void* CSharp_VolumeInput_GetProvider(void* input);
char* CSharp_VolumeInput_GetError(void* input);
char* CSharp_VolumeInput_DescribeSources(void* input);
char* CSharp_DescribeVolumeInput(const char* path, void* provider);
void* CSharp_OpenSampleVolume__SWIG_1();
void CSharp_delete_DataProvider(void* provider);
void* CSharp_DataProvider_GetSize(void* provider);
int CSharp_DataProvider_GetFrameCount(void* provider);
unsigned long long CSharp_DataProvider_GetBytesPerVoxel(void* provider);
int CSharp_IVec3_x_get(void* vector);
int CSharp_IVec3_y_get(void* vector);
int CSharp_IVec3_z_get(void* vector);
void CSharp_delete_IVec3(void* vector);
void* CSharp_new_IVec3__SWIG_1(int x, int y, int z);
void* CSharp_new_ProjectStaging(const char* folder, const char* name);
void CSharp_delete_ProjectStaging(void* staging);
unsigned CSharp_ProjectStaging_TargetExists(void* staging);
void* CSharp_ProjectStaging_Create(void* staging);
unsigned CSharp_ProjectStaging_Commit(void* staging);
void CSharp_ProjectStaging_Discard(void* staging);
char* CSharp_ProjectStaging_GetError(void* staging);
char* CSharp_ProjectStaging_GetDataFile(void* staging);
// Also releases handles from OpenStandardProject, including a non-null one that turned out not to
// be valid.
void CSharp_delete_Project(void* project);
void* CSharp_new_ConversionDriver__SWIG_0(unsigned asMask);
void CSharp_delete_ConversionDriver(void* driver);
void CSharp_ConversionDriver_SetInput(void* driver, void* provider);
void CSharp_ConversionDriver_SetOutput(void* driver, void* project);
void CSharp_ConversionDriver_StartAsynchronous(void* driver);
void CSharp_ConversionDriver_Cancel(void* driver);
unsigned CSharp_ConversionDriver_IsFinished(void* driver);
float CSharp_ConversionDriver_GetPercentage(void* driver);
unsigned CSharp_ConversionDriver_Succeeded(void* driver);
char* CSharp_ConversionDriver_GetLastError(void* driver);
// Failure comes back as text too: InfoCommand treats a summary starting with "Could not open" as a
// refusal, and a later "Missing: " line as a project that is not whole.
char* CSharp_DescribeProject(const char* path);
char* CSharp_RenderProjectToPng(const char* projectPath, const char* outPath, int width, int height,
                                unsigned stats);
// velquor render
int CSharp_ExecutionDriver_Initialize__SWIG_2(void* driver);
unsigned CSharp_ExecutionDriver_Update(void* driver);
// The app is borrowed from the driver; mesh extraction uses it without ever deleting it.
void* CSharp_ExecutionDriver_GetApp(void* driver);
void* CSharp_new_ViewImageCapture(void* app, const char* path, int width, int height);
unsigned CSharp_ViewImageCapture_IsSaved(void* capture);
char* CSharp_ViewImageCapture_GetFailure(void* capture);
void CSharp_delete_ViewImageCapture(void* capture);
// velquor mesh
void* CSharp_new_ProjectMeta__SWIG_1(const char* path);
void CSharp_delete_ProjectMeta(void* meta);
unsigned CSharp_ProjectMeta_IsOpen(void* meta);
unsigned CSharp_ProjectMeta_ImportMeshOBJsSync(void* meta, void* paths);
unsigned CSharp_ProjectMeta_ExportMeshOBJsSync(void* meta, void* names, void* outputs);
float CSharp_ProjectMeta_GetMeshIOPercentage(void* meta);
char* CSharp_ProjectMeta_GetMeshIOName(void* meta);
void* CSharp_ProjectMeta_GetMeshIOItemizedProgress(void* meta);
void* CSharp_new_StringList__SWIG_0();
void CSharp_StringList_Add(void* list, const char* item);
void CSharp_delete_StringList(void* list);
int CSharp_IntList_getitem(void* list, int index);
void CSharp_delete_IntList(void* list);
// velquor open
unsigned CSharp_vqApplication_OpenProjectByPath__SWIG_1(void* app, const char* path, const char* attachedPath);
unsigned CSharp_vqApplication_IsViewSettled(void* app);
unsigned CSharp_vqApplication_IsShowingOrOpeningProjects(void* app);
int CSharp_vqApplication_CountDamagedBlocksInView(void* app);

// A project's skeleton through its metadata.
void* CSharp_new_ProjectMeta__SWIG_1(const char* path);
// These repeat declarations from the mesh group above. C++ accepts that while both agree, so a
// changed signature has to be changed in both places.
void CSharp_delete_ProjectMeta(void* meta);
unsigned CSharp_ProjectMeta_IsOpen(void* meta);
// origin comes before units and both are ints, so a swap compiles unnoticed: 0, 1 means centre
// origin in physical units, while 1, 0 means corner origin in voxels.
unsigned CSharp_ProjectMeta_ImportSWCs(void* meta, void* files, int origin, int units);
unsigned CSharp_ProjectMeta_ImportHOCs(void* meta, void* files, int origin, int units);
unsigned CSharp_ProjectMeta_ExportSWCs(void* meta, const char* path, int origin, int units);
unsigned CSharp_ProjectMeta_ExportHOC(void* meta, const char* path, int origin, int units);
long long CSharp_ProjectMeta_GetSkeletonComponentCount(void* meta);
// velquor annotations
void* CSharp_OpenStandardProject(const char* path);
// A non-null project can still be invalid, so LevelFits asks this before it reads the pyramid
// height.
unsigned CSharp_Project_Valid(void* project);
// The height is itself a usable level: with a height of 3, LevelFits accepts levels 0 to 3 and
// refuses 4.
int CSharp_Project_GetPyramidHeight(void* project);
unsigned CSharp_IsAProjectFile(const char* path);
unsigned CSharp_IsMetadataInUse(const char* path);
int CSharp_Project_ExportAnnotations(void* project, const char* kind, const char* path, int origin, int units);
int CSharp_Project_ImportAnnotations(void* project, const char* kind, const char* path, int origin, int units);
void* CSharp_new_StringList__SWIG_0();
void CSharp_delete_StringList(void* list);
void CSharp_StringList_Add(void* list, const char* item);
// velquor mesh
void* CSharp_vqApplication_GetCore(void* app);
// May be null, which OpenedMeshes checks before using the handle further.
void* CSharp_Core_GetCurrentProject(void* core);
// BaseProject functions need the handle this returns. Passing the VoxelProject handle directly
// would compile, yet a base class may lie at another address.
void* CSharp_VoxelProject_SWIGUpcast(void* project);
void* CSharp_BaseProject_GetMeshManager(void* project);
// The caller frees the returned handle with CSharp_delete_MeshSet, as the destructor of
// OpenedMeshes does.
void* CSharp_VoxelProject_GetMeshSetPtr(void* project);
void CSharp_delete_MeshSet(void* set);
void* CSharp_new_UInt16List__SWIG_0();
// Ids must fit 16 bits before the cast: 65536 would wrap to 0, so ParseIds stops at 65535.
void CSharp_UInt16List_Add(void* list, unsigned short value);
void CSharp_delete_UInt16List(void* list);
// Only starts the work, which RunUntilIdle then carries to its end. Region, level and segmentation
// mode are set beforehand.
void CSharp_VoxelProject_CreateMeshOfIds(void* project, void* ids);
void CSharp_MeshManager_SetExtractionLevel(void* manager, int level);
void CSharp_MeshManager_SetSegmentationMode(void* manager, unsigned segmentation);
int CSharp_MeshManager_GetExtractionLevel(void* manager);
void CSharp_MeshManager_SaveNewMeshes(void* manager, void* set);
unsigned CSharp_MeshManager_IsBusy(void* manager);
// Nonzero means the work is done, 0 that the seconds ran out first. Extraction calls it in slices
// of 0.25 s, up to 600 s in total, to notice Ctrl-C between them; a save makes one call of 600 s.
unsigned CSharp_MeshManager_RunUntilIdle(void* manager, double seconds);
// Returns a list the caller must delete. ReportEnding looks at LastExtractionFailed first, since
// ids left over by a failure did not prove empty.
void* CSharp_MeshManager_GetIdsWithoutSurface(void* manager);
int CSharp_MeshManager_GetUnreadBlockCount(void* manager);
unsigned CSharp_MeshManager_LastExtractionFailed(void* manager);
// Read once the save has gone idle; a count above 0 turns the exit code into 1.
int CSharp_MeshManager_GetLastSaveFailureCount(void* manager);
unsigned short CSharp_UInt16List_getitem(void* list, int index);
int CSharp_UInt16List_size(void* list);
// Read after extraction and before saving: with 0 new meshes the save is skipped.
unsigned long long CSharp_MeshSet_GetNewMeshCount(void* set);
void* CSharp_BaseProject_GetROIManager(void* project);
// Corners may lie far outside the volume: mesh extraction passes -1e9 and 1e9 on each axis and
// relies on clamping to select everything.
void CSharp_ROIManager_SetRoiBB__SWIG_0(void* roi, void* a, void* b, unsigned show);
void* CSharp_new_Vec3__SWIG_1(float x, float y, float z);
void CSharp_delete_Vec3(void* vector);
}
