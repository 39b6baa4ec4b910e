/*
 * Plays runtime and session in one object, so creating a session hands out the object itself. Swap
 * chains and mirrors get GL textures made here, and their records outlive their destruction so
 * that a test can still read commits and flags. Textures that remain are deleted with the object,
 * which therefore has to go while the GL context is current.
 */
#include "support/standinoculus.h"

#include <epoxy/gl.h>

namespace testing_support {

using namespace NQ::Oculus;

namespace {
constexpr int32_t kChainLength = 3;

// Allocates storage without filling it, and leaves no 2D texture bound, whatever was bound before.
uint32_t NewTexture(int32_t width, int32_t height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}
}  // namespace

StandInOculus::StandInOculus() {
  hmdDesc.productName = "Stand-in Rift";
  hmdDesc.manufacturer = "Stand-in";
  // Copied once: a test that changes hmdType later must set the description's type itself.
  hmdDesc.type = hmdType;
  // The last two values are swapped between the eyes, so mixing up the eyes changes the result.
  hmdDesc.defaultEyeFov[0] = {1.1f, 1.2f, 1.3f, 0.9f};
  hmdDesc.defaultEyeFov[1] = {1.1f, 1.2f, 0.9f, 1.3f};
  eyeOffset[0].position = glm::vec3(-0.031f, 0.0f, 0.0f);
  eyeOffset[1].position = glm::vec3(0.031f, 0.0f, 0.0f);
}

StandInOculus::~StandInOculus() {
  // Destroyed chains have an empty list and are skipped, while destroyed mirrors were only flagged
  // and still own their texture.
  for (auto& [handle, chain] : swapChains) {
    if (!chain.textures.empty()) glDeleteTextures(static_cast<GLsizei>(chain.textures.size()), chain.textures.data());
  }
  for (const Mirror& mirror : mirrors) {
    if (mirror.texture != 0) glDeleteTextures(1, &mirror.texture);
  }
}

void StandInOculus::TrackHands(bool left, bool right) {
  tracking.handStatusFlags[kLeftHand] = left ? kHandTracked : 0;
  tracking.handStatusFlags[kRightHand] = right ? kHandTracked : 0;
}

Session* StandInOculus::Create() { return createFails ? nullptr : this; }

SwapChainHandle StandInOculus::CreateTextureSwapChain(int32_t width, int32_t height) {
  SwapChain& chain = swapChains[m_nextChain];
  for (int32_t i = 0; i < kChainLength; ++i) chain.textures.push_back(NewTexture(width, height));
  // Handles count up from 1 and are not reused, so a destroyed chain's record is not overwritten.
  return m_nextChain++;
}

int32_t StandInOculus::GetSwapChainLength(SwapChainHandle chain) {
  return static_cast<int32_t>(swapChains.at(chain).textures.size());
}

int32_t StandInOculus::GetSwapChainCurrentIndex(SwapChainHandle chain) { return swapChains.at(chain).current; }

uint32_t StandInOculus::GetSwapChainTexture(SwapChainHandle chain, int32_t index) {
  return swapChains.at(chain).textures.at(static_cast<size_t>(index));
}

void StandInOculus::CommitSwapChain(SwapChainHandle chain) {
  SwapChain& c = swapChains.at(chain);
  ++c.commits;
  // Steps through the images in a ring: with three, 0, 1, 2 and back to 0.
  c.current = (c.current + 1) % static_cast<int32_t>(c.textures.size());
}

void StandInOculus::DestroySwapChain(SwapChainHandle chain) {
  SwapChain& c = swapChains.at(chain);
  glDeleteTextures(static_cast<GLsizei>(c.textures.size()), c.textures.data());
  c.textures.clear();
}

MirrorHandle StandInOculus::CreateMirrorTexture(int32_t width, int32_t height, MirrorOptions options) {
  if (mirrorFails) return 0;
  mirrors.push_back({width, height, options, NewTexture(width, height)});
  // The handle is the index plus one, leaving 0 to mean refusal; entries are not erased, so
  // handles stay valid.
  return static_cast<MirrorHandle>(mirrors.size());
}

uint32_t StandInOculus::GetMirrorTexture(MirrorHandle mirror) { return mirrors.at(mirror - 1).texture; }

void StandInOculus::DestroyMirrorTexture(MirrorHandle mirror) { mirrors.at(mirror - 1).destroyed = true; }

void StandInOculus::SubmitFrame(int64_t, const ViewScale& viewScale, const EyeFovLayer& layer) {
  frames.push_back({viewScale, layer});
  // Reads the clock without advancing it, and keeps one entry for each entry in frames, at the
  // same index.
  submitClock.push_back(clock);
}

}  // namespace testing_support
