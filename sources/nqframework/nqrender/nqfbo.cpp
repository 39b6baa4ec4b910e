/*
 * Builds framebuffers with their textures and resizes or rebuilds them. Init and InitMultisample
 * run the same steps: store the size and flags, make the missing GL names, give the images
 * storage, attach them, then check completeness. The resizes and Recreate feed the stored flags
 * back into these two, between FinishAndSaveBinding and RestoreBinding, so the caller's draw
 * target and viewport survive. Each step relies on the one before, and the check reads whatever
 * framebuffer AttachTextures left bound.
 */
#include "nqframework/nqrender/nqfbo.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/glcontextgeneration.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtexture/nqmultisampletexture.h"

namespace NQ {

namespace {

constexpr int kWantedSamples = 16;

struct ColourFormat {
  GLenum internalFormat;
  GLenum format;
};

ColourFormat ColourFormatOf(bool alpha, bool sRGB) {
  if (alpha) return {sRGB ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_RGBA8), GL_RGBA};
  return {sRGB ? GLenum(GL_SRGB8) : GLenum(GL_RGB8), GL_RGB};
}

GLenum DepthAttachment(bool depthStencil) {
  return depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Sample count of multisampled buffers: 16, or what the context offers when
// that is less (software rasterisers), logged once per context. Colour,
// depth textures and the renderbuffer must agree, so the smallest limit
// rules.
int SampleCount() {
  // Limits of 32, 8 and 16 give 8 samples; limits of 32, 32 and 16 give the wanted 16.
  const int offered = std::min({Integer(GL_MAX_SAMPLES), Integer(GL_MAX_COLOR_TEXTURE_SAMPLES),
                                Integer(GL_MAX_DEPTH_TEXTURE_SAMPLES)});
  if (offered >= kWantedSamples) return kWantedSamples;
  // The GL rejects a sample count of 0, so a failed query still yields 1.
  const int samples = std::max(offered, 1);
  // The context generation it was last logged in.
  static std::atomic<uint64_t> loggedIn{std::numeric_limits<uint64_t>::max()};
  const uint64_t generation = GLContextGeneration::Current();
  // exchange stores this generation and returns the previous one, so a repeat within one context
  // finds a match and stays silent.
  if (loggedIn.exchange(generation) != generation)
    Log(0, "Multisampled frame buffers use %d samples: the OpenGL context offers no more than %d",
        samples, offered);
  return samples;
}

const char* StatusName(GLenum status, bool multisample) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      // The multisample path has never told this one apart.
      return multisample ? "UKNOWN" : "INCOMPLETE_MULTISAMPLE";
    default:
      return "UKNOWN";
  }
}

void ClampAndFilter(GLenum filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The GL's default minifying filter expects mipmaps; with only level 0 specified, the texture
  // would be incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

TexturePtr NewTexture(bool multisample) {
  return multisample ? MultisampleTexture::Create() : Texture::Create();
}

}  // namespace

FBO::~FBO() {
  if (!HasCurrentGLContext()) return;
  // An FBO that was never initialised holds kNoFramebuffer, which names no framebuffer, so nothing
  // is deleted.
  if (glIsFramebuffer(m_id)) {
    const GLuint name = m_id;
    glDeleteFramebuffers(1, &name);
    m_id = 0;
  }
  ReleaseRenderbuffer();
}

void FBO::StoreSizeAndFlags(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB) {
  m_width = width;
  m_height = height;
  m_withDepth = withDepth;
  m_linear = linear;
  m_alpha = alpha;
  m_sRGB = sRGB;
}

// The name outlives later Inits, so a framebuffer id handed out by GetId stays valid until
// Recreate or destruction.
void FBO::EnsureFramebuffer() {
  if (m_id != kNoFramebuffer) return;
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  m_id = name;
}

// Keeps a texture that exists, whatever its kind. Changing between plain and multisampled
// therefore has to go through Recreate, which replaces the textures first.
void FBO::EnsureTextures(bool multisample) {
  if (!m_colour) m_colour = NewTexture(multisample);
  if (m_withDepth && !m_depth) m_depth = NewTexture(multisample);
}

void FBO::SpecifyColour() {
  const ColourFormat colour = ColourFormatOf(m_alpha, m_sRGB);
  m_colour->Bind(0);
  // The null pointer allocates storage without filling it: after each Init the contents are
  // undefined until something is drawn or cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, colour.internalFormat, m_width, m_height, 0, colour.format,
               GL_UNSIGNED_BYTE, nullptr);
  ClampAndFilter(m_linear ? GL_LINEAR : GL_NEAREST);
}

void FBO::SpecifyDepth() {
  m_depth->Bind(0);
  // DepthAttachment picks the attachment point from this same flag, so format and attachment
  // agree.
  if (m_depthStencil) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, m_width, m_height, 0, GL_DEPTH_STENCIL,
                 GL_UNSIGNED_INT_24_8, nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
  }
  // Depth is sampled unfiltered even when the colour texture is linear.
  ClampAndFilter(GL_NEAREST);
}

void FBO::ReleaseRenderbuffer() {
  if (m_renderbuffer == 0) return;
  const GLuint name = m_renderbuffer;
  glDeleteRenderbuffers(1, &name);
  m_renderbuffer = 0;
}

void FBO::SpecifyMultisample(int samples) {
  m_colour->Bind(0);
  // GL_TRUE asks for fixed sample locations. The GL requires them on every texture of a
  // framebuffer that mixes textures with a renderbuffer, as happens here without depth.
  glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, ColourFormatOf(m_alpha, m_sRGB).internalFormat,
                          m_width, m_height, GL_TRUE);
  // Comes before the branch, so that neither a repeated Init nor a change to a depth texture leaks
  // the old renderbuffer.
  ReleaseRenderbuffer();
  if (m_withDepth) {
    // Mesa, like most Linux drivers, reports depth and stencil taken from
    // two images as unsupported, so the depth texture carries the stencil
    // itself and no renderbuffer is needed.
    m_depth->Bind(0);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_DEPTH24_STENCIL8, m_width, m_height, GL_TRUE);
    return;
  }
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, m_width, m_height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  m_renderbuffer = renderbuffer;
}

// Leaves the framebuffer bound for CheckComplete, which examines the current binding.
void FBO::AttachTextures(bool multisample) {
  const GLenum target = multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_colour->GetId(), 0);
  if (m_withDepth) {
    // Multisampled depth is stored as depth-stencil whatever m_depthStencil says, so it needs the
    // combined attachment point.
    const GLenum attachment = multisample ? GL_DEPTH_STENCIL_ATTACHMENT : DepthAttachment(m_depthStencil);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, m_depth->GetId(), 0);
  } else if (multisample) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffer);
  }
}

bool FBO::RecordCompleteness(uint32_t status) {
  m_complete = status == GL_FRAMEBUFFER_COMPLETE;
  // Compared before the refused size is overwritten below. A first refusal of 20000 x 100 meets -1
  // x -1 and is news; the next one at that size is not. A complete result resets the pair to -1,
  // so a later refusal is news again.
  const bool news = !m_complete && (m_width != m_refusedWidth || m_height != m_refusedHeight);
  m_refusedWidth = m_complete ? -1 : m_width;
  m_refusedHeight = m_complete ? -1 : m_height;
  return news;
}

int FBO::CheckComplete(bool multisample) {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (RecordCompleteness(status)) LOG_ERROR("%s", StatusName(status, multisample));
  // Returns before the unbinding, so after a failure the framebuffer and colour texture stay
  // bound. Resize and Recreate undo the framebuffer binding through RestoreBinding.
  if (!m_complete) return -1;
  m_colour->Unbind();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

int FBO::Init(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB) {
  StoreSizeAndFlags(width, height, withDepth, linear, alpha, sRGB);
  EnsureFramebuffer();
  EnsureTextures(false);
  SpecifyColour();
  if (m_withDepth) SpecifyDepth();
  AttachTextures(false);
  return CheckComplete(false);
}

int FBO::InitMultisample(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB) {
  StoreSizeAndFlags(width, height, withDepth, linear, alpha, sRGB);
  EnsureFramebuffer();
  EnsureTextures(true);
  SpecifyMultisample(SampleCount());
  AttachTextures(true);
  return CheckComplete(true);
}

FBO::SavedBinding FBO::FinishAndSaveBinding() {
  glFlush();
  // Blocks until the GL has finished all earlier commands, so each resize that gets past its size
  // test stalls the render thread, including retries of a refused size.
  glFinish();
  SavedBinding saved{};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.framebuffer);
  glGetIntegerv(GL_VIEWPORT, saved.viewport);
  return saved;
}

void FBO::RestoreBinding(const SavedBinding& saved) {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved.framebuffer));
  glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

void FBO::Resize(int width, int height) {
  if (width == m_width && height == m_height && m_complete) return;
  const SavedBinding saved = FinishAndSaveBinding();
  // The result is not passed on; callers of a resize ask IsComplete.
  Init(width, height, m_withDepth, m_linear, m_alpha, m_sRGB);
  RestoreBinding(saved);
}

void FBO::ResizeMultisample(int width, int height) {
  if (width == m_width && height == m_height && m_complete) return;
  const SavedBinding saved = FinishAndSaveBinding();
  // Passing true also stores m_withDepth, so a later Recreate keeps the depth texture.
  InitMultisample(width, height, true, m_linear, m_alpha, m_sRGB);
  RestoreBinding(saved);
}

void FBO::Recreate(bool multisample) {
  // Must precede the deletion: deleting a bound framebuffer resets the binding to 0, and the
  // caller's target would be lost.
  SavedBinding saved = FinishAndSaveBinding();
  // The old framebuffer goes with its textures; whoever had it bound gets
  // the new one.
  const GLuint old = m_id;
  if (glIsFramebuffer(old)) glDeleteFramebuffers(1, &old);
  m_id = kNoFramebuffer;
  EnsureFramebuffer();
  // If framebuffer 7 was bound and its replacement is 9, the saved 7 becomes 9; otherwise
  // RestoreBinding would bind a deleted name.
  if (static_cast<GLuint>(saved.framebuffer) == old) saved.framebuffer = static_cast<int32_t>(m_id);
  // Fresh textures are needed because EnsureTextures would keep the old ones, and a texture name
  // cannot change between plain and multisampled.
  m_colour = NewTexture(multisample);
  m_depth = NewTexture(multisample);
  if (multisample)
    InitMultisample(m_width, m_height, m_withDepth, m_linear, m_alpha, m_sRGB);
  else
    Init(m_width, m_height, m_withDepth, m_linear, m_alpha, m_sRGB);
  RestoreBinding(saved);
}

// The texture must not be null and must be a plain 2D one, as the attachment target shows. Size
// and completeness are not updated, and the default framebuffer is bound afterwards. A later Init
// specifies this shared texture's storage again.
void FBO::SetColorTexture(const TexturePtr& texture) {
  m_colour = texture;
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FBO::Bind() { glBindFramebuffer(GL_FRAMEBUFFER, m_id); }
void FBO::BindRead() { glBindFramebuffer(GL_READ_FRAMEBUFFER, m_id); }
void FBO::BindDraw() { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_id); }
void FBO::Unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void FBO::BindTexture(int unit) {
  // Before the first Init there is no colour texture, and the unit keeps what it had.
  if (m_colour) m_colour->Bind(unit);
}

}  // namespace NQ
