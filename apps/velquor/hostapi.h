#pragma once
// The exported functions this host calls, declared as a foreign host sees
// them: plain C entry points taking the binding's opaque handles, booleans
// as unsigned ints.
#include <cstdarg>

extern "C" {
typedef void (*HostLogSink)(const char* format, va_list args);

void CSharp_LoggingFunc_set(void* sink);
void* CSharp_new_ExecutionDriver();
void CSharp_delete_ExecutionDriver(void* driver);
int CSharp_ExecutionDriver_RunAsync__SWIG_2(void* driver, unsigned console, unsigned autoUpdate);
void CSharp_ExecutionDriver_BringForeground(void* driver);
void CSharp_ExecutionDriver_RequestUpdate(void* driver);
void CSharp_ExecutionDriver_Close(void* driver);
void CSharp_ExecutionDriver_Wait(void* driver);
unsigned CSharp_ExecutionDriver_IsRunningForeground(void* driver);
int GetBuildNumber();

// velquor render
int CSharp_ExecutionDriver_Initialize__SWIG_2(void* driver);
void CSharp_ExecutionDriver_Update(void* driver);
void* CSharp_ExecutionDriver_GetApp(void* driver);
void* CSharp_new_IVec2__SWIG_1(int x, int y);
void CSharp_delete_IVec2(void* vector);
void* CSharp_vqApplication_OffScreenRender__SWIG_3(void* app, void* size);
void* CSharp_Raster_GetData(void* raster);
void CSharp_delete_Raster(void* raster);
}
