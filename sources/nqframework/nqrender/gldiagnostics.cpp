/*
 * Drains and names GL errors, and answers questions about the current context: its extensions,
 * size limits and renderer, and whether there is one. The extension questions go through
 * CheckExtension, which keeps one list per context generation and refills it with LogGLExtensions.
 * The size and renderer questions ask the GL again at each call.
 */
#include "nqframework/nqrender/gldiagnostics.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/glcontextgeneration.h"

namespace {

// Lower-case names that the software rasterisers put in GL_RENDERER
// ("llvmpipe (LLVM 15.0.7, 256 bits)", "Google SwiftShader", and so on).
constexpr std::string_view kSoftwareRasterisers[] = {"llvmpipe", "softpipe", "swiftshader"};

// The driver's level of the engine log.
constexpr int kGLLogLevel = 3;

// The extension list of one context generation.
struct ExtensionList {
  std::mutex mutex;
  // No real generation reaches the maximum value, so the first CheckExtension finds a mismatch and
  // reads the list, even in generation 0.
  uint64_t generation = std::numeric_limits<uint64_t>::max();
  std::set<std::string> names;
};
}  // namespace

const char* GLErrorName(unsigned int code) {
  switch (code) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
      return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
      return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_CONTEXT_LOST:
      return "GL_CONTEXT_LOST";
    default:
      return "Unknown error";
  }
}

bool CheckGLErrors(bool log) {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  // A lost context reports GL_CONTEXT_LOST once and then nothing more, so
  // this loop ends on every driver.
  for (; error != GL_NO_ERROR; error = glGetError()) {
    if (log) Log(kGLLogLevel, "%s", GLErrorName(error));
  }
  return true;
}

std::set<std::string> LogGLExtensions() {
  // Stays 0 if the query fails, which leaves the loop empty.
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  Log(0, "Available OpenGL extensions:");
  std::set<std::string> extensions;
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    // glGetStringi returns null on an error, and a std::string must not be made from null.
    if (name == nullptr) continue;
    const char* text = reinterpret_cast<const char*>(name);
    extensions.insert(text);
    Log(0, "\t- %s", text);
  }
  return extensions;
}

bool CheckExtension(const char* name) {
  static ExtensionList list;
  // Held while the list is read too, so a second caller waits for the full set.
  const std::lock_guard<std::mutex> lock(list.mutex);
  const uint64_t generation = NQ::GLContextGeneration::Current();
  if (list.generation != generation) {
    list.names = LogGLExtensions();
    // Recorded only after the names are in place: if the reading throws, the next call reads
    // again.
    list.generation = generation;
  }
  return list.names.count(name) != 0;
}

bool HasGeometryShaders() { return CheckExtension("GL_ARB_geometry_shader4"); }

bool HasSPIRV() { return CheckExtension("GL_ARB_gl_spirv") && CheckExtension("GL_ARB_spirv_extensions"); }

bool HasShader4() { return CheckExtension("GL_EXT_gpu_shader4"); }

std::string OffScreenSizeProblem(int width, int height) {
  GLint texture = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // Texture limit 16384 with viewport limits 32768 x 8192 gives 16384 x 8192, so 10000 x 10000 is
  // refused for its height. A failed query leaves 0, which refuses every positive size.
  const int largestWidth = std::min(texture, viewport[0]);
  const int largestHeight = std::min(texture, viewport[1]);
  if (width <= largestWidth && height <= largestHeight) return std::string();
  return "the GL draws pictures of at most " + std::to_string(largestWidth) + " x " + std::to_string(largestHeight) +
         " pixels, not " + std::to_string(width) + " x " + std::to_string(height);
}

bool HasCurrentGLContext() {
  if (glXGetCurrentContext() != nullptr) return true;
  // EGL is asked only when GLX has no context and libepoxy finds an EGL library.
  return epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT;
}

bool NamesSoftwareRasteriser(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(kSoftwareRasterisers), std::end(kSoftwareRasterisers),
                     [&lower](std::string_view name) { return lower.find(name) != std::string::npos; });
}

bool HasSoftwareRasteriser() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // The null test must come first, since a string_view cannot be made from null.
  return renderer != nullptr && NamesSoftwareRasteriser(renderer);
}
