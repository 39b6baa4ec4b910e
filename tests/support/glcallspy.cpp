/*
 * Counts and records chosen GL calls by swapping libepoxy's dispatch pointers for forwarders while
 * a spy object lives. Each forwarder notes the call, passes it on to the saved function and puts
 * itself back. The records are globals shared by the forwarders and the object's getters, and a
 * new spy clears them. Only one spy may live at a time, since a second would save the forwarders
 * as the originals.
 */
#include "support/glcallspy.h"

#include <epoxy/gl.h>

#include <vector>

namespace testing_support {

namespace {

int g_spiedCalls = 0;
// Goes up by one for each watched glGen call, whatever its count argument: glGenTextures with n =
// 4 adds 1.
int g_namesGenerated = 0;
// One entry of x, y, z group counts per call, in call order: glDispatchCompute(8, 4, 1) adds {8,
// 4, 1}.
std::vector<std::vector<uint32_t>> g_dispatches;
std::vector<GLCallSpy::ImageBinding> g_imageBindings;
std::vector<uint32_t> g_barriers;

// One watched function: its saved dispatch pointer and a forwarder. The
// forwarder re-installs itself after each call, because libepoxy's lazy
// resolver overwrites the dispatch pointer on the first call.
#define WATCH(name, params, args, counter)                 \
  decltype(epoxy_##name) g_original_##name = nullptr;   \
  void EPOXY_CALLSPEC Spy_##name params {               \
    ++g_spiedCalls;                                     \
    counter;                                            \
    epoxy_##name = g_original_##name;                   \
    epoxy_##name args;                                  \
    g_original_##name = epoxy_##name;                   \
    epoxy_##name = Spy_##name;                          \
  }

// The last argument runs before the call is forwarded, so it sees only the inputs; names that GL
// generates are not yet filled in.
WATCH(glGenFramebuffers, (GLsizei n, GLuint* names), (n, names), ++g_namesGenerated)
WATCH(glGenTextures, (GLsizei n, GLuint* names), (n, names), ++g_namesGenerated)
WATCH(glGenRenderbuffers, (GLsizei n, GLuint* names), (n, names), ++g_namesGenerated)
WATCH(glFlush, (), (), (void)0)
WATCH(glFinish, (), (), (void)0)
WATCH(glGetIntegerv, (GLenum pname, GLint* data), (pname, data), (void)0)
WATCH(glBindFramebuffer, (GLenum target, GLuint fb), (target, fb), (void)0)
WATCH(glBindTexture, (GLenum target, GLuint texture), (target, texture), (void)0)
WATCH(glTexImage2D,
      (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum pf, GLenum ty, const void* d),
      (t, l, f, w, h, b, pf, ty, d), (void)0)
WATCH(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), (void)0)
WATCH(glDispatchCompute, (GLuint x, GLuint y, GLuint z), (x, y, z), (g_dispatches.push_back({x, y, z})))
WATCH(glBindImageTexture,
      (GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access, GLenum format),
      (unit, texture, level, layered, layer, access, format),
      (g_imageBindings.push_back({unit, texture, level, layered == GL_TRUE, layer, access, format})))
WATCH(glMemoryBarrier, (GLbitfield bits), (bits), g_barriers.push_back(bits))
decltype(epoxy_glCheckFramebufferStatus) g_original_glCheckFramebufferStatus = nullptr;
// Written out by hand because WATCH makes void functions, and this status must be kept across the
// pointer swap and returned.
GLenum EPOXY_CALLSPEC Spy_glCheckFramebufferStatus(GLenum target) {
  ++g_spiedCalls;
  epoxy_glCheckFramebufferStatus = g_original_glCheckFramebufferStatus;
  const GLenum status = epoxy_glCheckFramebufferStatus(target);
  g_original_glCheckFramebufferStatus = epoxy_glCheckFramebufferStatus;
  epoxy_glCheckFramebufferStatus = Spy_glCheckFramebufferStatus;
  return status;
}
#undef WATCH

// Must name every function watched above: one left out would never be installed, and its calls
// would go uncounted.
#define FOR_EACH_WATCHED(DO)                                                                   \
  DO(glGenFramebuffers) DO(glGenTextures) DO(glGenRenderbuffers) DO(glFlush) DO(glFinish)      \
  DO(glGetIntegerv) DO(glBindFramebuffer) DO(glBindTexture) DO(glTexImage2D) DO(glViewport)    \
  DO(glCheckFramebufferStatus) DO(glDispatchCompute) DO(glBindImageTexture) DO(glMemoryBarrier)

}  // namespace

// The records are cleared before the forwarders go in, so the counts start from zero for this
// object.
GLCallSpy::GLCallSpy() {
  g_spiedCalls = 0;
  g_namesGenerated = 0;
  g_dispatches.clear();
  g_imageBindings.clear();
  g_barriers.clear();
#define INSTALL(name)                   \
  g_original_##name = epoxy_##name;     \
  epoxy_##name = Spy_##name;
  FOR_EACH_WATCHED(INSTALL)
#undef INSTALL
}

GLCallSpy::~GLCallSpy() {
// The saved pointer may differ from the one found at construction: after a first call it is the
// resolved function, so libepoxy need not look it up again.
#define RESTORE(name) epoxy_##name = g_original_##name;
  FOR_EACH_WATCHED(RESTORE)
#undef RESTORE
}

int GLCallSpy::Calls() const { return g_spiedCalls; }
int GLCallSpy::NamesGenerated() const { return g_namesGenerated; }
// Returns a copy, which later GL calls do not change.
std::vector<std::vector<uint32_t>> GLCallSpy::Dispatches() const { return g_dispatches; }
std::vector<GLCallSpy::ImageBinding> GLCallSpy::ImageBindings() const { return g_imageBindings; }
std::vector<uint32_t> GLCallSpy::Barriers() const { return g_barriers; }

}  // namespace testing_support
