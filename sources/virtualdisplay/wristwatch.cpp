/*
 * Shows the local time on a watch model held at the wrist. Init loads the digit textures and the
 * model and has to come before the first Update, because a digit that cannot be shown is not
 * offered again until its number changes. Update passes the clock's time to WatchDigits and
 * retextures the displays it reports. UpdateWristTransform places the root node, which NonGUIDraw
 * queues and draws.
 */
#include "virtualdisplay/wristwatch.h"

#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/elementtexture.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "scene/scenemodel.h"
#include "virtualdisplay/wristoffset.h"

namespace {

constexpr int kWatchDigitCount = 10;
constexpr const char* kWatchDigitNodes[WatchDigits::kDisplayCount] = {"segDisplay_0", "segDisplay_1", "segDisplay_2",
                                                                      "segDisplay_3"};

// Colours the first render proxy alone and skips a part the model lacks; `root` must not be null.
void ColourWatchPart(NQ::SceneNode* root, const char* name, const glm::vec4& colour) {
  NQ::SceneNode* node = root->FindByName(name);
  if (node != nullptr && !node->m_renderProxies.empty()) node->m_renderProxies.front().SetColor(colour);
}

}  // namespace

Wristwatch::Wristwatch(Core* core) : m_core(core), m_clock(LocalTimeNow) {}

std::tm Wristwatch::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  // localtime_r reads the zone once per process; tzset takes up a TZ the
  // host changed since, or a new system zone, and when nothing changed
  // costs a getenv (and without TZ a look at the zone file's status).
  tzset();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

Wristwatch::~Wristwatch() = default;

void Wristwatch::Init() {
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  for (int digit = 0; digit < kWatchDigitCount; ++digit) {
    // Pushed in ascending order, so that a digit is its own index in ShowDigit.
    m_digitTextures.push_back(textures.GetTexture("7_segment_" + std::to_string(digit) + ".pvr", true));
  }
  LoadModel();
}

void Wristwatch::LoadModel() {
  m_root = LoadSceneModel(m_core->GetMaterialFactory(), kModelFile, "Wristwatch");
  if (m_root == nullptr) return;
  ColourWatchPart(m_root.get(), "WatchBody", glm::vec4(0.3f, 0.3f, 0.3f, 1.0f));
  ColourWatchPart(m_root.get(), "WatchBody2", glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  for (int display = 0; display < WatchDigits::kDisplayCount; ++display) {
    // These point into the tree m_root owns and are null for a node that is not found, which
    // ShowDigit checks.
    m_displays[static_cast<size_t>(display)] = m_root->FindByName(kWatchDigitNodes[display]);
  }
}

void Wristwatch::UpdateWristTransform(const glm::mat4& wrist) {
  const glm::vec3 offset = WristOffset(m_controllerType, ConfigManager::GetBoolVariable("isPrimaryWristHand"));
  m_transform = wrist;
  // Multiplying by the wrist matrix turns the offset along the wrist's own axes. With an unrotated
  // wrist at (1, 1, 1), an offset of (-0.02, -0.06, 0) puts the watch at (0.98, 0.94, 1). The copy
  // above comes first, as it would overwrite this column.
  m_transform[3] = wrist * glm::vec4(offset, 1.0f);
  if (m_root == nullptr) return;
  // front() needs an element, so a node without a transform first gets an identity matrix.
  if (m_root->m_localTransforms.empty()) m_root->m_localTransforms.emplace_back(1.0f);
  m_root->m_localTransforms.front() = m_transform;
  m_root->MarkDirty();
}

void Wristwatch::Update() {
  const std::tm now = m_clock();
  const WatchDigits::Changes changes = m_digits.Advance(now.tm_hour, now.tm_min);
  for (int display = 0; display < WatchDigits::kDisplayCount; ++display) {
    if (const std::optional<int>& digit = changes[static_cast<size_t>(display)]) ShowDigit(display, *digit);
  }
}

void Wristwatch::ShowDigit(int display, int digit) const {
  NQ::SceneNode* node = m_displays[static_cast<size_t>(display)];
  // The size test also covers a call before Init, when no textures are loaded.
  if (node == nullptr || node->m_renderProxies.empty() || static_cast<size_t>(digit) >= m_digitTextures.size()) return;
  SetProxyTexture(node->m_renderProxies.front(), m_digitTextures[static_cast<size_t>(digit)]);
}

void Wristwatch::NonGUIDraw() {
  if (m_root == nullptr || m_core->GetCamera() == nullptr) return;
  m_queue.AddNode(*m_root);
  m_queue.Draw(*m_core->GetCamera());
}
