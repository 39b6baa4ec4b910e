/* A LabVIEW-style host in plain C: it drives libVelquor.so through the
 * LabViewFacade_ exports, the way a LabVIEW program's library calls do, on
 * a display (Xvfb), and calls a few of the binding's own exports as a C
 * program may. Prints "N passed, N failed"; exits non-zero on a
 * failure. Its files go into the folder HOME names. */
#include <stdlib.h>
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

bool LabViewFacade_Init(void);
void LabViewFacade_Update(void);
void LabViewFacade_Terminate(void);
bool LabViewFacade_IsGoingToClose(void);
void LabViewFacade_ToForeground(void);
void LabViewFacade_ToBackground(void);
bool LabViewFacade_OpenProject(const char* path);
bool LabViewFacade_CreateProject(const char* name, const char* folder, const char* referenceFile,
                                 bool eachFileAFrame);
void LabViewFacade_SetCrosshair(int x, int y, int z, bool visible);
int LabViewFacade_GetCrosshairPositionX(void);
int LabViewFacade_GetCrosshairPositionY(void);
int LabViewFacade_GetCrosshairPositionZ(void);
void LabViewFacade_SetROI(int x0, int y0, int z0, int x1, int y1, int z1);
bool LabViewFacade_GetROI(int* x0, int* y0, int* z0, int* x1, int* y1, int* z1);
/* A few of the binding's exports, which the C# front end calls. */
void* CSharp_new_StringList__SWIG_0(void);
void CSharp_delete_StringList(void* list);
void CSharp_StringList_Add(void* list, const char* text);
const char* CSharp_StringList_getitem(void* list, int index);
void* CSharp_Core_GetVolumeLibrary(void* core);
void* CSharp_AppLog_GetInstance(void);
const char* CSharp_AppLog_GetText(void* log);

static int passed = 0;
static int failed = 0;

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (condition) {                                                      \
      ++passed;                                                           \
    } else {                                                              \
      ++failed;                                                           \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                     \
  } while (0)

static void Put16(FILE* file, uint16_t value) { fwrite(&value, 2, 1, file); }
static void Put32(FILE* file, uint32_t value) { fwrite(&value, 4, 1, file); }

static void PutEntry(FILE* file, uint16_t tag, uint16_t type, uint32_t value) {
  Put16(file, tag);
  Put16(file, type);
  Put32(file, 1);
  if (type == 3) {
    Put16(file, (uint16_t)value);
    Put16(file, 0);
  } else {
    Put32(file, value);
  }
}

/* A little-endian, uncompressed 8-bit grey TIFF of one strip. */
static bool WritePlane(const char* path, int width, int height, int value) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return false;
  const uint32_t pixels = 8;
  const uint32_t ifd = pixels + (uint32_t)(width * height);
  fwrite("II", 1, 2, file);
  Put16(file, 42);
  Put32(file, ifd);
  for (int i = 0; i < width * height; ++i) fputc((value + i) & 0xFF, file);
  Put16(file, 8);
  PutEntry(file, 256, 3, (uint32_t)width);              /* ImageWidth */
  PutEntry(file, 257, 3, (uint32_t)height);             /* ImageLength */
  PutEntry(file, 258, 3, 8);                            /* BitsPerSample */
  PutEntry(file, 259, 3, 1);                            /* Compression: none */
  PutEntry(file, 262, 3, 1);                            /* Photometric: black is zero */
  PutEntry(file, 273, 4, pixels);                       /* StripOffsets */
  PutEntry(file, 278, 3, (uint32_t)height);             /* RowsPerStrip */
  PutEntry(file, 279, 4, (uint32_t)(width * height));   /* StripByteCounts */
  Put32(file, 0);
  return fclose(file) == 0;
}

static bool HasVolumeProject(void) {
  int corner[6];
  return LabViewFacade_GetROI(&corner[0], &corner[1], &corner[2], &corner[3], &corner[4], &corner[5]);
}

/* Whether the library started its embedded interpreter. */
static bool InterpreterRuns(void) {
  int (*isInitialized)(void) = (int (*)(void))dlsym(RTLD_DEFAULT, "Py_IsInitialized");
  return isInitialized != NULL && isInitialized() != 0;
}

int main(void) {
  const char* work = getenv("HOME");
  if (work == NULL) return 2;
  // The folder's name leaves room in each path made of it for a file's.
  char sources[2048], path[4096], reference[4096], project[4096];
  if (snprintf(sources, sizeof sources, "%s/sources", work) >= (int)sizeof sources) return 2;
  mkdir(sources, 0700);
  for (int plane = 0; plane < 6; ++plane) {
    snprintf(path, sizeof path, "%s/plane_%d.tif", sources, plane);
    CHECK(WritePlane(path, 24, 20, plane * 7));
  }
  snprintf(reference, sizeof reference, "%s/plane_0.tif", sources);
  snprintf(path, sizeof path, "%s/slice_1.bmp", sources);
  FILE* bitmap = fopen(path, "wb");
  fputs("BM", bitmap);
  fclose(bitmap);

  /* The binding's exports called straight from C: a refusal answers null
   * with its reason logged, a text stays readable until the next one. */
  void* list = CSharp_new_StringList__SWIG_0();
  CSharp_StringList_Add(list, "cortex");
  CHECK(CSharp_StringList_getitem(list, 5) == NULL);
  CHECK(strcmp(CSharp_StringList_getitem(list, 0), "cortex") == 0);
  CSharp_StringList_Add(NULL, "skull");
  CHECK(CSharp_Core_GetVolumeLibrary(NULL) == NULL);
  CHECK(strstr(CSharp_AppLog_GetText(CSharp_AppLog_GetInstance()),
               "E: the Core was disposed or handed to the engine") != NULL);
  CSharp_delete_StringList(list);

  /* Before a start: no project, answers of nothing. */
  CHECK(!InterpreterRuns());
  CHECK(LabViewFacade_GetCrosshairPositionY() == 0);
  CHECK(!HasVolumeProject());

  CHECK(LabViewFacade_Init());
  CHECK(InterpreterRuns());
  CHECK(LabViewFacade_Init());
  LabViewFacade_ToForeground();
  for (int frame = 0; frame < 5; ++frame) LabViewFacade_Update();
  CHECK(!LabViewFacade_IsGoingToClose());

  /* Refused creations. */
  CHECK(!LabViewFacade_CreateProject(NULL, work, reference, false));
  CHECK(!LabViewFacade_CreateProject("p", NULL, reference, false));
  CHECK(!LabViewFacade_CreateProject("p", work, NULL, false));
  CHECK(!LabViewFacade_CreateProject("../p", work, reference, false));
  CHECK(!LabViewFacade_CreateProject("p", "/no/such/folder", reference, false));
  CHECK(!LabViewFacade_CreateProject("p", work, "/no/such/plane_0.tif", false));
  CHECK(!LabViewFacade_CreateProject("p", work, path, false));
  snprintf(project, sizeof project, "%s/p", work);
  struct stat status;
  CHECK(stat(project, &status) != 0);
  CHECK(!LabViewFacade_OpenProject(NULL));
  CHECK(!LabViewFacade_OpenProject(reference));

  /* Create, open, and wait for the project. */
  CHECK(LabViewFacade_CreateProject("stack", work, reference, false));
  snprintf(project, sizeof project, "%s/stack/stack.vqg", work);
  CHECK(LabViewFacade_OpenProject(project));
  for (int frame = 0; frame < 600 && !HasVolumeProject(); ++frame) LabViewFacade_Update();
  CHECK(HasVolumeProject());

  LabViewFacade_SetCrosshair(12, 10, 3, true);
  CHECK(LabViewFacade_GetCrosshairPositionX() == 12);
  CHECK(LabViewFacade_GetCrosshairPositionY() == 10);
  CHECK(LabViewFacade_GetCrosshairPositionZ() == 3);
  LabViewFacade_SetROI(20, 16, 5, 2, 3, 1);
  int corner[6] = {0};
  CHECK(LabViewFacade_GetROI(&corner[0], &corner[1], &corner[2], &corner[3], &corner[4], &corner[5]));
  const int expected[6] = {2, 3, 1, 20, 16, 5};
  CHECK(memcmp(corner, expected, sizeof expected) == 0);
  CHECK(!LabViewFacade_GetROI(&corner[0], NULL, &corner[2], &corner[3], &corner[4], &corner[5]));
  for (int frame = 0; frame < 5; ++frame) LabViewFacade_Update();
  LabViewFacade_ToBackground();
  LabViewFacade_Update();

  /* A clean stop, a second run, and a stop again. */
  LabViewFacade_Terminate();
  CHECK(!HasVolumeProject());
  CHECK(LabViewFacade_GetCrosshairPositionX() == 0);
  CHECK(LabViewFacade_Init());
  LabViewFacade_ToForeground();
  for (int frame = 0; frame < 3; ++frame) LabViewFacade_Update();
  LabViewFacade_Terminate();

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
