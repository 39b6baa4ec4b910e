// A stand-in for the ND2 reading library over the tests' fixture format:
//   {"attributes": {...} or a text given as it is, "metadata": {...},
//    "loops": [["TimeLoop", 10], ["ZStackLoop", 5]],
//    "planes": "frames.raw", "failingFrames": [3]}
// The raw file holds the frames in sequence order, each in the layout the
// picture has (rows padded to 4 bytes).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <json/writer.h>

#include "foundation/voxels/readers/vendorlibrary/nd2library.h"
#include "foundation/voxels/standins/standinfixture.h"

namespace {

// What a handle points to. Both members are filled when the file is opened, so later calls read no
// disk, and Lim_FileClose deletes them together.
struct File {
  Json::Value description;
  std::string planes;
};

std::atomic<int> g_openFiles{0};

// Allocates with malloc because Lim_FileFreeString gives the text back with free; the extra byte
// carries the terminating zero.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

char* MemberText(void* handle, const char* name) {
  const Json::Value& member = static_cast<File*>(handle)->description[name];
  if (member.isNull()) return nullptr;
  // A text goes out unquoted as it stands, so a fixture can also hand over attributes that are not
  // valid JSON.
  if (member.isString()) return CopyText(member.asString());
  Json::StreamWriterBuilder writer;
  return CopyText(Json::writeString(writer, member));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* Lim_FileOpenForReadUtf8(const char* path) {
  Json::Value description = standin::ReadJson(path);
  if (!description.isObject()) return nullptr;
  // A missing raw file does not fail the open: the planes are then empty and Lim_FileGetImageData
  // answers -2 for the frames.
  auto* file = new File{description, standin::ReadPlanes(path, description["planes"].asString())};
  ++g_openFiles;
  return file;
}

__attribute__((visibility("default"))) void Lim_FileClose(void* handle) {
  delete static_cast<File*>(handle);
  --g_openFiles;
}

__attribute__((visibility("default"))) char* Lim_FileGetAttributes(void* handle) {
  return MemberText(handle, "attributes");
}

__attribute__((visibility("default"))) char* Lim_FileGetMetadata(void* handle) {
  return MemberText(handle, "metadata");
}

__attribute__((visibility("default"))) void Lim_FileFreeString(char* text) { std::free(text); }

__attribute__((visibility("default"))) size_t Lim_FileGetCoordSize(void* handle) {
  return static_cast<File*>(handle)->description["loops"].size();
}

__attribute__((visibility("default"))) int32_t Lim_FileGetCoordInfo(void* handle, uint32_t coord,
                                                                   char* type, int32_t typeSize) {
  const Json::Value& loop = static_cast<File*>(handle)->description["loops"][coord];
  // Cuts the name to typeSize - 1 characters and ends it with a zero: TimeLoop in a buffer of 5
  // becomes Time.
  std::snprintf(type, static_cast<size_t>(typeSize), "%s", loop[0].asString().c_str());
  return loop[1].asInt();
}

__attribute__((visibility("default"))) size_t Lim_InitPicture(Nd2Picture* picture, uint32_t width,
                                                             uint32_t height, uint32_t bits,
                                                             uint32_t components) {
  // The sample is rounded up to whole bytes and the row to a multiple of 4: 5 pixels of 12 bits
  // and one component take 2 * 5 = 10 bytes, and (10 + 3) & ~3 gives 12.
  const uint64_t rowBytes = (uint64_t{(bits + 7) / 8} * components * width + 3) & ~uint64_t{3};
  *picture = Nd2Picture{width, height, bits, components, rowBytes, rowBytes * height, nullptr};
  picture->pixels = std::calloc(picture->byteSize, 1);
  return picture->pixels != nullptr ? picture->byteSize : 0;
}

__attribute__((visibility("default"))) int32_t Lim_FileGetImageData(void* handle, uint32_t sequence,
                                                                   Nd2Picture* picture) {
  const File& file = *static_cast<File*>(handle);
  for (const Json::Value& failing : file.description["failingFrames"]) {
    if (failing.asUInt() == sequence) return -1;
  }
  // byteSize is both the stride between frames and the amount copied, so Lim_InitPicture must have
  // been given the fixture's dimensions. At 48 bytes a frame, sequence 3 starts at 144 and needs
  // 192 bytes of raw file.
  const uint64_t start = uint64_t{sequence} * picture->byteSize;
  if (start + picture->byteSize > file.planes.size()) return -2;
  std::memcpy(picture->pixels, file.planes.data() + start, picture->byteSize);
  return 0;
}

__attribute__((visibility("default"))) void Lim_DestroyPicture(Nd2Picture* picture) {
  std::free(picture->pixels);
  // Cleared so that a second call frees null, which does nothing.
  picture->pixels = nullptr;
}

// For the tests: the files open now.
__attribute__((visibility("default"))) int StandIn_OpenFiles() { return g_openFiles.load(); }
}
