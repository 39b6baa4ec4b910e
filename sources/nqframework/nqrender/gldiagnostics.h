#pragma once
// GL diagnostics: draining and naming GL errors and asking which extensions
// the context offers. Render thread, with the GL context current, unless a
// function says otherwise.
#include <set>
#include <string>
#include <string_view>

// True when at least one GL error was pending. Empties the error queue;
// with `log` set each error is written as a "GL: " line with its name.
bool CheckGLErrors(bool log);

// The name logged for a GL error code ("Unknown error" for unlisted codes).
const char* GLErrorName(unsigned int code);

// Whether the extension list of the current context contains exactly
// `name`. The list is read (and logged) by the first call in each GL context
// generation (see GLContextGeneration) and kept for the later calls of that
// generation. Thread-safe, but it reads the calling thread's context, so
// call it on the render thread.
bool CheckExtension(const char* name);

// Reads the current context's extensions, writing each to the log under
// "Available OpenGL extensions:".
std::set<std::string> LogGLExtensions();

bool HasGeometryShaders();
bool HasSPIRV();
bool HasShader4();

// Why the current context cannot render a picture of `width` x `height`
// pixels off screen ("the GL draws pictures of at most 16384 x 16384
// pixels, not 20000 x 100": the smaller of its largest texture and its
// largest viewport, each side); "" when it can. A target larger than that
// is never made, and reading it back would give nothing.
std::string OffScreenSizeProblem(int width, int height);

// Whether the calling thread has a GL context current: GL objects may only
// be released while this holds (libepoxy aborts on calls without one). Any
// thread.
bool HasCurrentGLContext();

// Whether `renderer` (a GL_RENDERER string) names a software rasteriser
// (Mesa's llvmpipe and softpipe, SwiftShader), in any case, also as the
// device of a layered driver such as zink or ANGLE. Any thread.
bool NamesSoftwareRasteriser(std::string_view renderer);
// The same for the current context's renderer; false when no context
// answers.
bool HasSoftwareRasteriser();
